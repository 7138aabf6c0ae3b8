#pragma once
// Candidate list filters by kind and length. Each edits the list in place and
// keeps the relative order of what it keeps. Complete means a comment that is
// empty as stored (a blank comment is a partial here).
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// When the list is longer than n and its first n entries are all complete,
// the first partial behind them moves to index n - 1 (the last slot of the
// first n), the entries from that slot on shifting down by one.
void keep_partial_candidate_in_top_n(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t n);
// Keeps only candidates (complete and partial) whose trimmed text has at
// least n characters; nothing happens for n of 1 or less.
void drop_candidates_shorter_than(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t n);
// Removes complete one-character candidates.
void drop_single_char_complete_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Keys of 2+ syllables: removes multi-character complete candidates that are
// neither weighted nor user words, unless they are exact-length fuzzy
// candidates, or (with no weighted exact-length rival for an exact-length
// one) a 3+ syllable key's non-runtime candidate with a path of 2+ segments
// that, below 5 syllables, is plausible on a full-pinyin key.
void drop_unweighted_complete_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
