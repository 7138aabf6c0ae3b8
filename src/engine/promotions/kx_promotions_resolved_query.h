#pragma once
// Resolved whole-query and sub-span promotions, the short-key exact tests
// and two-syllable seed, and the local chunk consensus.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Keeps the top when it holds against the cached whole-key resolution, else
// moves or inserts the resolved text at the top and records its path.
void ensure_resolved_full_query_candidate_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-pinyin keys over 7 syllables: the sentence assembled from resolved
// sub-spans moves or is inserted at the top.
void promote_subspan_assembled_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Two-syllable full-pinyin keys: the resolved whole key (learned choice
// first) moved or inserted at the top; true when it placed a top.
bool seed_resolved_two_syllable_top(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// segment_mode (the context's head_only), exactly two syllables, a key that
// is not full pinyin and neither a dangling initial nor all initials (also
// called is_two_syllable_head_only_key).
bool is_segment_mode_two_syllable_key(TkxCandidateBuildContext& ctx);
// Full-pinyin keys of 2..8 syllables (and the two-syllable head-only case):
// a weighted comment-free candidate with one character per syllable. The
// list test "some text longer than one character" is
// has_multi_char_candidate (also called has_multi_char_candidate_text).
bool has_exact_complete_dictionary_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// Among exact-length complete candidates the provider's repeated choice of
// the query, else the strongest, moves to the front.
void promote_repeated_or_strongest_exact_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-pinyin keys over 7 syllables: up to 3 exact-length candidates
// rescored by window agreement; the best is promoted over the top.
void promote_local_chunk_consensus_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
