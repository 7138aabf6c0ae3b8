#include "engine/passes_i/kx_passes_i_list_utilities.h"

#include <algorithm>

#include "engine/core/kx_engine_segment_paths.h"

namespace kx {

void clear_candidate_comments(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the list utilities land: changes nothing.
}

bool has_full_key_exact_or_user_entry(TkxCandidateBuildContext& /*ctx*/, std::int32_t /*minimum*/) {
  // Stand-in until the list utilities land: finds nothing.
  return false;
}

bool has_full_key_exact_entry(TkxCandidateBuildContext& /*ctx*/, std::int32_t /*minimum*/) {
  // Stand-in until the list utilities land: finds nothing.
  return false;
}

bool pick_best_full_length_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/,
                                     TkxCandidate& /*out*/) {
  // Stand-in until the list utilities land: finds nothing.
  return false;
}

void promote_longest_partial_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the list utilities land: changes nothing.
}

void note_debug_target_stage(TkxCandidateBuildContext& /*ctx*/, std::int32_t /*stage_bit*/,
                             const TkxCandidateList& /*list*/) {
  // Stand-in until the list utilities land: changes nothing.
}

bool has_four_syllable_pair_evidence(TkxCandidateBuildContext& /*ctx*/, const TkxCandidate& /*candidate*/) {
  // Stand-in until the list utilities land: finds nothing.
  return false;
}

void merge_duplicate_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& list, std::int32_t& merged_count) {
  merged_count = 0;
  if (list.size() <= 1) return;
  // A user entry ranks before every other source.
  const auto source_rank = [](TkxCandidateSource s) { return s == cs_user ? 0 : 1; };
  TkxCandidateList kept;
  TkxStringMap<std::size_t> positions;
  for (const TkxCandidate& row : list) {
    auto [it, added] = positions.emplace(segment_path_map_key(row.text, row.comment), kept.size());
    if (added) {
      kept.push_back(row);
      continue;
    }
    TkxCandidate& first = kept[it->second];
    first.score = std::max(first.score, row.score);
    if (row.has_dict_weight && (!first.has_dict_weight || first.dict_weight < row.dict_weight)) {
      first.has_dict_weight = true;
      first.dict_weight = row.dict_weight;
    }
    if (source_rank(row.source) < source_rank(first.source)) first.source = row.source;
    ++merged_count;
  }
  if (merged_count > 0) list = std::move(kept);
}

}  // namespace kx
