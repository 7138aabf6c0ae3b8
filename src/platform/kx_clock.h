#pragma once
// Clocks: a monotonic millisecond clock that tests can drive, and local time.
#include <cstdint>
#include <string>

namespace kx {

class IkxClock {
 public:
  virtual ~IkxClock() = default;
  virtual std::uint64_t now_ms() const = 0;  // monotonic
};

IkxClock& system_clock();
IkxClock& current_clock();
void set_current_clock(IkxClock* clock);  // nullptr restores the system clock

// Settable clock for tests.
class TkxManualClock final : public IkxClock {
 public:
  explicit TkxManualClock(std::uint64_t start_ms = 1000) : m_now(start_ms) {}
  std::uint64_t now_ms() const override { return m_now; }
  void advance(std::uint64_t ms) { m_now += ms; }
  void set(std::uint64_t ms) { m_now = ms; }

 private:
  std::uint64_t m_now;
};

struct TkxLocalTime {
  int year, month, day, hour, minute, second, millisecond;
};

TkxLocalTime local_time_now();
// The regional time separator; ':' on this platform.
char16_t time_separator();
// "yyyy-mm-dd hh:nn:ss.zzz" with the time separator.
std::string format_log_timestamp(const TkxLocalTime& t);
// Seconds since the Unix epoch.
std::int64_t unix_time_now();

}  // namespace kx
