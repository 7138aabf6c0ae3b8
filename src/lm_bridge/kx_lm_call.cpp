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
  if (wide.empty()) wide = u"ONNX Runtime error";
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(capacity) - 1, wide.size());
  for (std::size_t i = 0; i < n; ++i) error_text[i] = wide[i];
  error_text[n] = 0;
}

TkxRunDeadline::TkxRunDeadline(OrtRunOptions* run_options, int timeout_ms) {
  if (timeout_ms <= 0) return;
  TkxRunWatchdog* watchdog = nullptr;
  try {
    watchdog = &TkxRunWatchdog::shared();
  } catch (const std::system_error&) {
    throw TkxLmError("cannot create inference deadline");
  }
  m_ticket = watchdog->arm(run_options, watchdog->clock().now_ms() + static_cast<std::uint64_t>(timeout_ms));
  m_watchdog = watchdog;
}

TkxRunDeadline::TkxRunDeadline(TkxRunWatchdog& watchdog, void* target, int timeout_ms) {
  if (timeout_ms <= 0) return;
  m_ticket = watchdog.arm(target, watchdog.clock().now_ms() + static_cast<std::uint64_t>(timeout_ms));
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
}  // namespace

int run_guarded_call_impl(TkxLmModel& model, int timeout_ms, char16_t* error_text, int capacity,
                          const char* fixed_message, int (*thunk)(void*, const OrtRunOptions*), void* engine) {
  std::unique_lock<std::mutex> lock(model.call_lock, std::try_to_lock);
  if (!lock.owns_lock()) return -1;
  std::string message;
  {
    TkxFloatGuard float_guard;
    try {
      TkxRunOptions run_options;
      ort_check(ort_api().CreateRunOptions(&run_options.options));
      TkxRunDeadline deadline(run_options.options, timeout_ms);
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
  lock.unlock();
  copy_error_message(message, error_text, capacity);
  return -1;
}

}  // namespace kx::lm
