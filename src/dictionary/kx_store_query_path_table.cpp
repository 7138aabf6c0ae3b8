/*
 * Gathers query paths in a builder and packs them into one read-only table. Adding only appends to
 * a pending list and one character buffer; build() then groups the paths by query, merges repeats
 * and copies the text into arrays of its own. Each query ends up with a range of indexes, and
 * find() looks up that range and compares the paths inside it.
 */
#include "dictionary/kx_store_query_path_table.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace kx {

const std::int32_t* TkxQueryPathTable::find(std::u16string_view query, std::u16string_view path) const {
  const TkxPathRange* range = m_queries.find(query);
  if (range == nullptr) return nullptr;
  for (std::uint32_t i = range->first; i < range->first + range->count; ++i)
    if (path_at(i) == path) return &m_bonuses[i];
  return nullptr;
}

std::size_t TkxQueryPathTable::bytes() const {
  return sizeof(*this) - sizeof(m_queries) + m_queries.bytes() + m_path_chars.capacity() * sizeof(char16_t) +
         m_path_starts.capacity() * sizeof(std::uint32_t) + m_bonuses.capacity() * sizeof(std::int32_t);
}

// A new query takes the current size as its index, so indexes run 0, 1, 2 without gaps and build()
// can use them as array positions.
std::uint32_t TkxQueryPathTableBuilder::query_index(std::u16string_view query) {
  if (const std::uint32_t* held = m_queries.find(query)) return *held;
  const auto index = static_cast<std::uint32_t>(m_queries.size());
  m_queries.add(query, index);
  return index;
}

void TkxQueryPathTableBuilder::add_query(std::u16string_view query) { query_index(query); }

void TkxQueryPathTableBuilder::add_path(std::u16string_view query, std::u16string_view path, std::int32_t bonus) {
  const std::uint32_t index = query_index(query);
  // Offsets are 32-bit, and the path count stays below UINT32_MAX because build() uses that value
  // to mean no earlier copy was found.
  if (m_chars.size() + path.size() > UINT32_MAX || m_paths.size() + 1 >= UINT32_MAX)
    throw std::length_error("query path table too large");
  m_paths.push_back(TkxPendingPath{index, static_cast<std::uint32_t>(m_chars.size()),
                                   static_cast<std::uint32_t>(path.size()), bonus});
  m_chars.append(path);
}

TkxQueryPathTable TkxQueryPathTableBuilder::build() {
  // The paths ordered by query (in the order the queries came), each query's
  // in the order they came.
  const std::size_t query_count = m_queries.size();
  // A counting sort that keeps arrival order: paths of queries 0, 1, 0 give first = {0, 2, 3} and
  // order = {0, 2, 1}, so query 0 owns order[0] and order[1].
  std::vector<std::uint32_t> first(query_count + 1, 0);
  for (const TkxPendingPath& p : m_paths) ++first[p.query + 1];
  for (std::size_t q = 0; q < query_count; ++q) first[q + 1] += first[q];
  std::vector<std::uint32_t> order(m_paths.size());
  {
    std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
    for (std::uint32_t i = 0; i < m_paths.size(); ++i) order[next[m_paths[i].query]++] = i;
  }
  const auto text_of = [this](const TkxPendingPath& p) { return std::u16string_view(m_chars).substr(p.start, p.size); };

  TkxQueryPathTable table;
  std::vector<TkxQueryPathTable::TkxPathRange> ranges(query_count);
  table.m_path_chars.reserve(m_chars.size());
  table.m_path_starts.reserve(m_paths.size() + 1);
  table.m_path_starts.push_back(0);  // each path's start, then where the last one ends
  table.m_bonuses.reserve(m_paths.size());
  // A query's paths are few; one with many finds its repeats through a map.
  constexpr std::uint32_t k_scan_limit = 32;
  // The keys are views into m_chars, which must stay unchanged until the loop ends.
  std::unordered_map<std::u16string_view, std::uint32_t> seen;
  for (std::size_t q = 0; q < query_count; ++q) {
    const auto group_first = static_cast<std::uint32_t>(table.m_bonuses.size());
    const bool many = first[q + 1] - first[q] > k_scan_limit;
    seen.clear();
    for (std::uint32_t k = first[q]; k < first[q + 1]; ++k) {
      const TkxPendingPath& p = m_paths[order[k]];
      const std::u16string_view text = text_of(p);
      std::uint32_t held = UINT32_MAX;
      if (many) {
        if (const auto it = seen.find(text); it != seen.end()) held = it->second;
      } else {
        // Only this query's group is scanned, since the same path under another query is a
        // separate entry.
        for (std::uint32_t i = group_first; i < table.m_bonuses.size(); ++i)
          if (table.path_at(i) == text) {
            held = i;
            break;
          }
      }
      if (held != UINT32_MAX) {
        table.m_bonuses[held] = std::max(table.m_bonuses[held], p.bonus);
        continue;
      }
      // The size before the push is the index this path is about to get.
      if (many) seen.emplace(text, static_cast<std::uint32_t>(table.m_bonuses.size()));
      table.m_path_chars.append(text);
      // The end of this path is also the start of the next, which keeps m_path_starts one longer
      // than m_bonuses, as path_at() needs.
      table.m_path_starts.push_back(static_cast<std::uint32_t>(table.m_path_chars.size()));
      table.m_bonuses.push_back(p.bonus);
    }
    ranges[q] = {group_first, static_cast<std::uint32_t>(table.m_bonuses.size()) - group_first};
  }
  m_queries.for_each(
      [&](std::u16string_view query, std::uint32_t index) { table.m_queries.add(query, ranges[index]); });
  table.m_queries.shrink_to_fit();
  table.m_path_chars.shrink_to_fit();
  table.m_path_starts.shrink_to_fit();
  table.m_bonuses.shrink_to_fit();
  *this = TkxQueryPathTableBuilder();
  return table;
}

}  // namespace kx
