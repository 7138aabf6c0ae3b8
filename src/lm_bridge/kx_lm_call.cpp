/*
 * Runs one engine call under the model's lock with its own run options and time limit, and turns
 * exceptions into text in the caller's UTF-16 buffer. run_guarded_call_impl arms a watchdog ticket
 * for the run and publishes it in model.running_ticket, from which stop_running_call can end the
 * run early. Scope objects undo each step, so their order of declaration matters.
 */
#include "lm_bridge/kx_lm_call.h"

#include <chrono>
#include <new>
#include <system_error>

#include "lm_bridge/kx_run_watchdog.h"
#include "platform/kx_cpu_state.h"
#include "platform/kx_text_codec.h"

namespace kx::lm {

void copy_error_message(const std::string& message, char16_t* error_text, int capacity) {
  if (error_text == nullptr || capacity <= 0) return;
  std::string text = message.empty() ? std::string("unknown ONNX Runtime error") : message;
  std::u16string wide = utf8_to_utf16(text);
  // Covers a message that converts to nothing, so the caller still gets some text.
  if (wide.empty()) wide = u"ONNX Runtime error";
  // One unit is kept for the terminator: capacity 8 leaves at most 7 units of text.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(capacity) - 1, wide.size());
  for (std::size_t i = 0; i < n; ++i) error_text[i] = wide[i];
  error_text[n] = 0;
}

namespace {
std::uint64_t due_time(TkxRunWatchdog& watchdog, int timeout_ms) {
  if (timeout_ms <= 0) return ~std::uint64_t{0};
  return watchdog.clock().now_ms() + static_cast<std::uint64_t>(timeout_ms);
}
}  // namespace

TkxRunDeadline::TkxRunDeadline(OrtRunOptions* run_options, int timeout_ms) {
  TkxRunWatchdog* watchdog = nullptr;
  try {
    watchdog = &TkxRunWatchdog::shared();
  } catch (const std::system_error&) {
    // As a TkxLmError this text reaches the caller's buffer; a system_error would end in the
    // catch-all and give fixed_message.
    throw TkxLmError("cannot create inference deadline");
  }
  m_ticket = watchdog->arm(run_options, due_time(*watchdog, timeout_ms));
  m_watchdog = watchdog;
}

TkxRunDeadline::TkxRunDeadline(TkxRunWatchdog& watchdog, void* target, int timeout_ms) {
  m_ticket = watchdog.arm(target, due_time(watchdog, timeout_ms));
  m_watchdog = &watchdog;
}

TkxRunDeadline::~TkxRunDeadline() {
  if (m_watchdog != nullptr) m_watchdog->disarm(m_ticket);
}

namespace {
struct TkxRunOptions {
  OrtRunOptions* options = nullptr;
  ~TkxRunOptions() {
    if (options != nullptr) ort_api().ReleaseRunOptions(options);
  }
};

// Publishes the run's ticket on the model for stop_running_call while the
// run is in progress; withdrawn before the deadline is disarmed.
struct TkxPublishedRun {
  TkxLmModel& model;
  TkxPublishedRun(TkxLmModel& m, std::uint64_t ticket) : model(m) { model.running_ticket.store(ticket); }
  ~TkxPublishedRun() { model.running_ticket.store(0); }
  TkxPublishedRun(const TkxPublishedRun&) = delete;
  TkxPublishedRun& operator=(const TkxPublishedRun&) = delete;
};
}  // namespace

void stop_running_call(TkxLmModel& model) {
  // A ticket read just as its run ends is already disarmed (or is disarmed
  // while the watchdog's lock is held), so the action never reaches freed
  // run options; tickets are never reused.
  const std::uint64_t ticket = model.running_ticket.load();
  // 0 is what TkxPublishedRun stores when its run ends.
  if (ticket == 0) return;
  try {
    TkxRunWatchdog::shared().fire_now(ticket);
  } catch (const std::system_error&) {
  }
}

int run_guarded_call_impl(TkxLmModel& model, int timeout_ms, char16_t* error_text, int capacity,
                          const char* fixed_message, int (*thunk)(void*, const OrtRunOptions*), void* engine) {
  // The model holds one running ticket and one set of caches, so calls on it must not overlap.
  std::unique_lock<std::mutex> lock(model.call_lock, std::try_to_lock);
  if (!lock.owns_lock()) return -1;
  std::string message;
  {
    TkxFloatGuard float_guard;
    try {
      // Destroyed last of the three: the ticket is withdrawn, the deadline disarmed, and only then
      // are the options released, so the watchdog cannot reach freed options.
      TkxRunOptions run_options;
      ort_check(ort_api().CreateRunOptions(&run_options.options));
      TkxRunDeadline deadline(run_options.options, timeout_ms);
      const TkxPublishedRun published(model, deadline.ticket());
      return thunk(engine, run_options.options);
    } catch (const TkxLmError& e) {
      message = e.what();
      if (message.empty()) message = fixed_message;
    } catch (const std::bad_alloc&) {
      message = fixed_message;
    } catch (...) {
      message = fixed_message;
    }
  }
  // The message is a local string, so the model can take its next call while the text is
  // converted.
  lock.unlock();
  copy_error_message(message, error_text, capacity);
  return -1;
}

}  // namespace kx::lm
