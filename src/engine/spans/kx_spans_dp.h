#pragma once
// The span DP sentence: a backward dynamic program over the syllable
// positions of a long full-pinyin key whose edges are the span solver's
// answers for 1 to 8 syllables. Long spans are favoured quadratically,
// multi-segment spans and short spans beside a long one cost, and a long
// span that swallows the first syllable of a strong following word costs
// heavily.
#include <cstdint>
#include <vector>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Full-pinyin keys over 6 syllables: backward DP over resolved spans of up to
// 8 syllables, promoted when supported.
void promote_span_dp_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

// How the windows (2 to 5 syllables) of a whole-key text agree with the span
// solver: equal windows, equal strong windows, different strong windows and
// different decisive ones. All 0 unless the text has syllable_count
// characters.
void count_window_agreement(TkxCandidateBuildContext& ctx, const std::u16string& text, std::int32_t& matches,
                            std::int32_t& mismatches, std::int32_t& strong_matches, std::int32_t& strong_mismatches);

// The same counts, for a text given as its units (one a syllable), with
// each window's own in `each` (by window_agreement_slot): the counts of a
// text that differs in a few units are then those of the windows over them
// (spliced_window_agreement).
struct TkxWindowAgreementCounts {
  std::int32_t matches = 0;
  std::int32_t mismatches = 0;
  std::int32_t strong_matches = 0;
  std::int32_t strong_mismatches = 0;
};
std::size_t window_agreement_slot(std::int32_t start, std::int32_t width);
void window_agreement_counts(TkxCandidateBuildContext& ctx, const TkxStringArray& units,
                             TkxWindowAgreementCounts& total, std::vector<TkxWindowAgreementCounts>& each);
// The counts of `units`, a text of as many units as the base whose counts
// are base_total and base_each, differing from it only in the `width`
// units at `start`.
TkxWindowAgreementCounts spliced_window_agreement(TkxCandidateBuildContext& ctx, const TkxStringArray& units,
                                                  std::int32_t start, std::int32_t width,
                                                  const TkxWindowAgreementCounts& base_total,
                                                  const std::vector<TkxWindowAgreementCounts>& base_each);

// The penalty of a span of 5 or more syllables (not ending the key) that
// keeps a strong shorter reading and whose last syllable starts a strong
// word of 3 to 8 syllables spelled differently: 36000 + 1200 x that word's
// length; 0 otherwise.
std::int32_t span_boundary_steal_penalty(TkxCandidateBuildContext& ctx, std::int32_t position, std::int32_t length,
                                         const std::u16string& text);

}  // namespace kx
