/*
 * Computes a text completion with the character model on a worker thread and posts the outcome to
 * the main loop. A task goes from enqueue into a single slot, the worker takes it out,
 * compute_neural_completion fills a result, and queue_finished posts a call that runs the events.
 * The slot, the model, the two events and the signal and termination flags are shared between
 * threads under m_lock, which is released during the computation and during the events. The
 * computation tries to finish a partly typed syllable first, then either predicts one next
 * character or chooses among tail continuations.
 */
#include "host/kx_local_completion_host.h"

#include <chrono>
#include <exception>

#include "engine/models/kx_char_lm_continuation.h"
#include "engine/models/kx_char_lm_text.h"
#include "host/kx_host_log.h"
#include "input/kx_pinyin_parser.h"
#include "platform/kx_text_codec.h"
#include "platform/kx_thread_priority.h"

namespace kx {

namespace {
// Upper bound for one sleep of the worker; after it the slot is looked at again even without a
// signal.
constexpr auto kIdleWait = std::chrono::milliseconds(250);

// Changes A to Z only; all other code units pass through untouched.
std::u16string lower_ascii(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

// Empty parts are dropped, so doubled, leading or trailing apostrophes add no syllable: "wo''men'"
// gives "wo" and "men".
std::vector<std::u16string> split_at_apostrophes(const std::u16string& s) {
  std::vector<std::u16string> parts;
  std::u16string cur;
  for (char16_t c : s) {
    if (c == u'\'') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}
}  // namespace

// A timeout of 0 means no limit. The thread starts in the constructor body, when all members that
// the worker loop uses are already initialized.
TkxLocalCompletionHost::TkxLocalCompletionHost(TkxTaskLoop& main_loop, TkxLocalCompletionResultEvent result_event,
                                               TkxLocalCompletionFinishedEvent finished_event,
                                               bool deterministic_benchmark, IkxClock& clock)
    : m_main_loop(main_loop),
      m_clock(clock),
      m_result_event(std::move(result_event)),
      m_finished_event(std::move(finished_event)),
      m_result_timeout_ms(deterministic_benchmark ? 0 : 80) {
  m_worker = std::thread([this] {
    name_current_thread("kx-completion");
    lower_current_thread_priority();
    run_completion_worker_loop();
  });
}

// The order matters. The flags are set under the lock so that the worker cannot miss them, then
// the thread is joined, and only then are the posted calls withdrawn: until the join the worker
// may still post, and each posted call holds a bare pointer to this object.
TkxLocalCompletionHost::~TkxLocalCompletionHost() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_result_event = nullptr;
    m_finished_event = nullptr;
    m_terminated = true;
    m_signalled = true;
  }
  m_wakeup.notify_all();
  if (m_worker.joinable()) m_worker.join();
  m_main_loop.withdraw(this);
}

void TkxLocalCompletionHost::enqueue(const TkxLocalCompletionTask& task) {
  if (task.session_id.empty() || task.request.query_prefix.empty() ||
      (task.request.top1_anchor_path.empty() && task.request.partial_letters.empty()))
    return;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // A waiting task that the worker has not taken yet is overwritten and gets no finished event.
    // A task already being computed is not interrupted.
    m_pending_task = task;
    m_has_pending_task = true;
    m_signalled = true;
  }
  m_wakeup.notify_all();
}

// A running computation holds its own reference to the previous model and finishes with it; the
// new one counts from the next task on.
void TkxLocalCompletionHost::set_char_lm(std::shared_ptr<IkxCharLm> model) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_char_lm = std::move(model);
}

bool TkxLocalCompletionHost::take_pending_completion_task(TkxLocalCompletionTask& task) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_has_pending_task) return false;
  task = std::move(m_pending_task);
  // A moved-from task has unspecified contents, so the slot is set back to a fresh one.
  m_pending_task = TkxLocalCompletionTask();
  m_has_pending_task = false;
  return true;
}

// The slot is tried before any waiting, so a task that arrived during the last computation starts
// at once. After a wake-up it is tried again, and an empty slot, as after a timeout, just starts
// the next round.
void TkxLocalCompletionHost::run_completion_worker_loop() {
  for (;;) {
    TkxLocalCompletionTask task;
    if (!take_pending_completion_task(task)) {
      std::unique_lock<std::mutex> hold(m_lock);
      // The flag is set under the same lock before the notification, so a signal sent while the
      // worker was not yet waiting is still seen here.
      m_wakeup.wait_for(hold, kIdleWait, [this] { return m_signalled; });
      m_signalled = false;
      if (m_terminated) return;
      hold.unlock();
      if (!take_pending_completion_task(task)) continue;
    }
    {
      std::lock_guard<std::mutex> hold(m_lock);
      // The destructor leaves a pending task in the slot; this check keeps the worker from
      // computing it while the destructor waits in join.
      if (m_terminated) return;
    }
    // A failing computation ends this task only: the worker logs it and goes
    // on, so later completions are still computed.
    TkxLongNeuralCompletionResult result;
    bool accepted = false;
    try {
      accepted = compute_neural_completion(task, result);
    } catch (const std::exception& e) {
      host_log_info(u"[WARN] local completion: exception " + utf8_to_utf16(e.what()));
      continue;
    } catch (...) {
      host_log_info(u"[WARN] local completion: exception");
      continue;
    }
    bool has_finished = false;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      // Only decides whether a post is worthwhile: a refused result interests the finished event
      // alone. The events themselves are read again when the posted call runs.
      has_finished = static_cast<bool>(m_finished_event);
    }
    if (accepted || has_finished) queue_finished(task, accepted, result);
  }
}

void TkxLocalCompletionHost::queue_finished(const TkxLocalCompletionTask& task, bool accepted,
                                            const TkxLongNeuralCompletionResult& result) {
  // Task and result are captured by value, because the worker's own variables are gone by the time
  // the main loop runs this.
  m_main_loop.post(this, [this, task, accepted, result] {
    TkxLocalCompletionResultEvent on_result;
    TkxLocalCompletionFinishedEvent on_finished;
    {
      // The events are copied under the lock but called after it is released. The mutex is not
      // recursive, so an event that calls enqueue or set_char_lm would otherwise block itself.
      std::lock_guard<std::mutex> hold(m_lock);
      on_result = m_result_event;
      on_finished = m_finished_event;
    }
    if (accepted && on_result) on_result(task, result);
    if (on_finished) on_finished(task, accepted, result);
  });
}

// Tells whether the suffix reads the last replace_units typed syllables with the same pinyin. For
// "wo'men'de", a path of "men" and "de", the suffix 们的 and 2 replaced units, base is 3 - 2 = 1,
// and "men" and "de" are compared with typed parts 1 and 2. A path may have more syllables than
// are replaced; the extra ones are not compared.
bool TkxLocalCompletionHost::suffix_rereads_typed_tail(const std::u16string& query_syllables,
                                                       const std::u16string& pinyin_path,
                                                       const std::u16string& suffix_text, std::int32_t replace_units) {
  const std::vector<std::u16string> typed = split_at_apostrophes(query_syllables);
  // Having at least replace_units typed parts also keeps the unsigned subtraction for base from
  // wrapping around.
  if (replace_units <= 0 || typed.size() < static_cast<std::size_t>(replace_units)) return false;
  std::u16string path;
  // Both kinds of separator are removed, so the parser alone decides where the syllables begin.
  for (char16_t c : pinyin_path)
    if (c != u'\x0003' && c != u'\'') path += c;
  const TkxPinyinParseResult syllables = TkxPinyinParser().parse(lower_ascii(path));
  // Each character must have one syllable; otherwise the path does not describe this text.
  if (count_char_lm_units(suffix_text) != static_cast<std::int32_t>(syllables.size())) return false;
  if (syllables.size() < static_cast<std::size_t>(replace_units)) return false;
  const std::size_t base = typed.size() - static_cast<std::size_t>(replace_units);
  for (std::size_t j = 0; j < static_cast<std::size_t>(replace_units); ++j)
    if (lower_ascii(syllables[j].text) != lower_ascii(typed[base + j])) return false;
  return true;
}

// Returns true only for a result that passed its threshold in time. On false the result may still
// hold a confidence or a text, and the finished event receives it as it is.
bool TkxLocalCompletionHost::compute_neural_completion(const TkxLocalCompletionTask& task,
                                                       TkxLongNeuralCompletionResult& result) {
  const TkxLongNeuralCompletionRequest& request = task.request;
  result = TkxLongNeuralCompletionResult();
  double typed_share = -1.0;
  std::shared_ptr<IkxCharLm> lm;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // The local reference keeps the model alive through the whole computation without holding the
    // lock.
    lm = m_char_lm;
  }
  if (!lm) return false;
  const std::uint64_t start = m_clock.now_ms();
  load_tab_partial_tuning();
  // The completion tuning by position.
  const auto tuning = [&](int position) {
    if (m_tuning) return (*m_tuning)[static_cast<std::size_t>(position)];
    switch (position) {
      case 1: return tab_partial_min_share_long_context();
      case 2: return tab_partial_extension_threshold();
      case 3: return tab_partial_min_share_syllable();
      case 4: return tab_partial_min_share_short_context();
      case 5: return tab_continuation_min_score();
      case 8: return tab_lm_next_extension_threshold();
      default: return tab_continuation_extension_threshold();
    }
  };
  // Counted in UTF-16 units: 31 units still take the short-context threshold at position 4, 32
  // take position 1.
  const bool long_context = request.context_text.size() >= 32;
  const double next_threshold = long_context ? tuning(1) : tuning(4);
  // Time is judged only at the end; a model call is not cut short. Exactly 80 ms still counts, and
  // with a limit of 0 the clock is not consulted.
  const auto finish = [&] { return m_result_timeout_ms == 0 || m_clock.now_ms() - start <= m_result_timeout_ms; };

  if (!request.partial_letters.empty()) {
    std::int32_t best = -1;
    double share = 0.0;
    if (!choose_partial_completion_with_char_lm(lm, request.context_text, request.partial_base_text,
                                                request.partial_chars, request.partial_syllables,
                                                request.partial_letters, best, share, typed_share)) {
      // The outputs are set back after a refusal, so that values written before it cannot pass for
      // a choice.
      best = -1;
      typed_share = -1.0;
    }
    // A syllable equal to the typed letters completes nothing, so it is left to the later steps.
    if (best >= 0 && static_cast<std::size_t>(best) < request.partial_syllables.size() &&
        request.partial_syllables[static_cast<std::size_t>(best)] != request.partial_letters) {
      result.confidence = static_cast<float>(share);
      const double threshold = request.partial_is_syllable ? tuning(3) : next_threshold;
      if (share >= threshold) {
        const std::u16string& syllable = request.partial_syllables[static_cast<std::size_t>(best)];
        result.partial = true;
        result.suffix_text = request.partial_chars[static_cast<std::size_t>(best)];
        result.suffix_pinyin_path = syllable;
        result.base_rank = 1;
        result.extension = extend_text_greedily_with_char_lm(lm, request.context_text,
                                                             request.partial_base_text + result.suffix_text, tuning(2));
        result.typed_share = typed_share;
        // A partial completion is final if it has an extension, if there is no top text to fall
        // back on, or if it adds at least two letters. "zh" to "zhong" adds three and returns; "n"
        // to "ni" adds one and, without an extension, gives way to the steps below.
        if (!result.extension.empty() || request.top1_text.empty() ||
            syllable.size() >= request.partial_letters.size() + 2)
          return finish();
      }
    }
    if (request.top1_text.empty()) return false;
    // Wipes what the partial step filled in, so that its flag and texts do not mix with the next
    // kind of result.
    result = TkxLongNeuralCompletionResult();
  }

  // This mode appends one predicted character to the top text and replaces nothing typed; the tail
  // candidates are not considered.
  if (request.sure_next_only) {
    std::u16string next;
    double probability = 0.0;
    if (!predict_next_char_with_char_lm(lm, request.context_text, request.top1_text, next, probability)) return false;
    // Set before the threshold test, so a refused prediction still reports its probability.
    result.confidence = static_cast<float>(probability);
    result.typed_share = typed_share;
    if (probability < next_threshold) return false;
    result.suffix_text = next;
    result.suffix_path = next;
    result.base_rank = 1;
    result.replace_units = 0;
    result.lm_next = true;
    result.extension = extend_text_greedily_with_char_lm(lm, request.context_text, request.top1_text + next, tuning(2));
    return finish();
  }

  result.candidates = request.tail_candidates;
  result.typed_share = typed_share;
  std::vector<TkxCharLmContinuation> offered;
  // Skipped candidates shift the positions, so each offered entry remembers its source: if
  // candidate 0 is skipped, offered entry 0 maps to candidate 1.
  std::vector<std::size_t> offered_index;
  for (std::size_t i = 0; i < request.tail_candidates.size(); ++i) {
    const auto& c = request.tail_candidates[i];
    const std::u16string* base = c.base_rank == 1   ? &request.top1_text
                                 : c.base_rank == 2 ? &request.top2_text
                                                    : nullptr;
    // At least one unit of the base text must remain after the replacement; this also keeps the
    // substr length below from wrapping around.
    if (base == nullptr || base->empty() || c.suffix_text.empty() || c.replace_units < 0 ||
        static_cast<std::size_t>(c.replace_units) >= base->size())
      continue;
    TkxCharLmContinuation item;
    item.base_text = base->substr(0, base->size() - static_cast<std::size_t>(c.replace_units));
    item.suffix_text = c.suffix_text;
    item.full_base_text = *base;
    item.base_rank = c.base_rank;
    item.replace_units = c.replace_units;
    item.tail_rank = c.tail_rank;
    item.exact_reread =
        suffix_rereads_typed_tail(request.query_syllables, c.suffix_pinyin_path, c.suffix_text, c.replace_units);
    item.lm_next = false;
    offered.push_back(std::move(item));
    offered_index.push_back(i);
  }
  // With a top text the choice goes on even when nothing was offered, since the chooser can also
  // return a continuation of its own, marked by a negative index.
  if (offered.empty() && request.top1_text.empty()) return false;
  TkxCharLmContinuation chosen;
  std::int32_t chosen_index = -1;
  double score = 0.0;
  if (!kx_char_lm_choose_continuation(lm, request.context_text, offered, {request.top1_text, request.top2_text}, chosen,
                                      chosen_index, score))
    return false;
  result.confidence = static_cast<float>(score);
  if (score < tuning(5)) return false;
  if (chosen_index < 0) {
    result.suffix_text = chosen.suffix_text;
    const auto r = static_cast<std::size_t>(std::max(chosen.replace_units, 0));
    // substr throws when its start lies past the end, hence the length test.
    const std::u16string rest = r <= chosen.suffix_text.size() ? chosen.suffix_text.substr(r) : std::u16string();
    // The replaced part and the new part are separated by U+0003: 们的啊 with 2 replaced units gives
    // 们的, the separator, then 啊. With nothing replaced the path is the plain suffix.
    result.suffix_path = r > 0 ? chosen.suffix_text.substr(0, r) + u'\x0003' + rest : rest;
    result.base_rank = chosen.base_rank;
    result.replace_units = chosen.replace_units;
    result.lm_next = true;
  } else {
    // The offered entries were filled without the candidate's paths, so the result is taken from
    // the original candidate, found through the index map.
    const auto& c = request.tail_candidates[offered_index[static_cast<std::size_t>(chosen_index)]];
    result.suffix_text = c.suffix_text;
    result.suffix_pinyin_path = c.suffix_pinyin_path;
    result.suffix_path = c.suffix_path;
    result.base_rank = c.base_rank;
    result.replace_units = c.replace_units;
  }
  result.extension = extend_text_greedily_with_char_lm(lm, request.context_text, chosen.base_text + chosen.suffix_text,
                                                       chosen.lm_next ? tuning(8) : tuning(9));
  return finish();
}

}  // namespace kx
