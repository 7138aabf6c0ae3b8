#pragma once
// The short-query exact ranking (one to six syllables): gathers dictionary
// evidence about the whole query (exact entries, a fixed particle pair, fuzzy
// entries, prefix completions, particle tails, leading words), adds the
// candidates the evidence calls for, ranks every candidate that qualifies and
// rebuilds m_candidates and their segment paths from the ranked items;
// candidates without an item leave the list. The evidence collection and the
// driver are here; the additions, the items and their order have units of
// their own.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/ranking/kx_ranking_short_exact_state.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// Answers true when it took the list over (the frame's short_exact is set by
// the caller); sets frame.predicted_prefix whenever it gets as far as the
// collection. A declined call changes nothing, except that fuzzy entries it
// already merged into the list stay.
bool apply_short_query_exact_display_ranking(const TkxRankingServices& e, TkxPageFrame& frame);

// No confirmation is pending, or a pending one allows the ranking: a fuzzy
// one-syllable key, or a two-syllable key whose first syllable has at least
// 12 complete single characters.
bool short_exact_ranking_allowed(const TkxRankingServices& e, TkxPageFrame& frame);
// The fixed particle pair of a two-syllable full-pinyin key (dema, deba,
// dele, dehao, leba, lema).
bool closed_particle_pair_candidate(const TkxRankingServices& e, TkxPageFrame& frame, TkxCandidate& out);
// The prefix completions of the query, loaded once per call.
bool load_short_prefix_completions(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s);
// A completion of this length counts as a predicted word: the syllable count
// for 1..3 syllables, 3 for four syllables.
bool is_predicted_word_length(const TkxPageFrame& frame, std::int32_t length);
bool has_full_length_prefix_word(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s);
bool has_particle_tail_word(const TkxRankingServices& e, TkxPageFrame& frame);
bool has_leading_exact_word(const TkxRankingServices& e, TkxPageFrame& frame, const TkxShortExactRankState& s);
// A user entry, the learned latest or context choice, a learned bonus, a base
// entry, or a rule entry weighing 160 or more.
bool is_trusted_short_exact_entry(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& entry,
                                  const std::u16string& text);
// In debug mode " se_<label>=<ms>" since the previous step note.
void mark_short_exact_step(const TkxRankingServices& e, TkxShortExactRankState& s, const char16_t* label);

// Appends one note to the lookup's debug notes, after a blank when they are
// not empty (debug mode only).
void append_display_debug_note(const TkxRankingServices& e, const std::u16string& note);

}  // namespace kx
