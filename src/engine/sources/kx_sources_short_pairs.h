#pragma once
// Character pairs of short full-pinyin keys. A two-syllable key whose
// dictionary knows no two-character word may still be two single characters
// the pair-path evidence shows typed together; a three-syllable key without a
// three-character word is often a one-character word plus a two-character
// word, or the reverse. Each collection runs once per lookup, keeps its pair
// candidates in ctx.memos.short_pair_evidence and publishes their texts on
// the engine (m_short_two_single_pair_*, m_short_three_exact_pair_*).
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Two-syllable keys: at most two single-character pairs whose evidence has a
// transition weight of 420 or more, scored min(r1, 4096) + 4 x transition +
// min(r2, 4096) from the characters' own exact strengths (also named
// two_single_pairs_probed / two_single_pair_candidates in the memo).
void collect_two_syllable_single_pairs(TkxCandidateBuildContext& ctx);
// Collects the two-syllable pairs and inserts them right after the last
// established two-character word of the list (an existing copy is removed
// first), recording each pair's path.
void ensure_two_syllable_single_pairs_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Three-syllable keys without a three-character exact word: at most three
// 1+2 / 2+1 compositions of isolated exact components weighed by the key's
// pair-path evidence (and the character-model lift), best first (also named
// three_char_pairs_probed / three_pair_candidates in the memo).
void collect_three_syllable_char_pairs(TkxCandidateBuildContext& ctx);
// Collects the three-syllable pairs and puts them first, in their own order,
// ahead of everything else in the list.
void ensure_three_syllable_pairs_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

// The evidence one 1+2 / 2+1 composition path draws from the key's pair-path
// evidence list: 3 x transition (at most 1560) for a strong transition, at
// least min(3 x path weight div 5 + 28, 420) for a path weight of 420 or more,
// less the learned path penalty. Exposed for its tests.
std::int32_t three_pair_evidence(TkxCandidateBuildContext& ctx, const TkxPairPathEvidenceList& evidence,
                                 const std::u16string& path);

// One composition row of the three-syllable collection.
struct TkxThreePairRow {
  std::u16string text;
  std::u16string path;  // head U+0003 tail
  std::int32_t head_syllables = 0;
  std::int32_t head_weight = 0;
  std::int32_t tail_weight = 0;
  std::int32_t evidence = 0;
  std::int32_t total = 0;
};
using TkxThreePairRows = std::vector<TkxThreePairRow>;

// The character-model lift of a collection with weak evidence: the row the
// forward character model clearly prefers, when plausible and not contradicted
// by the left context, gets evidence 1050; its path is published on the
// engine (m_short_three_char_pair_path, evidence 350).
void lift_three_pair_by_char_model(TkxCandidateBuildContext& ctx, TkxThreePairRows& rows, bool strong);

}  // namespace kx
