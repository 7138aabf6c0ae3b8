#pragma once
// List filters that read nothing but the list: by kind and length. Each edits
// the list in place, keeps the relative order of what it keeps and answers
// whether it changed the list. Beside them, the scans that find a row: by its
// stored text, or by a rating the caller gives. Complete means a comment that
// is empty as stored (a blank comment is a partial here). The passes of every folder and
// the roads share them; the filter that reads the key and the engine is
// beside the finishers (src/engine/finishing/kx_finishing_list_filters.h).
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "common/kx_text.h"
#include "common/kx_types.h"

namespace kx {

// Complete as stored: an empty comment (a blank comment marks a partial).
inline bool is_stored_complete(const TkxCandidate& c) { return c.comment.empty(); }

// The first complete row whose text is text as stored; -1 when none.
inline std::int32_t find_stored_complete(const TkxCandidateList& list, const std::u16string& text) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].text == text && is_stored_complete(list[i])) return static_cast<std::int32_t>(i);
  return -1;
}

// The characters of a candidate's trimmed text.
inline std::int32_t stored_text_length(const TkxCandidate& c) { return count_text_units(trim(c.text)); }

// The last row a scan of the list reaches when it stops at row bound (-1 for
// an empty list).
inline std::int32_t last_row_within(const TkxCandidateList& list, std::int32_t bound) {
  return std::min(static_cast<std::int32_t>(list.size()) - 1, bound);
}

// A bound for a scan that reaches the list's last row.
inline constexpr std::int32_t kx_every_row = std::numeric_limits<std::int32_t>::max();

// The row from first to row last (clamped to the list) with the greatest
// rating above floor. rate(i, row, rating) sets the row's rating and answers
// whether the row takes part; ties keep the earlier row. -1 when none does.
template <class Rate>
std::int32_t best_rated_row(const TkxCandidateList& list, std::int32_t first, std::int32_t last, std::int64_t floor,
                            Rate&& rate) {
  std::int32_t best = -1;
  for (std::int32_t i = first; i <= last_row_within(list, last); ++i) {
    std::int64_t rating = 0;
    if (!rate(i, list[static_cast<std::size_t>(i)], rating) || rating <= floor) continue;
    best = i;
    floor = rating;
  }
  return best;
}

// Removes what drop accepts, keeping the order of the rest; answers whether
// any was removed.
template <class Drop>
bool remove_candidates_if(TkxCandidateList& list, Drop&& drop) {
  const std::size_t before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(), drop), list.end());
  return list.size() != before;
}

// When the list is longer than n and its first n entries are all complete,
// the first partial behind them moves to index n - 1 (the last slot of the
// first n), the entries from that slot on shifting down by one.
bool keep_partial_candidate_in_top_n(TkxCandidateList& list, std::int32_t n);
// Keeps only candidates (complete and partial) whose trimmed text has at
// least n characters; nothing happens for n of 1 or less.
bool drop_candidates_shorter_than(TkxCandidateList& list, std::int32_t n);
// Removes complete one-character candidates.
bool drop_single_char_complete_candidates(TkxCandidateList& list);

}  // namespace kx
