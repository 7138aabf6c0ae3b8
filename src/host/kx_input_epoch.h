#pragma once
// Input epochs: a client stamps each key request and reset with a 64-bit
// number that it raises when a new stretch of input starts. The host serves
// the pipe with several threads, so requests of one client can arrive out of
// order; this table keeps, per client session, the highest epoch admitted so
// far (the floor) and how many of its requests are running, and tells a late
// request from a current or newer one. Epoch 0 means "not stamped".
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kx {

enum TkxInputEpochDecision : std::uint8_t { ied_current = 0, ied_advanced = 1, ied_stale = 2 };

class TkxInputEpochs {
 public:
  TkxInputEpochs() = default;
  TkxInputEpochs(const TkxInputEpochs&) = delete;
  TkxInputEpochs& operator=(const TkxInputEpochs&) = delete;

  // Current for an unstamped request or an empty session id (nothing stored);
  // stale below the floor, current at it, advanced (and stored) above it.
  TkxInputEpochDecision admit(const std::u16string& session_id, std::uint64_t epoch);
  // The same rule for a reset: true for an unstamped reset or one that
  // advances the floor; stale is set exactly when the reset is late. A reset
  // at the floor is neither admitted nor stale.
  bool admit_reset(const std::u16string& session_id, std::uint64_t epoch, bool& stale);
  std::uint64_t floor(const std::u16string& session_id);

  // Running-request count around a request; empty ids are ignored, and a
  // leave without an enter changes nothing.
  void enter(const std::u16string& session_id);
  void leave(const std::u16string& session_id);

  // With more floors than capacity, drops the floors of sessions that have no
  // running request and for which is_live says false. is_live runs under this
  // object's lock.
  void trim(std::size_t capacity, const std::function<bool(const std::u16string&)>& is_live);
  std::size_t count();

 private:
  TkxInputEpochDecision classify_locked(const std::u16string& session_id, std::uint64_t epoch);

  std::mutex m_lock;
  std::unordered_map<std::u16string, std::uint64_t> m_floors;
  std::unordered_map<std::u16string, std::int32_t> m_in_flight;
};

}  // namespace kx
