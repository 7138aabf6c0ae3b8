/*
 * Decides who holds first place in an item list that is already ordered. Both passes measure
 * challengers against items[0] and leave the list alone when that item is protected. The guard
 * swaps two items and keeps the others in place, while the promotion rotates, so the items it
 * passes keep their order. When the promotion runs second, it judges the top the guard may just
 * have put there.
 */
#include "engine/sorting/kx_sorting_sort_guards.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace kx {
namespace {

bool is_complete(const TkxCandidateSortItem& item) { return item.is_complete; }

}  // namespace

bool is_plain_full_length_complete(const TkxCandidateSortState& state, const TkxCandidateSortItem& item) {
  return is_complete(item) && item.text_units == state.syllable_count && item.candidate.source != cs_user &&
         !item.candidate.has_dict_weight;
}

bool is_short_exact_complete(const TkxCandidateSortState& state, const TkxCandidateSortItem& item) {
  return (state.syllable_count == 2 || state.syllable_count == 3) && is_complete(item) &&
         item.text_units == state.syllable_count &&
         (item.candidate.has_dict_weight || item.candidate.source == cs_user);
}

// The sum is formed in 64 bits and then clamped, so a user word near INT32_MAX stays there instead
// of wrapping to a negative weight.
std::int32_t score_leader_weight(const TkxCandidateSortItem& item) {
  const std::int64_t w = item.candidate.has_dict_weight ? item.candidate.dict_weight : item.candidate.score;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(w + (item.candidate.source == cs_user ? 1000 : 0), INT32_MIN, INT32_MAX));
}

void swap_sort_items(TkxCandidateSortItems& items, std::size_t a, std::size_t b) {
  if (a < items.size() && b < items.size() && a != b) std::swap(items[a], items[b]);
}

void apply_front_row_conservative_guard(const TkxCandidateSortState& state, TkxCandidateSortItems& items) {
  if (items.size() < 2) return;
  const TkxCandidateSortItem& top = items[0];
  // From here on the top is complete, not a user's choice and of confidence rank 2 or more.
  if (!is_complete(top) || is_plain_full_length_complete(state, top) || top.candidate.source == cs_user ||
      top.is_prioritized_user_phrase || top.is_latest_context_query_choice || top.is_latest_query_choice ||
      top.confidence_rank < 2)
    return;
  const std::size_t last = std::min<std::size_t>(4, items.size() - 1);
  for (std::size_t i = 1; i <= last; ++i) {
    const TkxCandidateSortItem& c = items[i];
    if (!is_complete(c) || is_plain_full_length_complete(state, c)) continue;
    // A whole-key dictionary word yields to a multi-segment challenger only if that is a particle
    // tail split and the word weighs at most 1599.
    if (top.is_full_query_exact_dict_text && c.segment_path_count >= 2 &&
        !(c.is_sentence_particle_tail_split && top.candidate.dict_weight < 1600))
      continue;
    if (c.confidence_rank > top.confidence_rank) continue;
    const std::int64_t gain = static_cast<std::int64_t>(c.path_confidence_score) - top.path_confidence_score;
    // Equal confidence needs a path gain of at least 161; lower confidence needs none.
    if (c.confidence_rank == top.confidence_rank && gain <= 160) continue;
    if (state.use_intent_layers && c.layer > top.layer + 1) continue;
    // With margins of 96 and a gain of 200 the allowance is 96 + 66 = 162, so a rank gap of 162
    // still passes.
    std::int64_t allowance = std::max(top.conservative_margin, c.conservative_margin);
    if (gain > 0) allowance += std::min<std::int64_t>(gain / 3, 96);
    if (static_cast<std::int64_t>(top.rank_score) - c.rank_score > allowance) continue;
    // The first qualifying challenger wins, not the best one. top now refers to the challenger, so
    // the loop must end here.
    swap_sort_items(items, 0, i);
    return;
  }
}

void promote_short_exact_complete_score_leader(const TkxCandidateSortState& state, TkxCandidateSortItems& items) {
  if (items.size() < 2 || (state.syllable_count != 2 && state.syllable_count != 3)) return;
  std::size_t leader = items.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!is_short_exact_complete(state, items[i])) continue;
    if (leader == items.size()) {
      leader = i;
      continue;
    }
    const std::int32_t w = score_leader_weight(items[i]);
    const std::int32_t best = score_leader_weight(items[leader]);
    // Full ties keep the earlier item.
    if (w > best || (w == best && items[i].rank_score > items[leader].rank_score)) leader = i;
  }
  if (leader == items.size() || leader == 0) return;
  const TkxCandidateSortItem& top = items[0];
  if (top.candidate.source == cs_user && items[leader].candidate.source != cs_user) return;
  // The lead of more than 96 is asked only against a short exact top; another top gives way at any
  // weight.
  if (is_short_exact_complete(state, top) && static_cast<std::int64_t>(score_leader_weight(items[leader])) <=
                                                 static_cast<std::int64_t>(score_leader_weight(top)) + 96)
    return;
  std::rotate(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(leader),
              items.begin() + static_cast<std::ptrdiff_t>(leader) + 1);
}

}  // namespace kx
