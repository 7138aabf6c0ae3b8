#pragma once
// The sequence every call export follows around its engine: the handle's
// call lock (only tried), the floating-point guard, this call's run options
// and its deadline; failures become a message in the caller's buffer.
#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>

#include "lm_bridge/kx_lm_model.h"

namespace kx::lm {

// Copies a message (UTF-8) into a caller's UTF-16 buffer, cut to capacity.
void copy_error_message(const std::string& message, char16_t* error_text, int capacity);

class TkxRunWatchdog;

// Sets the terminate flag of a run's options when the time passes (through
// the process's one watchdog, or the one given); disarmed by the destructor,
// after which the flag is never touched. A run without a time limit is armed
// as well (never due), so that it can still be stopped by its ticket.
class TkxRunDeadline {
 public:
  TkxRunDeadline(OrtRunOptions* run_options, int timeout_ms);
  TkxRunDeadline(TkxRunWatchdog& watchdog, void* target, int timeout_ms);
  ~TkxRunDeadline();
  TkxRunDeadline(const TkxRunDeadline&) = delete;
  TkxRunDeadline& operator=(const TkxRunDeadline&) = delete;

  // The watchdog's ticket of this run (for TkxRunWatchdog::fire_now).
  std::uint64_t ticket() const { return m_ticket; }

 private:
  TkxRunWatchdog* m_watchdog = nullptr;
  std::uint64_t m_ticket = 0;
};

// Runs `engine(run_options)` under the call contract. Answers the engine's
// result, or -1 for a busy handle (no message) and for a failure (the
// message, or `fixed_message` for a failure without one).
template <class F>
int run_guarded_call(TkxLmModel& model, int timeout_ms, char16_t* error_text, int capacity, const char* fixed_message,
                     F&& engine);

// Stops the model's run in progress at once, as its deadline would (the call
// fails with the runtime's message); nothing when no run is in progress.
// Any thread may call it.
void stop_running_call(TkxLmModel& model);

int run_guarded_call_impl(TkxLmModel& model, int timeout_ms, char16_t* error_text, int capacity,
                          const char* fixed_message, int (*thunk)(void*, const OrtRunOptions*), void* engine);

template <class F>
int run_guarded_call(TkxLmModel& model, int timeout_ms, char16_t* error_text, int capacity, const char* fixed_message,
                     F&& engine) {
  return run_guarded_call_impl(
      model, timeout_ms, error_text, capacity, fixed_message,
      [](void* e, const OrtRunOptions* options) { return (*static_cast<std::remove_reference_t<F>*>(e))(options); },
      &engine);
}

}  // namespace kx::lm
