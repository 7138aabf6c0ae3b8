#pragma once
// The engine's full candidate sort: one item per candidate (rank score,
// flags and measures from the candidate, the key and the dictionary), a few
// list-wide rank adjustments, one comparer of 21 rule groups (a table of named rules), the two post-sort
// guards, and the candidates written back in the new order. The comparer is
// not a strict weak ordering (its windows can order three items in a cycle),
// so the items are ordered by an insertion sort that stays within the list
// and ends whatever the comparer answers.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

struct TkxCandidateSortItem {
  TkxCandidate candidate;  // written back unchanged
  std::int32_t rank_score = 0;
  std::int32_t layer = 0;
  std::int32_t confidence_rank = 0;
  std::int32_t path_confidence_score = 0;
  std::int32_t conservative_margin = 0;
  std::int32_t source_rank = 0;
  std::int32_t text_length = 0;  // UTF-16 units of the untrimmed text
  std::int32_t text_units = 0;   // characters of the trimmed text
  bool is_latest_context_query_choice = false;
  bool is_latest_query_choice = false;
  bool is_weak_single_char_chain = false;
  bool is_problematic_single_char_chain = false;
  bool is_weighted_complete_phrase = false;
  bool is_runtime_constructed_complete_phrase = false;
  bool is_prioritized_user_phrase = false;
  bool is_boundary_anchor_partial = false;
  bool is_weighted_partial_phrase = false;
  bool is_complete_phrase_prefix_partial = false;
  bool is_supported_head_phrase_partial = false;
  bool is_base_exact_prefix_partial = false;
  bool is_user_prefix_partial = false;
  std::int32_t partial_comment_syllables = 0;
  bool is_one_plus_two_partial = false;
  bool is_two_plus_one_partial = false;
  bool is_demonstrative_head_friendly_partial = false;
  bool is_fixed_top_candidate = false;
  bool is_full_query_exact_dict_text = false;
  std::int32_t full_query_exact_weight = 0;
  std::int32_t segment_path_count = 0;
  bool is_sentence_particle_tail_split = false;
  std::u16string short_particle_complete_text;
  std::u16string short_particle_partial_complete_text;
  // The trimmed comment is empty (kept so that comparing reads no text).
  bool is_complete = false;
  // Position of the candidate in the list handed to the sort.
  std::size_t source_index = 0;
};
using TkxCandidateSortItems = std::vector<TkxCandidateSortItem>;

// What the comparer and the post-sort guards read besides the items.
struct TkxCandidateSortState {
  std::int32_t syllable_count = 0;  // m_last_lookup_syllable_count
  bool use_intent_layers = false;
  std::int32_t preferred_three_syllable_partial_kind = 0;  // 0 none, 1 one+two, 2 two+one
  bool has_weighted_complete_phrase = false;
  bool has_competing_exact_phrase = false;
};

// The full candidate sort, in place; the list ends as a permutation of its
// rows. When the list is the engine's m_candidates, m_candidate_segment_paths
// is permuted with it so that each row keeps its path.
void sort_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// One rule of the comparer: under the list's state (always, without a
// gate), whether it puts a before b.
struct TkxCandidateSortRule {
  const char* name;
  bool (*applies)(const TkxCandidateSortState& state);
  bool (*goes_first)(const TkxCandidateSortState& state, const TkxCandidateSortItem& a, const TkxCandidateSortItem& b);
};
// The comparer's rules in their order: the first that puts one item before
// the other (and not the other before the one) decides.
std::span<const TkxCandidateSortRule> candidate_sort_rules();
// The name of the rule that decides the pair; nullptr when none does.
const char* deciding_candidate_sort_rule(const TkxCandidateSortState& state, const TkxCandidateSortItem& left,
                                         const TkxCandidateSortItem& right);
// Negative when left goes first, positive when right goes first, 0 when the
// rules leave them equal; compare(x, x) is 0 and swapping the arguments
// flips the sign.
std::int32_t compare_sort_items(const TkxCandidateSortState& state, const TkxCandidateSortItem& left,
                                const TkxCandidateSortItem& right);
// Builds the items of a list and applies the list-wide rank adjustments,
// without ordering them (the sort's first half).
TkxCandidateSortItems build_candidate_sort_items(TkxCandidateBuildContext& ctx, const TkxCandidateList& list,
                                                 TkxCandidateSortState& state);
// Insertion sort of the items by compare_sort_items.
void order_sort_items(const TkxCandidateSortState& state, TkxCandidateSortItems& items);
// The function-word character of a syllable for the sort's evidence (wo 我,
// ni 你, ta 他, he 和, qu 去, shi 是, ye 也, yu 与, hui 会, de 的, zhe 这,
// qing 请; traditional forms for dv_traditional); empty when none.
std::u16string function_word_char_of_syllable(TkxCandidateBuildContext& ctx, const std::u16string& syllable);

}  // namespace kx
