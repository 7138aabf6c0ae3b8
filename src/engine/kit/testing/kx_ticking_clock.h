#pragma once
// A clock for the tests of timed rows: every read is a millisecond later than
// the one before, so every stage the runner times took time.
#include <cstdint>

#include "platform/kx_clock.h"

namespace kx::testing {

class TkxTickingClock final : public IkxClock {
 public:
  std::uint64_t now_ms() const override { return ++m_now; }

 private:
  mutable std::uint64_t m_now = 1000;
};

}  // namespace kx::testing
