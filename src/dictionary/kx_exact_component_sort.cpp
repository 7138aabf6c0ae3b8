/*
 * Orders a candidate list through one three-way comparison, first testing neighbouring pairs so
 * that a list already in order costs a single pass.
 */
#include "dictionary/kx_exact_component_sort.h"

#include <algorithm>
#include <string_view>

#include "common/kx_text.h"

namespace kx {

namespace {

int compare_components(const TkxCandidate& a, const TkxCandidate& b) {
  if (a.score != b.score) return a.score > b.score ? -1 : 1;
  const bool a_user = a.source == cs_user;
  const bool b_user = b.source == cs_user;
  if (a_user != b_user) return a_user ? -1 : 1;
  return compare_text_ascii_ci(a.text, b.text);
}

}  // namespace

void kx_sort_exact_components(TkxCandidateList& list) {
  if (list.size() < 2) return;
  bool in_order = true;
  for (std::size_t i = 1; i < list.size() && in_order; ++i) in_order = compare_components(list[i - 1], list[i]) <= 0;
  if (in_order) return;
  // Stability matters for full ties: texts differing only in ASCII case, with equal score and user
  // status, keep their incoming order.
  std::stable_sort(list.begin(), list.end(),
                   [](const TkxCandidate& a, const TkxCandidate& b) { return compare_components(a, b) < 0; });
}

}  // namespace kx
