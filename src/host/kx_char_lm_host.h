#pragma once
// The host's character language model over the bridge library: loaded on a
// background thread the first time anybody asks whether it is ready, then
// serving the engines ("foreground" calls, which wait at most 60 ms for the
// model, on the current clock) and the background workers through views
// ("background" calls, which step aside whenever a foreground call waits; a
// background call already running when a foreground one comes is stopped at
// once and answers -1).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/models/kx_char_lm.h"
#include "host/kx_lm_runtime.h"

namespace kx {

class TkxCharLmHost final : public IkxCharLm,
                            public IkxCharLmNext,
                            public IkxCharLmQuery,
                            public IkxCharLmContinue,
                            public std::enable_shared_from_this<TkxCharLmHost> {
 public:
  // directory: the program folder (the model folder is its "char_lm").
  // intra_threads <= 0 takes default_lm_threads(). With background the load
  // waits on a loader thread for the first readiness question.
  // log receives the load's one line (write_char_lm_log when empty).
  static std::shared_ptr<TkxCharLmHost> create(const std::u16string& directory, bool background,
                                               std::int32_t intra_threads, std::int32_t timeout_ms,
                                               std::function<void(const std::u16string&)> log = {});
  ~TkxCharLmHost() override;
  TkxCharLmHost(const TkxCharLmHost&) = delete;
  TkxCharLmHost& operator=(const TkxCharLmHost&) = delete;

  bool char_lm_ready() override;
  std::int32_t score_texts(const std::u16string& context, const std::vector<std::u16string>& texts,
                           std::int32_t min_count, std::int32_t max_nodes, std::vector<float>& logp) override;
  std::int32_t score_texts_next(const std::u16string& context, const std::vector<std::u16string>& texts,
                                std::int32_t min_count, std::int32_t max_nodes,
                                const std::vector<std::int32_t>& next_texts, std::int32_t top_k,
                                std::vector<float>& logp, std::vector<std::u16string>& next_chars,
                                std::vector<float>& next_logp) override;
  std::int32_t score_texts_query(const std::u16string& context, const std::vector<std::u16string>& texts,
                                 std::int32_t min_count, std::int32_t max_nodes,
                                 const std::vector<std::int32_t>& next_texts,
                                 const std::vector<std::u16string>& query_chars, std::int32_t query_count,
                                 std::vector<float>& logp, std::vector<float>& query_logp) override;
  std::int32_t continue_text(const std::u16string& context, const std::u16string& text, std::int32_t max_chars,
                             std::vector<std::u16string>& chars, std::vector<float>& logp) override;

  // The background twins, for worker threads.
  std::int32_t score_texts_background(const std::u16string& context, const std::vector<std::u16string>& texts,
                                      std::int32_t min_count, std::int32_t max_nodes, std::vector<float>& logp);
  std::int32_t score_texts_next_background(const std::u16string& context, const std::vector<std::u16string>& texts,
                                           std::int32_t min_count, std::int32_t max_nodes,
                                           const std::vector<std::int32_t>& next_texts, std::int32_t top_k,
                                           std::vector<float>& logp, std::vector<std::u16string>& next_chars,
                                           std::vector<float>& next_logp);
  std::int32_t score_texts_query_background(const std::u16string& context, const std::vector<std::u16string>& texts,
                                            std::int32_t min_count, std::int32_t max_nodes,
                                            const std::vector<std::int32_t>& next_texts,
                                            const std::vector<std::u16string>& query_chars, std::int32_t query_count,
                                            std::vector<float>& logp, std::vector<float>& query_logp);
  std::int32_t continue_text_background(const std::u16string& context, const std::u16string& text,
                                        std::int32_t max_chars, std::vector<std::u16string>& chars,
                                        std::vector<float>& logp);

  // A model reference for a worker: every call goes to the background twin.
  // The view keeps this host alive.
  std::shared_ptr<IkxCharLm> background_view();

  // The page model worker's scoring (kx_page_model_host.h): a background
  // call, stopped by a foreground one and never started while a key runs,
  // that does not wait for the keys' pause, since the user waits for its
  // page. interrupted: the model did not run the call to its end (stopped
  // for a key, or past its deadline), so -1 is no answer of the model.
  std::int32_t score_texts_for_page(const std::u16string& context, const std::vector<std::u16string>& texts,
                                    std::int32_t min_count, std::int32_t max_nodes, std::vector<float>& logp,
                                    bool& interrupted);
  // The same with the scores of query characters after some of the texts
  // (IkxCharLmQuery::score_texts_query).
  std::int32_t score_query_for_page(const std::u16string& context, const std::vector<std::u16string>& texts,
                                    std::int32_t min_count, std::int32_t max_nodes,
                                    const std::vector<std::int32_t>& next_texts,
                                    const std::vector<std::u16string>& query_chars, std::int32_t query_count,
                                    std::vector<float>& logp, std::vector<float>& query_logp, bool& interrupted);

  // The message of a failed load (empty while loading or after success).
  std::u16string last_error() const;
  std::int32_t threads() const { return m_threads; }
  // The gate every model call takes (tests hold it to stand for a running call).
  std::timed_mutex& gate() { return m_gate; }
  int foreground_waiting() const { return m_foreground_waiting.load(); }
  // How many times a waiting foreground call asked a running background call
  // to stop.
  int background_stops() const { return m_background_stops.load(); }

  // Marks a background call in progress for its life: a foreground call that
  // finds the gate taken stops it. Constructed with the gate held (tests
  // construct one to stand for a worker's call).
  class TkxBackgroundRun {
   public:
    explicit TkxBackgroundRun(TkxCharLmHost& host);
    ~TkxBackgroundRun();
    TkxBackgroundRun(const TkxBackgroundRun&) = delete;
    TkxBackgroundRun& operator=(const TkxBackgroundRun&) = delete;

   private:
    TkxCharLmHost& m_host;
  };

  // The host counts every key it runs through an engine: while one is in
  // progress no background call starts, also between the key's own model
  // calls, so a worker never takes the model from under a key and the key's
  // next call never waits for one (KeyInProgress holds a count). Nor does one
  // start until the keys have paused for kBackgroundQuietMs: a call started
  // between two keys of a burst took the core, the caches and often the
  // model from the next one. The pause is real time (a test's clock that
  // stands still must not hold the workers for good).
  static constexpr std::int64_t kBackgroundQuietMs = 30;
  void enter_key() { m_keys_in_progress.fetch_add(1); }
  void leave_key();
  int keys_in_progress() const { return m_keys_in_progress.load(); }
  class TkxKeyInProgress {
   public:
    explicit TkxKeyInProgress(TkxCharLmHost* host) : m_host(host) {
      if (m_host) m_host->enter_key();
    }
    ~TkxKeyInProgress() {
      if (m_host) m_host->leave_key();
    }
    TkxKeyInProgress(const TkxKeyInProgress&) = delete;
    TkxKeyInProgress& operator=(const TkxKeyInProgress&) = delete;

   private:
    TkxCharLmHost* m_host;
  };

 private:
  // How a call waits for the gate: a foreground call at most 60 ms; a
  // background one while keys run or a foreground call waits, and until the
  // keys paused (a page call does not wait for the pause).
  enum class TkxGateWait : std::uint8_t { foreground, background, page };
  static TkxGateWait gate_wait(bool background);

  TkxCharLmHost() = default;
  void load_runtime();
  std::int32_t score_gated(TkxGateWait wait, const std::u16string& context, const std::vector<std::u16string>& texts,
                           std::int32_t min_count, std::int32_t max_nodes, const std::vector<std::int32_t>& next_texts,
                           std::int32_t top_k, const std::vector<std::u16string>& query_chars, std::int32_t query_count,
                           std::vector<float>& logp, std::vector<std::u16string>& next_chars,
                           std::vector<float>& next_logp, std::vector<float>& query_logp);
  // The three kinds of scoring call, foreground or background: the outputs a
  // kind does not ask for are made here and dropped.
  std::int32_t score_plain_gated(bool background, const std::u16string& context,
                                 const std::vector<std::u16string>& texts, std::int32_t min_count,
                                 std::int32_t max_nodes, std::vector<float>& logp);
  std::int32_t score_next_gated(bool background, const std::u16string& context,
                                const std::vector<std::u16string>& texts, std::int32_t min_count,
                                std::int32_t max_nodes, const std::vector<std::int32_t>& next_texts, std::int32_t top_k,
                                std::vector<float>& logp, std::vector<std::u16string>& next_chars,
                                std::vector<float>& next_logp);
  std::int32_t score_query_gated(bool background, const std::u16string& context,
                                 const std::vector<std::u16string>& texts, std::int32_t min_count,
                                 std::int32_t max_nodes, const std::vector<std::int32_t>& next_texts,
                                 const std::vector<std::u16string>& query_chars, std::int32_t query_count,
                                 std::vector<float>& logp, std::vector<float>& query_logp);
  std::int32_t run_score_request(const std::u16string& context, const std::vector<std::u16string>& texts,
                                 std::int32_t min_count, std::int32_t max_nodes,
                                 const std::vector<std::int32_t>& next_texts, std::int32_t top_k,
                                 const std::vector<std::u16string>& query_chars, std::int32_t query_count,
                                 std::vector<float>& logp, std::vector<std::u16string>& next_chars,
                                 std::vector<float>& next_logp, std::vector<float>& query_logp);
  std::int32_t continue_gated(bool background, const std::u16string& context, const std::u16string& text,
                              std::int32_t max_chars, std::vector<std::u16string>& chars, std::vector<float>& logp);
  std::int32_t run_continue_request(const std::u16string& context, const std::u16string& text, std::int32_t max_chars,
                                    std::vector<std::u16string>& chars, std::vector<float>& logp);
  bool take_gate(TkxGateWait wait);
  void stop_background_run();
  static std::u16string plain_cache_key(const std::u16string& context, const std::vector<std::u16string>& texts,
                                        std::int32_t min_count, const std::vector<std::int32_t>& next_texts);
  bool plain_cache_lookup(const std::u16string& key, std::vector<float>& logp);
  void plain_cache_store(const std::u16string& key, const std::vector<float>& logp);

  std::u16string m_directory;
  std::function<void(const std::u16string&)> m_log;
  mutable std::mutex m_error_lock;
  std::u16string m_error;
  std::int32_t m_threads = 0;
  std::int32_t m_timeout_ms = 0;
  std::thread m_loader;
  std::mutex m_signal_lock;
  std::condition_variable m_signal_wake;
  bool m_signal = false;
  std::atomic<int> m_ready{0};
  std::atomic<int> m_stopping{0};
  TkxLmLibraries m_libraries;
  void* m_handle = nullptr;
  TkxLmScoreFn m_score = nullptr;
  TkxLmScoreNextFn m_score_next = nullptr;
  TkxLmScoreQueryFn m_score_query = nullptr;
  TkxLmContinueFn m_continue = nullptr;
  TkxLmDestroyFn m_destroy = nullptr;
  TkxLmStopFn m_stop = nullptr;
  std::timed_mutex m_gate;
  std::atomic<int> m_foreground_waiting{0};
  // Whether the gate's holder is a background call, changed and read under
  // m_background_lock, so a stop never reaches the call of a later holder.
  std::mutex m_background_lock;
  bool m_background_running = false;
  std::atomic<int> m_background_stops{0};
  std::atomic<int> m_keys_in_progress{0};
  // When the last key ended (steady clock, ms); 0 before the first.
  std::atomic<std::int64_t> m_last_key_end_ms{0};
  std::mutex m_plain_cache_lock;
  std::unordered_map<std::u16string, std::vector<float>> m_plain_cache;

 public:
  // The plain cache holds at most this many entries.
  static constexpr std::size_t kPlainCacheLimit = 16384;
  std::size_t plain_cache_size();
};

}  // namespace kx
