#pragma once
// The candidates the short-query exact ranking adds before it ranks: the
// collected exact texts, head word + particle compositions, head-word
// partials, prefix completion words and the texts of short pair evidence.
// Each is appended at the end of m_candidates with an empty segment path
// (a pair text gets its evidence path), so it ranks last on ties.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/ranking/kx_ranking_short_exact_state.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// The first row whose trimmed text and comment equal these (ASCII letters
// folded); -1 when none.
std::int32_t find_short_exact_candidate(const TkxCandidateList& list, const std::u16string& text,
                                        const std::u16string& comment);
// Trimmed text, a TAB, the normalised trimmed rest.
std::u16string head_partial_key(const std::u16string& text, const std::u16string& rest);
// The score of a head word (its weight v, h syllables) + particle: v + 8 below
// 80, else v + 24h + 160 (a negative v counts as 0).
std::int32_t particle_composition_score(std::int32_t weight, std::int32_t head_syllables);
// The best two-segment evidence of a pair text of the query, with its path.
std::int32_t short_pair_evidence(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s,
                                 const std::u16string& text, std::u16string& path);

void append_collected_short_exacts(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s);
void append_particle_tail_compositions(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s);
void append_head_word_partials(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s);
void append_prefix_completion_words(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s);
void append_short_pair_evidence_texts(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s);

}  // namespace kx
