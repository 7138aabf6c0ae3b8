/*
 * Keeps, under one mutex, the highest admitted epoch of each session and the number of its running
 * requests. Admissions compare a stamp with the stored floor and raise the floor when the stamp is
 * larger. Trimming consults the running counts, so a request's floor is held only between its
 * enter and its leave.
 */
#include "host/kx_input_epoch.h"

#include <vector>

namespace kx {

TkxInputEpochDecision TkxInputEpochs::classify_locked(const std::u16string& session_id, std::uint64_t epoch) {
  if (epoch == 0 || session_id.empty()) return ied_current;
  auto it = m_floors.find(session_id);
  const std::uint64_t floor_value = it == m_floors.end() ? 0 : it->second;
  if (epoch < floor_value) return ied_stale;
  if (epoch == floor_value) return ied_current;
  // Only this branch writes a floor, so a stored one never goes down: after 7, a 9 stores 9 and a
  // later 8 is stale.
  m_floors[session_id] = epoch;
  return ied_advanced;
}

TkxInputEpochDecision TkxInputEpochs::admit(const std::u16string& session_id, std::uint64_t epoch) {
  std::lock_guard<std::mutex> guard(m_lock);
  return classify_locked(session_id, epoch);
}

bool TkxInputEpochs::admit_reset(const std::u16string& session_id, std::uint64_t epoch, bool& stale) {
  std::lock_guard<std::mutex> guard(m_lock);
  const TkxInputEpochDecision decision = classify_locked(session_id, epoch);
  stale = decision == ied_stale;
  // An empty id with a stamp is "current" without being stored: not admitted.
  return epoch == 0 || decision == ied_advanced;
}

std::uint64_t TkxInputEpochs::floor(const std::u16string& session_id) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_floors.find(session_id);
  return it == m_floors.end() ? 0 : it->second;
}

void TkxInputEpochs::enter(const std::u16string& session_id) {
  if (session_id.empty()) return;
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_in_flight[session_id];
}

void TkxInputEpochs::leave(const std::u16string& session_id) {
  if (session_id.empty()) return;
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_in_flight.find(session_id);
  if (it == m_in_flight.end()) return;
  // The entry has to go at zero because trim tests whether the id is present, not what its count
  // is.
  if (--it->second <= 0) m_in_flight.erase(it);
}

void TkxInputEpochs::trim(std::size_t capacity, const std::function<bool(const std::u16string&)>& is_live) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_floors.size() <= capacity) return;
  // The ids are copied first, since erasing from m_floors while looping over it would invalidate
  // the loop's iterator.
  std::vector<std::u16string> ids;
  ids.reserve(m_floors.size());
  for (const auto& entry : m_floors) ids.push_back(entry.first);
  for (const std::u16string& id : ids) {
    if (m_in_flight.count(id) != 0) continue;
    if (is_live && is_live(id)) continue;
    m_floors.erase(id);
  }
}

std::size_t TkxInputEpochs::count() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_floors.size();
}

}  // namespace kx
