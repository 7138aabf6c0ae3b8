#pragma once
// The long neural completion off the pipe threads: one pending task (the
// latest wins), one worker thread of lower priority that computes a result
// with the character model, and the outcome handed to the main thread.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/models/kx_char_lm.h"
#include "engine/models/kx_char_lm_continuation.h"
#include "host/kx_host_completion_tasks.h"
#include "platform/kx_clock.h"
#include "platform/kx_task_loop.h"

namespace kx {

using TkxLocalCompletionResultEvent =
    std::function<void(const TkxLocalCompletionTask& task, const TkxLongNeuralCompletionResult& result)>;
using TkxLocalCompletionFinishedEvent =
    std::function<void(const TkxLocalCompletionTask& task, bool accepted, const TkxLongNeuralCompletionResult& result)>;

class TkxLocalCompletionHost {
 public:
  // Results count when computed within 80 ms by the clock (any time in the
  // deterministic benchmark mode). Deliveries are posted to main_loop.
  TkxLocalCompletionHost(TkxTaskLoop& main_loop, TkxLocalCompletionResultEvent result_event,
                         TkxLocalCompletionFinishedEvent finished_event, bool deterministic_benchmark,
                         IkxClock& clock = current_clock());
  ~TkxLocalCompletionHost();
  TkxLocalCompletionHost(const TkxLocalCompletionHost&) = delete;
  TkxLocalCompletionHost& operator=(const TkxLocalCompletionHost&) = delete;

  // Ignores a task without session id, without query prefix, or with
  // neither an anchor path nor partial letters.
  void enqueue(const TkxLocalCompletionTask& task);
  void set_char_lm(std::shared_ptr<IkxCharLm> model);
  // Replaces the process's completion tuning (VIRELUNE_TAB_PARTIAL) for this
  // object; tests use it, the process's value is read once and kept.
  void set_tuning(const TkxTabPartialTuning& tuning) { m_tuning = tuning; }

  // The computation of one task (worker thread; public for tests).
  bool compute_neural_completion(const TkxLocalCompletionTask& task, TkxLongNeuralCompletionResult& result);
  static bool suffix_rereads_typed_tail(const std::u16string& query_syllables, const std::u16string& pinyin_path,
                                        const std::u16string& suffix_text, std::int32_t replace_units);

 private:
  bool take_pending_completion_task(TkxLocalCompletionTask& task);
  void run_completion_worker_loop();
  void queue_finished(const TkxLocalCompletionTask& task, bool accepted, const TkxLongNeuralCompletionResult& result);

  TkxTaskLoop& m_main_loop;
  IkxClock& m_clock;
  std::mutex m_lock;
  std::condition_variable m_wakeup;
  bool m_signalled = false;
  bool m_terminated = false;
  TkxLocalCompletionTask m_pending_task;
  bool m_has_pending_task = false;
  TkxLocalCompletionResultEvent m_result_event;
  TkxLocalCompletionFinishedEvent m_finished_event;
  std::uint64_t m_result_timeout_ms = 80;
  std::shared_ptr<IkxCharLm> m_char_lm;
  std::optional<TkxTabPartialTuning> m_tuning;
  std::thread m_worker;
};

}  // namespace kx
