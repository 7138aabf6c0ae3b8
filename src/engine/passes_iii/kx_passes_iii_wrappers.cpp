#include "engine/passes_iii/kx_passes_iii_wrappers.h"

namespace kx {

bool build_segment_candidates_timed(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*out*/,
                                    bool /*wide_prefixes*/, bool /*zero_initial_split*/) {
  // Stand-in until the pass wrappers land: finds nothing.
  return false;
}

void sort_candidates_timed(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the pass wrappers land: changes nothing.
}

void run_visible_promotions(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the pass wrappers land: changes nothing.
}

void cap_candidates_per_kind(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the pass wrappers land: changes nothing.
}

void cap_candidates_per_kind_after_light_sort(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the pass wrappers land: changes nothing.
}

bool has_weighted_complete_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/,
                                     std::int32_t /*n*/) {
  // Stand-in until the pass wrappers land: finds nothing.
  return false;
}

bool has_segmented_complete_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/,
                                      std::int32_t /*n*/) {
  // Stand-in until the pass wrappers land: finds nothing.
  return false;
}

bool key_has_extendable_tail(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/) {
  // Stand-in until the pass wrappers land: finds nothing.
  return false;
}

bool fuzzy_list_has_complete_of_length(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/,
                                       std::int32_t /*n*/) {
  // Stand-in until the pass wrappers land: finds nothing.
  return false;
}

bool fuzzy_list_has_fuzzy_complete(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/,
                                   std::int32_t /*n*/) {
  // Stand-in until the pass wrappers land: finds nothing.
  return false;
}

void ensure_fuzzy_complete_candidates_in_window(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                                std::int32_t /*window*/, std::int32_t /*count*/) {
  // Stand-in until the pass wrappers land: changes nothing.
}

bool has_non_user_complete_near_length(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/,
                                       std::int32_t /*n*/) {
  // Stand-in until the pass wrappers land: finds nothing.
  return false;
}

bool has_weak_user_complete(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/,
                            std::int32_t /*n*/) {
  // Stand-in until the pass wrappers land: finds nothing.
  return false;
}

bool is_user_or_locked_complete_top(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/) {
  // Stand-in until the pass wrappers land: finds nothing.
  return false;
}

bool has_structured_partial_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/) {
  // Stand-in until the pass wrappers land: finds nothing.
  return false;
}

bool is_trusted_user_or_locked_top(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/) {
  // Stand-in until the pass wrappers land: finds nothing.
  return false;
}

bool has_one_syllable_tail_partial_in_pages(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/) {
  // Stand-in until the pass wrappers land: finds nothing.
  return false;
}

}  // namespace kx
