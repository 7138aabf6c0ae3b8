#pragma once
// Head-and-tail partial candidate sources: head words of a key with the
// rest of the key as comment.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Keys of 2..4 syllables: "#prefix#" entries with one character per
// syllable (last syllable incomplete), +620 each, at most 8, light-sorted.
bool build_incomplete_last_syllable_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                               TkxCandidateList& out);
// Apostrophe key of 3+ syllables: complete head words of two or more typed
// syllables as partials, at most 16.
bool build_apostrophe_head_partial_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& out);
// Four-syllable full-pinyin key: three-character candidates of the first
// three syllables with the fourth as comment.
bool build_three_plus_one_partials(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out);
// Last syllable full pinyin: up to 6 exact words of all but the last
// syllable with it as comment and +160, light-sorted.
bool build_all_but_last_syllable_partials(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                          TkxCandidateList& out);
// Keys of 3+ syllables: exact head words of min(n - 1, 6) down to 2
// syllables with the rest as comment, at most 10, no duplicates.
bool build_head_split_partials(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out);
// Full-pinyin keys of 6+ syllables: head words of 4+ syllables as partials,
// longest heads first.
bool build_long_key_head_partials(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out);
// Fuzzy pinyin on with rules: fuzzy complete words of the whole key and of
// its heads with the remaining syllables as comment.
bool build_fuzzy_head_partial_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                         TkxCandidateList& out);
// Also named get_three_syllable_pair_candidates. When key is the lookup key:
// collect_three_syllable_char_pairs (once per lookup) and a copy of its list.
bool get_three_syllable_char_pair_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                             TkxCandidateList& out);

}  // namespace kx
