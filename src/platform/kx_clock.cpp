/*
 * Supplies steady milliseconds through a replaceable IkxClock, and wall-clock time as local
 * fields, log text or Unix seconds. current_clock uses the pointer stored by set_current_clock and
 * falls back to the system clock when it is null. The wall-clock functions ask the system
 * directly, so an installed clock does not affect them.
 */
#include "platform/kx_clock.h"

#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace kx {

namespace {
class TkxSystemClock final : public IkxClock {
 public:
  std::uint64_t now_ms() const override {
    using namespace std::chrono;
    // The starting point of steady_clock is unspecified, so only differences between two values
    // mean anything.
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
};
// Not owned: an installed clock must outlive every use of the reference that current_clock
// returns.
std::atomic<IkxClock*> g_clock{nullptr};
}  // namespace

IkxClock& system_clock() {
  static TkxSystemClock clock;
  return clock;
}

IkxClock& current_clock() {
  IkxClock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : system_clock();
}

void set_current_clock(IkxClock* clock) { g_clock.store(clock, std::memory_order_release); }

TkxLocalTime local_time_now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm tm{};
  const time_t secs = tv.tv_sec;
  localtime_r(&secs, &tm);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
  return TkxLocalTime{tm.tm_year + 1900,
                      tm.tm_mon + 1,
                      tm.tm_mday,
                      tm.tm_hour,
                      tm.tm_min,
                      tm.tm_sec,
                      static_cast<int>(tv.tv_usec / 1000)};
}

char16_t time_separator() { return u':'; }

std::string format_log_timestamp(const TkxLocalTime& t) {
  char buf[40];
  const char sep = static_cast<char>(time_separator());
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d%c%02d%c%02d.%03d", t.year, t.month, t.day, t.hour, sep, t.minute,
                sep, t.second, t.millisecond);
  return buf;
}

std::int64_t unix_time_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace kx
