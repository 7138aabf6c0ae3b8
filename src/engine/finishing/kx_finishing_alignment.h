#pragma once
// The misaligned filter of the final candidate pipeline: complete candidates
// whose length differs from the syllable count, and full-length candidates
// whose segment path cannot be laid over the key's syllables word by word,
// are removed. A small table of numeral and measure-word readings stands in
// for the provider's character readings.
#include <cstdint>
#include <string>

#include "common/kx_types.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The normalised syllables start .. start+count-1 of the key, joined; empty
// for a range outside the key.
std::u16string join_normalized_syllables(TkxCandidateBuildContext& ctx, std::int32_t start, std::int32_t count);
// The character is a numeral or measure word read as the syllable (exact
// comparison; the traditional form in traditional mode).
bool is_numeral_or_measure_reading(TkxCandidateBuildContext& ctx, const std::u16string& syllable,
                                   const std::u16string& character);
bool segment_matches_syllables(TkxCandidateBuildContext& ctx, std::int32_t start, const std::u16string& segment,
                               std::int32_t count);
bool path_aligns_with_syllables(TkxCandidateBuildContext& ctx, const std::u16string& path);
// May record an inferred segment path for the candidate it accepts.
bool is_aligned_full_length_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate,
                                      const std::u16string& text);
// Sets misaligned to 0, then counts the candidates it removes.
void filter_misaligned_full_length_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                              std::int32_t& misaligned);

}  // namespace kx
