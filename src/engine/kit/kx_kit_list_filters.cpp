#include "engine/kit/kx_kit_list_filters.h"

#include <algorithm>

#include "common/kx_text.h"

namespace kx {

bool keep_partial_candidate_in_top_n(TkxCandidateList& list, std::int32_t n) {
  if (n <= 0 || list.size() <= static_cast<std::size_t>(n)) return false;
  const std::size_t top = static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < top; ++i) {
    if (!is_stored_complete(list[i])) return false;
  }
  std::size_t a = top;
  while (a < list.size() && is_stored_complete(list[a])) ++a;
  if (a >= list.size()) return false;
  // Move the partial to the last slot of the first n, shifting the entries
  // from that slot on down by one.
  std::rotate(list.begin() + static_cast<std::ptrdiff_t>(top - 1), list.begin() + static_cast<std::ptrdiff_t>(a),
              list.begin() + static_cast<std::ptrdiff_t>(a + 1));
  return true;
}

bool drop_candidates_shorter_than(TkxCandidateList& list, std::int32_t n) {
  if (n <= 1) return false;
  return remove_candidates_if(list, [n](const TkxCandidate& c) { return stored_text_length(c) < n; });
}

bool drop_single_char_complete_candidates(TkxCandidateList& list) {
  return remove_candidates_if(
      list, [](const TkxCandidate& c) { return is_stored_complete(c) && stored_text_length(c) == 1; });
}

}  // namespace kx
