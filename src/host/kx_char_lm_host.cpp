/*
 * Loads a character language model through a runtime library and lets many callers score texts or
 * continue one on a single model handle, one bridge call at a time. A request clears its outputs,
 * asks whether the model is ready (which also wakes a waiting loader), takes the gate and then
 * runs. Foreground calls wait briefly and ask a background run to stop, while background and page
 * calls stand back as long as keys run. Some context-free scores are cached and answered before
 * the gate. The handle and function pointers are written before m_ready is raised, which is why
 * requests read them without a lock.
 */
#include "host/kx_char_lm_host.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "common/kx_surrogates.h"
#include "platform/kx_clock.h"
#include "platform/kx_file_path.h"
#include "platform/kx_text_codec.h"
#include "platform/kx_thread_priority.h"

namespace kx {

namespace {

// The longest a foreground call waits for the gate; after that it gives up with -1 instead of
// holding up its key.
constexpr int kForegroundWaitMs = 60;

// How often a background call looks again while keys run.
constexpr int kBusyKeysRecheckMs = 5;

// The bridge receives C strings, which end at the first NUL, so a text with one inside would be
// scored cut short. The request methods refuse such texts.
bool contains_nul(const std::u16string& s) { return s.find(u'\0') != std::u16string::npos; }

std::u16string code_point_text(std::uint32_t cp) {
  std::u16string s;
  append_utf16_code_point(s, cp);
  return s;
}

// The background view: the same four interfaces over the host's background twins.
class TkxCharLmBackgroundView final : public IkxCharLm,
                                      public IkxCharLmNext,
                                      public IkxCharLmQuery,
                                      public IkxCharLmContinue {
 public:
  // Sharing ownership keeps the host, and with it the model handle, alive for as long as someone
  // holds the view.
  explicit TkxCharLmBackgroundView(std::shared_ptr<TkxCharLmHost> host) : m_keep(std::move(host)) {}
  bool char_lm_ready() override { return m_keep->char_lm_ready(); }
  std::int32_t score_texts(const std::u16string& context, const std::vector<std::u16string>& texts,
                           std::int32_t min_count, std::int32_t max_nodes, std::vector<float>& logp) override {
    return m_keep->score_texts_background(context, texts, min_count, max_nodes, logp);
  }
  std::int32_t score_texts_next(const std::u16string& context, const std::vector<std::u16string>& texts,
                                std::int32_t min_count, std::int32_t max_nodes,
                                const std::vector<std::int32_t>& next_texts, std::int32_t top_k,
                                std::vector<float>& logp, std::vector<std::u16string>& next_chars,
                                std::vector<float>& next_logp) override {
    return m_keep->score_texts_next_background(context, texts, min_count, max_nodes, next_texts, top_k, logp,
                                               next_chars, next_logp);
  }
  std::int32_t score_texts_query(const std::u16string& context, const std::vector<std::u16string>& texts,
                                 std::int32_t min_count, std::int32_t max_nodes,
                                 const std::vector<std::int32_t>& next_texts,
                                 const std::vector<std::u16string>& query_chars, std::int32_t query_count,
                                 std::vector<float>& logp, std::vector<float>& query_logp) override {
    return m_keep->score_texts_query_background(context, texts, min_count, max_nodes, next_texts, query_chars,
                                                query_count, logp, query_logp);
  }
  std::int32_t continue_text(const std::u16string& context, const std::u16string& text, std::int32_t max_chars,
                             std::vector<std::u16string>& chars, std::vector<float>& logp) override {
    return m_keep->continue_text_background(context, text, max_chars, chars, logp);
  }

 private:
  std::shared_ptr<TkxCharLmHost> m_keep;
};

}  // namespace

// With background set, this returns before anything is loaded: the thread sleeps until the first
// char_lm_ready call, or until the destructor wakes it. Otherwise the load runs here on the
// caller's thread, and the host comes back either ready or with last_error filled. A failed load
// still returns a host, whose requests then give -1.
std::shared_ptr<TkxCharLmHost> TkxCharLmHost::create(const std::u16string& directory, bool background,
                                                     std::int32_t intra_threads, std::int32_t timeout_ms,
                                                     std::function<void(const std::u16string&)> log) {
  std::shared_ptr<TkxCharLmHost> host(new TkxCharLmHost());
  host->m_log = log ? std::move(log) : std::function<void(const std::u16string&)>(write_char_lm_log);
  host->m_directory = utf8_to_utf16(expand_file_name(utf16_to_utf8(directory)));
  host->m_threads = intra_threads > 0 ? intra_threads : default_lm_threads();
  host->m_timeout_ms = timeout_ms;
  if (background) {
    // A raw pointer, because a shared one held by the thread would keep the host from being
    // destroyed while the thread waits. It stays valid since the destructor joins the thread.
    TkxCharLmHost* self = host.get();
    // The loader keeps the normal priority: the model's own threads, which
    // every key's calls of the model run on beside the key's thread, are
    // made by it and take its priority (and its name) for good, and a
    // thread cannot raise its priority again once lowered.
    host->m_loader = std::thread([self] {
      name_current_thread("kx-char-lm");
      {
        std::unique_lock<std::mutex> hold(self->m_signal_lock);
        // The flag is tested under the lock, so a signal raised before the thread gets here is not
        // lost, and a spurious wake-up goes back to waiting.
        self->m_signal_wake.wait(hold, [self] { return self->m_signal; });
      }
      // The destructor raises the same signal, so the wake-up alone does not mean that a model is
      // wanted.
      if (self->m_stopping.load() == 0) self->load_runtime();
    });
  } else {
    host->load_runtime();
  }
  return host;
}

TkxCharLmHost::~TkxCharLmHost() {
  // Set before the signal, so that a loader woken by it sees the stop and skips the load. A load
  // already under way is not cut short; the join below waits for it.
  m_stopping.exchange(1);
  {
    std::lock_guard<std::mutex> hold(m_signal_lock);
    m_signal = true;
  }
  m_signal_wake.notify_all();
  if (m_loader.joinable()) m_loader.join();
  // Comes after the join, because the loader writes both m_destroy and m_handle. After a failed
  // load the handle can be null, and there is nothing to destroy.
  if (m_destroy != nullptr && m_handle != nullptr) m_destroy(m_handle);
}

// Runs once per host, on the loader thread or inside create. A failure at any step ends in the
// catch block: the message is kept for last_error, m_ready stays 0 and the load is not tried
// again.
void TkxCharLmHost::load_runtime() {
  const std::string program = utf16_to_utf8(m_directory);
  const std::string model_dir = program + "/" + kx_lm_model_folder;
  try {
    const TkxCharLmManifest manifest = check_char_lm_manifest(model_dir);
    if (!m_libraries.load(program)) throw TkxLmLoadError("Character LM runtime DLL unavailable");
    auto create = reinterpret_cast<TkxLmCreateFn>(m_libraries.symbol("kx_lm_create"));
    m_score = reinterpret_cast<TkxLmScoreFn>(m_libraries.symbol("kx_lm_score"));
    m_score_next = reinterpret_cast<TkxLmScoreNextFn>(m_libraries.symbol("kx_lm_score_next"));
    m_score_query = reinterpret_cast<TkxLmScoreQueryFn>(m_libraries.symbol("kx_lm_score_next_query"));
    m_continue = reinterpret_cast<TkxLmContinueFn>(m_libraries.symbol("kx_lm_continue"));
    m_destroy = reinterpret_cast<TkxLmDestroyFn>(m_libraries.symbol("kx_lm_destroy"));
    m_stop = reinterpret_cast<TkxLmStopFn>(m_libraries.symbol("kx_lm_stop"));
    // Only these three functions are required. Without the others the host still works with less:
    // next-character requests get plain text scores, query scores become kx_char_lm_no_logp,
    // continuation returns -1 and a running call cannot be stopped early.
    if (create == nullptr || m_score == nullptr || m_destroy == nullptr)
      throw TkxLmLoadError("Character LM runtime must be rebuilt");
    m_handle = create_lm_model(create, model_dir, m_threads);
    // The load's line is written before the model is shown ready, so whoever
    // finds it ready finds the line too.
    m_log(u"ready; quantization=" + utf8_to_utf16(manifest.quantization) + u"; threads=" +
          utf8_to_utf16(std::to_string(m_threads)) + u"; deadline_ms=" + utf8_to_utf16(std::to_string(m_timeout_ms)));
    // This store publishes the load: a thread that reads 1 here also sees the handle and the
    // function pointers written above. Raising it earlier would let a request call through a null
    // pointer.
    m_ready.exchange(1);
  } catch (const std::exception& e) {
    {
      std::lock_guard<std::mutex> hold(m_error_lock);
      m_error = utf8_to_utf16(e.what());
    }
    m_log(u"unavailable; keeping baseline: " + utf8_to_utf16(e.what()));
  }
}

// Returns a copy made under the lock, since the loader thread may be writing the message at the
// same time.
std::u16string TkxCharLmHost::last_error() const {
  std::lock_guard<std::mutex> hold(m_error_lock);
  return m_error;
}

// Asking is what starts a deferred load, so the first call normally answers false and a later one
// true. It never waits for the load. After a failed load the signal has no one left to wake and
// the answer stays false.
bool TkxCharLmHost::char_lm_ready() {
  if (m_ready.load() == 1) return true;
  {
    std::lock_guard<std::mutex> hold(m_signal_lock);
    m_signal = true;
  }
  m_signal_wake.notify_all();
  return m_ready.load() == 1;
}

// The host must already be owned by a shared_ptr, as one made by create is; shared_from_this
// throws otherwise.
std::shared_ptr<IkxCharLm> TkxCharLmHost::background_view() {
  return std::make_shared<TkxCharLmBackgroundView>(shared_from_this());
}

// ---- scoring ----

std::int32_t TkxCharLmHost::score_texts(const std::u16string& context, const std::vector<std::u16string>& texts,
                                        std::int32_t min_count, std::int32_t max_nodes, std::vector<float>& logp) {
  return score_plain_gated(false, context, texts, min_count, max_nodes, logp);
}

std::int32_t TkxCharLmHost::score_texts_next(const std::u16string& context, const std::vector<std::u16string>& texts,
                                             std::int32_t min_count, std::int32_t max_nodes,
                                             const std::vector<std::int32_t>& next_texts, std::int32_t top_k,
                                             std::vector<float>& logp, std::vector<std::u16string>& next_chars,
                                             std::vector<float>& next_logp) {
  return score_next_gated(false, context, texts, min_count, max_nodes, next_texts, top_k, logp, next_chars, next_logp);
}

std::int32_t TkxCharLmHost::score_texts_query(const std::u16string& context, const std::vector<std::u16string>& texts,
                                              std::int32_t min_count, std::int32_t max_nodes,
                                              const std::vector<std::int32_t>& next_texts,
                                              const std::vector<std::u16string>& query_chars, std::int32_t query_count,
                                              std::vector<float>& logp, std::vector<float>& query_logp) {
  return score_query_gated(false, context, texts, min_count, max_nodes, next_texts, query_chars, query_count, logp,
                           query_logp);
}

std::int32_t TkxCharLmHost::score_texts_background(const std::u16string& context,
                                                   const std::vector<std::u16string>& texts, std::int32_t min_count,
                                                   std::int32_t max_nodes, std::vector<float>& logp) {
  return score_plain_gated(true, context, texts, min_count, max_nodes, logp);
}

std::int32_t TkxCharLmHost::score_texts_next_background(
    const std::u16string& context, const std::vector<std::u16string>& texts, std::int32_t min_count,
    std::int32_t max_nodes, const std::vector<std::int32_t>& next_texts, std::int32_t top_k, std::vector<float>& logp,
    std::vector<std::u16string>& next_chars, std::vector<float>& next_logp) {
  return score_next_gated(true, context, texts, min_count, max_nodes, next_texts, top_k, logp, next_chars, next_logp);
}

std::int32_t TkxCharLmHost::score_texts_query_background(
    const std::u16string& context, const std::vector<std::u16string>& texts, std::int32_t min_count,
    std::int32_t max_nodes, const std::vector<std::int32_t>& next_texts, const std::vector<std::u16string>& query_chars,
    std::int32_t query_count, std::vector<float>& logp, std::vector<float>& query_logp) {
  return score_query_gated(true, context, texts, min_count, max_nodes, next_texts, query_chars, query_count, logp,
                           query_logp);
}

std::int32_t TkxCharLmHost::score_plain_gated(bool background, const std::u16string& context,
                                              const std::vector<std::u16string>& texts, std::int32_t min_count,
                                              std::int32_t max_nodes, std::vector<float>& logp) {
  // The local vectors take the outputs a plain request has no use for. With no next texts and a
  // query count of 0, the shared path below ends in the plain score function.
  std::vector<std::u16string> next_chars;
  std::vector<float> next_logp, query_logp;
  return score_gated(gate_wait(background), context, texts, min_count, max_nodes, {}, 0, {}, 0, logp, next_chars,
                     next_logp, query_logp);
}

std::int32_t TkxCharLmHost::score_next_gated(bool background, const std::u16string& context,
                                             const std::vector<std::u16string>& texts, std::int32_t min_count,
                                             std::int32_t max_nodes, const std::vector<std::int32_t>& next_texts,
                                             std::int32_t top_k, std::vector<float>& logp,
                                             std::vector<std::u16string>& next_chars, std::vector<float>& next_logp) {
  std::vector<float> query_logp;
  return score_gated(gate_wait(background), context, texts, min_count, max_nodes, next_texts, top_k, {}, 0, logp,
                     next_chars, next_logp, query_logp);
}

std::int32_t TkxCharLmHost::score_query_gated(bool background, const std::u16string& context,
                                              const std::vector<std::u16string>& texts, std::int32_t min_count,
                                              std::int32_t max_nodes, const std::vector<std::int32_t>& next_texts,
                                              const std::vector<std::u16string>& query_chars, std::int32_t query_count,
                                              std::vector<float>& logp, std::vector<float>& query_logp) {
  std::vector<std::u16string> next_chars;
  std::vector<float> next_logp;
  // top_k is passed as 0 because run_score_request refuses a request that asks for both top
  // characters and query characters.
  return score_gated(gate_wait(background), context, texts, min_count, max_nodes, next_texts, 0, query_chars,
                     query_count, logp, next_chars, next_logp, query_logp);
}

// Covers the two ordinary kinds of caller; the page kind is passed directly by
// score_query_for_page.
TkxCharLmHost::TkxGateWait TkxCharLmHost::gate_wait(bool background) {
  return background ? TkxGateWait::background : TkxGateWait::foreground;
}

std::int32_t TkxCharLmHost::score_texts_for_page(const std::u16string& context,
                                                 const std::vector<std::u16string>& texts, std::int32_t min_count,
                                                 std::int32_t max_nodes, std::vector<float>& logp, bool& interrupted) {
  std::vector<float> query_logp;
  // A page request without next texts or query characters is a plain one, so it can also be
  // answered from the cache.
  return score_query_for_page(context, texts, min_count, max_nodes, {}, {}, 0, logp, query_logp, interrupted);
}

// Adds a reason to the bare -1 of a failed request: interrupted is true when the call was stopped
// or used up its time limit, and false when it failed otherwise, for example on bad arguments or a
// model that is not ready.
std::int32_t TkxCharLmHost::score_query_for_page(const std::u16string& context,
                                                 const std::vector<std::u16string>& texts, std::int32_t min_count,
                                                 std::int32_t max_nodes, const std::vector<std::int32_t>& next_texts,
                                                 const std::vector<std::u16string>& query_chars,
                                                 std::int32_t query_count, std::vector<float>& logp,
                                                 std::vector<float>& query_logp, bool& interrupted) {
  interrupted = false;
  std::vector<std::u16string> next_chars;
  std::vector<float> next_logp;
  // Only the gate's holder is ever stopped, and a page call holds the gate
  // while it scores: a stop counted meanwhile stopped this call.
  const int stops_before = m_background_stops.load();
  const auto started = std::chrono::steady_clock::now();
  const std::int32_t result = score_gated(TkxGateWait::page, context, texts, min_count, max_nodes, next_texts, 0,
                                          query_chars, query_count, logp, next_chars, next_logp, query_logp);
  // A result that arrived counts as a success even if a stop was asked meanwhile, so interrupted
  // stays false.
  if (result >= 0) return result;
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  // With a limit of 50 ms, a failure after 50 ms or more counts as interrupted. With a limit of 0
  // or less only a counted stop does.
  interrupted = m_background_stops.load() != stops_before || (m_timeout_ms > 0 && spent >= m_timeout_ms);
  return result;
}

// Marks the gate's holder as a call that may be stopped. It must be created after the gate is
// taken and end before the gate is released, or a stop could hit a foreground call.
TkxCharLmHost::TkxBackgroundRun::TkxBackgroundRun(TkxCharLmHost& host) : m_host(host) {
  std::lock_guard<std::mutex> hold(m_host.m_background_lock);
  m_host.m_background_running = true;
}

TkxCharLmHost::TkxBackgroundRun::~TkxBackgroundRun() {
  // Waits for a stop in progress, since stop_background_run keeps this lock during the bridge
  // call. Once the mark is down, no late stop can reach the next holder.
  std::lock_guard<std::mutex> hold(m_host.m_background_lock);
  m_host.m_background_running = false;
}

// Does nothing while no run is marked, so a foreground call may ask for it again and again without
// knowing who holds the gate.
void TkxCharLmHost::stop_background_run() {
  std::lock_guard<std::mutex> hold(m_background_lock);
  if (!m_background_running) return;
  // Counted even when the library has no stop function; score_query_for_page compares this count
  // before and after its call.
  m_background_stops.fetch_add(1);
  // While the mark is up the gate's holder is that background call, so the
  // bridge's call in progress, if any, is its own.
  if (m_stop != nullptr && m_handle != nullptr) m_stop(m_handle);
}

namespace {

// Steady time does not jump when the system clock is set, so the quiet time after a key cannot
// stretch or shrink.
std::int64_t steady_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void TkxCharLmHost::leave_key() {
  // Never 0, which stands for "no key yet".
  m_last_key_end_ms.store(std::max<std::int64_t>(steady_now_ms(), 1));
  m_keys_in_progress.fetch_sub(1);
}

// On true the caller holds m_gate and must release it. Background and page calls wait as long as
// it takes and never get false; a foreground call gets false when its wait runs out.
bool TkxCharLmHost::take_gate(TkxGateWait wait) {
  if (wait != TkxGateWait::foreground) {
    // Slept out rather than polled: a worker waking every millisecond would
    // take turns on the core of the keys it waits for. While a key runs, a
    // few milliseconds' delay costs nothing: the pause after it is waited for
    // anyway.
    for (;;) {
      if (m_foreground_waiting.load() > 0 || m_keys_in_progress.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kBusyKeysRecheckMs));
        continue;
      }
      // A page call waits only for running keys to end, not for the quiet time after them.
      if (wait == TkxGateWait::page) break;
      const std::int64_t ended = m_last_key_end_ms.load();
      // If the last key ended at 10000 and it is now 10100, the wait left is kBackgroundQuietMs -
      // 100. An end time of 0 means that no key has run yet, so there is nothing to wait for.
      // After the sleep everything is checked again, because a new key may have come.
      const std::int64_t left = ended == 0 ? 0 : ended + kBackgroundQuietMs - steady_now_ms();
      if (left <= 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(left));
    }
    // A key may still start between the last check and this lock. Its foreground call then finds
    // the gate taken and asks this run to stop.
    m_gate.lock();
    return true;
  }
  // Raised before the first try, so that workers in the loop above stand back while this call
  // waits.
  m_foreground_waiting.fetch_add(1);
  // A free gate is taken at once, without reading the clock or asking for a stop.
  bool got = m_gate.try_lock();
  if (!got) {
    // A background call in between its gate and its run may miss one stop,
    // so the stop is asked again at every turn.
    const IkxClock& clock = current_clock();
    const std::uint64_t until = clock.now_ms() + kForegroundWaitMs;
    // Asks and tries at least once, then in turns of about 1 ms until the time is up.
    do {
      stop_background_run();
      got = m_gate.try_lock_for(std::chrono::milliseconds(1));
    } while (!got && clock.now_ms() < until);
  }
  // Dropped whether or not the gate was taken; a count left up would keep the background and page
  // calls waiting for good.
  m_foreground_waiting.fetch_sub(1);
  return got;
}

// The one path for all scoring requests. Every refusal, from a model that is not ready to a gate
// not obtained, gives -1 with empty outputs.
std::int32_t TkxCharLmHost::score_gated(TkxGateWait wait, const std::u16string& context,
                                        const std::vector<std::u16string>& texts, std::int32_t min_count,
                                        std::int32_t max_nodes, const std::vector<std::int32_t>& next_texts,
                                        std::int32_t top_k, const std::vector<std::u16string>& query_chars,
                                        std::int32_t query_count, std::vector<float>& logp,
                                        std::vector<std::u16string>& next_chars, std::vector<float>& next_logp,
                                        std::vector<float>& query_logp) {
  logp.clear();
  next_chars.clear();
  next_logp.clear();
  query_logp.clear();
  if (!char_lm_ready()) return -1;
  const std::u16string key = plain_cache_key(context, texts, min_count, next_texts);
  // Answered before the gate, so a cached request neither waits for a running call nor stops it.
  if (!key.empty() && plain_cache_lookup(key, logp)) return static_cast<std::int32_t>(logp.size());
  if (!take_gate(wait)) return -1;
  // take_gate has already locked the mutex; adopting it makes every return below release it.
  std::lock_guard<std::timed_mutex> hold(m_gate, std::adopt_lock);
  // Declared after the gate's guard and therefore destroyed before it, which keeps the mark inside
  // the time the gate is held.
  std::optional<TkxBackgroundRun> marked;
  if (wait != TkxGateWait::foreground) marked.emplace(*this);
  const std::int32_t result = run_score_request(context, texts, min_count, max_nodes, next_texts, top_k, query_chars,
                                                query_count, logp, next_chars, next_logp, query_logp);
  // Only a complete set of scores is stored, so a lookup can return the size of the stored vector
  // as its result.
  if (!key.empty() && result == static_cast<std::int32_t>(texts.size())) plain_cache_store(key, logp);
  return result;
}

// The caller must hold the gate. The arguments are checked before the bridge is called, because it
// gets raw pointers with counts. The result is the number of texts scored, with logp cut to that
// length, or -1 with all outputs empty.
std::int32_t TkxCharLmHost::run_score_request(const std::u16string& context, const std::vector<std::u16string>& texts,
                                              std::int32_t min_count, std::int32_t max_nodes,
                                              const std::vector<std::int32_t>& next_texts, std::int32_t top_k,
                                              const std::vector<std::u16string>& query_chars, std::int32_t query_count,
                                              std::vector<float>& logp, std::vector<std::u16string>& next_chars,
                                              std::vector<float>& next_logp, std::vector<float>& query_logp) {
  logp.clear();
  next_chars.clear();
  next_logp.clear();
  query_logp.clear();
  const auto n = static_cast<std::int32_t>(texts.size());
  const auto m = static_cast<std::int32_t>(next_texts.size());
  if (n < 1 || min_count < 1 || min_count > n || m > n) return -1;
  if (query_count > 0) {
    // query_chars is a flat table with query_count entries for each next text: 2 next texts with 3
    // query characters each need exactly 6 entries.
    if (top_k > 0 || query_count > 64 || m < 1 ||
        query_chars.size() != static_cast<std::size_t>(m) * static_cast<std::size_t>(query_count))
      return -1;
  } else if (m > 0 && (top_k < 1 || top_k > 32)) {
    // The range of top_k matters only when there are next texts; a plain request may pass 0.
    return -1;
  }
  if (contains_nul(context)) return -1;
  for (const auto& t : texts)
    if (t.empty() || contains_nul(t)) return -1;

  std::vector<const char16_t*> ptrs;
  // The pointers borrow from texts, which must stay unchanged until the bridge call returns.
  for (const auto& t : texts) ptrs.push_back(t.c_str());
  logp.assign(static_cast<std::size_t>(n), 0.0F);
  std::u16string error(kx_lm_error_capacity, u'\0');
  std::int32_t r = -1;
  if (query_count <= 0) {
    // One slot for each next text and rank, so 3 next texts with top_k 5 give 15 slots. If the
    // plain function runs instead, the characters stay empty and their scores 0.
    next_chars.assign(static_cast<std::size_t>(m) * static_cast<std::size_t>(std::max(top_k, 0)), std::u16string());
    next_logp.assign(next_chars.size(), 0.0F);
    if (m > 0 && m_score_next != nullptr) {
      std::vector<std::uint32_t> cps(next_chars.size(), 0);
      r = m_score_next(m_handle, context.c_str(), ptrs.data(), n, min_count, max_nodes, logp.data(), next_texts.data(),
                       m, top_k, cps.data(), next_logp.data(), m_timeout_ms, error.data(), kx_lm_error_capacity);
      // A code point of 0 marks an unfilled slot and leaves its string empty.
      for (std::size_t i = 0; i < cps.size(); ++i)
        if (cps[i] != 0) next_chars[i] = code_point_text(cps[i]);
    } else {
      r = m_score(m_handle, context.c_str(), ptrs.data(), n, min_count, max_nodes, logp.data(), m_timeout_ms,
                  error.data(), kx_lm_error_capacity);
    }
  } else if (m_score_query != nullptr) {
    std::vector<std::uint32_t> cps;
    // Only the first code point of each query string is sent; anything after it is ignored.
    for (const auto& q : query_chars) cps.push_back(first_code_point(q));
    query_logp.assign(query_chars.size(), 0.0F);
    r = m_score_query(m_handle, context.c_str(), ptrs.data(), n, min_count, max_nodes, logp.data(), next_texts.data(),
                      m, query_count, cps.data(), query_logp.data(), m_timeout_ms, error.data(), kx_lm_error_capacity);
  } else {
    // The texts are still scored, and the marker value tells the caller that no query score was
    // computed.
    query_logp.assign(query_chars.size(), kx_char_lm_no_logp);
    r = m_score(m_handle, context.c_str(), ptrs.data(), n, min_count, max_nodes, logp.data(), m_timeout_ms,
                error.data(), kx_lm_error_capacity);
  }
  // Too few scores count as a failure, as do negative results. With 10 texts and min_count 4, a
  // result of 3 gives -1, while 6 is accepted and logp shrinks from 10 entries to 6.
  if (r < min_count) {
    logp.clear();
    next_chars.clear();
    next_logp.clear();
    query_logp.clear();
    return -1;
  }
  logp.resize(static_cast<std::size_t>(r));
  return r;
}

// ---- continuation ----

std::int32_t TkxCharLmHost::continue_text(const std::u16string& context, const std::u16string& text,
                                          std::int32_t max_chars, std::vector<std::u16string>& chars,
                                          std::vector<float>& logp) {
  return continue_gated(false, context, text, max_chars, chars, logp);
}

std::int32_t TkxCharLmHost::continue_text_background(const std::u16string& context, const std::u16string& text,
                                                     std::int32_t max_chars, std::vector<std::u16string>& chars,
                                                     std::vector<float>& logp) {
  return continue_gated(true, context, text, max_chars, chars, logp);
}

// Follows the same order as score_gated, without a cache: readiness, gate, mark, run. The guards
// again end in reverse order, the mark before the gate.
std::int32_t TkxCharLmHost::continue_gated(bool background, const std::u16string& context, const std::u16string& text,
                                           std::int32_t max_chars, std::vector<std::u16string>& chars,
                                           std::vector<float>& logp) {
  chars.clear();
  logp.clear();
  if (!char_lm_ready()) return -1;
  if (!take_gate(gate_wait(background))) return -1;
  std::lock_guard<std::timed_mutex> hold(m_gate, std::adopt_lock);
  std::optional<TkxBackgroundRun> marked;
  if (background) marked.emplace(*this);
  return run_continue_request(context, text, max_chars, chars, logp);
}

std::int32_t TkxCharLmHost::run_continue_request(const std::u16string& context, const std::u16string& text,
                                                 std::int32_t max_chars, std::vector<std::u16string>& chars,
                                                 std::vector<float>& logp) {
  chars.clear();
  logp.clear();
  if (m_continue == nullptr || text.empty() || max_chars < 1 || max_chars > 32 || contains_nul(context) ||
      contains_nul(text))
    return -1;
  // A character can take two UTF-16 units, and one more holds the terminator: 32 characters need
  // 65 units.
  std::u16string buffer(static_cast<std::size_t>(2 * max_chars + 1), u'\0');
  logp.assign(static_cast<std::size_t>(max_chars), 0.0F);
  std::u16string error(kx_lm_error_capacity, u'\0');
  const int r = m_continue(m_handle, context.c_str(), text.c_str(), max_chars, buffer.data(), 2 * max_chars + 1,
                           logp.data(), m_timeout_ms, error.data(), kx_lm_error_capacity);
  if (r < 0) {
    logp.clear();
    return -1;
  }
  const std::u16string s(buffer.c_str());
  std::size_t at = 0;
  while (static_cast<int>(chars.size()) < r && at < s.size()) {
    // A high surrogate is taken together with the unit after it, so D83D DE00 becomes one entry of
    // two units. At the very end of the text it stands alone, which keeps the step inside the
    // string.
    const bool pair = s[at] >= 0xD800 && s[at] <= 0xDBFF && at + 1 < s.size();
    chars.push_back(s.substr(at, pair ? 2 : 1));
    at += pair ? 2 : 1;
  }
  // The text may end before r characters are read; cutting logp to match keeps one score for each
  // character.
  logp.resize(chars.size());
  return static_cast<std::int32_t>(chars.size());
}

// ---- the plain cache ----

std::u16string TkxCharLmHost::plain_cache_key(const std::u16string& context, const std::vector<std::u16string>& texts,
                                              std::int32_t min_count, const std::vector<std::int32_t>& next_texts) {
  // An empty key means "do not cache". A request qualifies with no context, no next texts, 1 to 24
  // texts and a min_count that demands a score for each of them, so a partial result is never
  // stored.
  if (!context.empty() || !next_texts.empty() || texts.empty() || texts.size() > 24 ||
      min_count < static_cast<std::int32_t>(texts.size()))
    return {};
  std::u16string key;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The separator keeps different lists apart: "ab", "c" and "a", "bc" would otherwise give the
    // same key.
    if (i > 0) key += u'\x0001';
    key += texts[i];
  }
  // The limit counts UTF-16 units, separators included, and bounds the memory an entry's key
  // takes.
  if (key.size() > 160) return {};
  return key;
}

bool TkxCharLmHost::plain_cache_lookup(const std::u16string& key, std::vector<float>& logp) {
  std::lock_guard<std::mutex> hold(m_plain_cache_lock);
  const auto it = m_plain_cache.find(key);
  if (it == m_plain_cache.end()) return false;
  // Copied while the lock is held, since another thread's store may clear the map right
  // afterwards.
  logp = it->second;
  return true;
}

void TkxCharLmHost::plain_cache_store(const std::u16string& key, const std::vector<float>& logp) {
  std::lock_guard<std::mutex> hold(m_plain_cache_lock);
  // A full cache is emptied as a whole, which needs no record of use and keeps the size within
  // kPlainCacheLimit. The test also applies when the key is already present.
  if (m_plain_cache.size() > kPlainCacheLimit - 1) m_plain_cache.clear();
  m_plain_cache[key] = logp;
}

std::size_t TkxCharLmHost::plain_cache_size() {
  std::lock_guard<std::mutex> hold(m_plain_cache_lock);
  return m_plain_cache.size();
}

}  // namespace kx
