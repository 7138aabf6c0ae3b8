#pragma once
// Makes a test's clock the current clock for as long as the guard lives.
#include "platform/kx_clock.h"

namespace kx {

class TkxClockGuard {
 public:
  explicit TkxClockGuard(IkxClock& clock) { set_current_clock(&clock); }
  ~TkxClockGuard() { set_current_clock(nullptr); }
  TkxClockGuard(const TkxClockGuard&) = delete;
  TkxClockGuard& operator=(const TkxClockGuard&) = delete;
};

}  // namespace kx
