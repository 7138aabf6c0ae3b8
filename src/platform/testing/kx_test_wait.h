#pragma once
// Test support: waiting for something another thread or process does. The
// bound is wall-clock time, not a count of tries, so a loaded machine (where
// each try itself takes long) gets the same generous allowance; the wait ends
// as soon as the condition holds.
#include <chrono>
#include <thread>

namespace kx::testing {

// What a test allows for another process to start, answer or write a line.
inline constexpr std::chrono::milliseconds kx_generous_wait{60000};

template <typename TCondition>
bool wait_until(TCondition condition, std::chrono::milliseconds bound = kx_generous_wait,
                std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
}

}  // namespace kx::testing
