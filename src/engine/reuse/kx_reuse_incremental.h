#pragma once
// Reuse of the previous lookup's candidates when the key grew by one letter:
// tail reuse, partial reuse, pronoun paths, stable and directional tails.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Key = previous key + one letter ending in the syllable yi: a previous
// candidate extended by the character for yi.
bool try_incremental_single_tail_reuse(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path);
// Key = previous key + one letter: a previous head candidate plus an exact
// lookup of the last n syllables.
bool try_incremental_tail_reuse(TkxCandidateBuildContext& ctx, std::int32_t n, TkxCandidate& out,
                                std::u16string& out_path);
// Incremental compositions of 5..40 syllables whose count grew by one:
// partial reuse of the previous list.
bool try_long_tail_partial_reuse(TkxCandidateBuildContext& ctx, TkxCandidateList& out);
// Key = previous key + one letter, over 2 syllables: partials rebuilt from
// previous candidates of at least min_chars characters.
bool build_incremental_partial_reuse(TkxCandidateBuildContext& ctx, TkxCandidateList& out, bool skip_tail_check,
                                     std::int32_t min_chars);
// Key = previous key + one letter: up to 64 previous candidates of at least
// min_chars characters reused for the 3+2+1 tail.
bool try_short_321_tail_reuse(TkxCandidateBuildContext& ctx, TkxCandidateList& out, std::int32_t min_chars);
// Key = previous key + one letter with an incomplete tail: the top re-derived
// from the previous candidates.
bool try_long_incomplete_tail_reuse(TkxCandidateBuildContext& ctx, TkxCandidate& out);
// 5..8-syllable keys with an extendable tail that start with a pronoun and a
// connector.
bool try_pronoun_connector_partial_early(TkxCandidateBuildContext& ctx, TkxCandidateList& out);
// 4..6-syllable full-pinyin pronoun + connector keys with previous candidates.
bool try_pronoun_connector_tail(TkxCandidateBuildContext& ctx, TkxCandidateList& out);
// 4..6-syllable keys equal to the previous key plus one letter.
bool try_pronoun_connector_predictive(TkxCandidateBuildContext& ctx, TkxCandidateList& out);
// The extended ranked path or the safe fragment with its tail re-resolved.
bool try_stable_tail_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path);
// From the previous candidates: head plus a two-syllable direction or place
// tail word.
bool try_directional_previous_reuse(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path);
// The same from m_session_ranked_query_paths.
bool try_directional_previous_path(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path);
// Appends the best exact word of the last two syllables, direction and place
// words first.
bool extend_with_direction_tail(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate,
                                const std::u16string& path, TkxCandidate& out, std::u16string& out_path);

}  // namespace kx
