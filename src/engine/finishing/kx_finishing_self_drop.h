#pragma once
// The tests of the self-drop filter (apply_self_drop_filter, declared in
// kx_finishing_passes.h and defined beside them): which full-length
// complete candidates of a full-pinyin key of 2..5 syllables are only
// compositions of the key (character by character, loosely segmented,
// two-plus-one or one-plus-two splits no dictionary evidence carries) and
// which are words of it.
#include <cstdint>
#include <set>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The state of one filter run.
struct TkxSelfDropRun {
  std::set<std::u16string> anchor_texts;
  std::set<std::u16string> self_word_texts;
  bool has_anchor = false;
  bool has_self_word = false;
  bool has_function_head_self_word = false;
  std::int32_t max_anchor_weight = INT32_MIN;
  std::int32_t max_self_word_weight = INT32_MIN;
};

// (is_full_length_complete is in kx_roads_early_steps.h.)
// A whole-key reading the dictionary vouches for: a base entry, a weighted
// rule word of 160 or more that is an exact word of the key, or a live user word.
bool is_trusted_exact_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& c);
bool is_exact_word_of_key(TkxCandidateBuildContext& ctx, const TkxCandidate& c);
bool is_self_word_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& c);
// Whether the filter removes the candidate (the table of drop targets).
bool is_self_drop_target(TkxCandidateBuildContext& ctx, const TkxSelfDropRun& run, const TkxCandidate& c);
// The stored segment path of the candidate, else the one inferred from the key.
std::u16string candidate_segment_path_or_inferred(TkxCandidateBuildContext& ctx, const TkxCandidate& c);

}  // namespace kx
