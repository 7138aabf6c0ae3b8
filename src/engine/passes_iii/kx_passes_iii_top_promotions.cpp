#include "engine/passes_iii/kx_passes_iii_top_promotions.h"

namespace kx {

void promote_covering_weighted_partial(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the top promotions land: changes nothing.
}

void promote_latest_user_choice(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the top promotions land: changes nothing.
}

void promote_longest_weighted_partial(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the top promotions land: changes nothing.
}

void promote_long_head_partial(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the top promotions land: changes nothing.
}

void promote_single_char_tail_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the top promotions land: changes nothing.
}

void promote_complete_extension_of_top_partial(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the top promotions land: changes nothing.
}

void prefer_weighted_near_duplicate_top(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the top promotions land: changes nothing.
}

void promote_incomplete_tail_completion(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the top promotions land: changes nothing.
}

void ensure_short_exact_tail_completion_visible(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the top promotions land: changes nothing.
}

}  // namespace kx
