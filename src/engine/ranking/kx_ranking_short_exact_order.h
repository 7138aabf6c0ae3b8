#pragma once
// The order of the short-query exact ranking's items and the three evidence
// sources that may lift one item after the first sort: the learned
// short-query promotion (queries typed without left context), the document
// being written, and the character model read after the left context; then,
// for a one-syllable fuzzy key, fuzzy single characters mixed in among the
// exact items.
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/ranking/kx_ranking_short_exact_state.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// The item order: recent choice, user exact, decisive pair before an exact
// word, exact, head length (partials and completions), class, no medical
// low-weight word, document lift, no-context lift, rank score, original
// index, text length, text. Not a strict weak ordering (the pair rule), so
// the items are ordered by insertion.
bool short_exact_item_before(const TkxShortExactRankItem& l, const TkxShortExactRankItem& r);
void sort_short_exact_rank_items_local(TkxShortExactRankState& s);
// The sentence tail (20) of the most specific left context.
std::u16string short_exact_left_context(const TkxRankingServices& e);
void promote_short_exact_without_context(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s);
bool promote_document_context_exact(const TkxRankingServices& e, TkxShortExactRankState& s);
bool promote_context_pair_exact(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s);
void mix_single_syllable_fuzzy_exacts_local(const TkxRankingServices& e, TkxPageFrame& frame,
                                            TkxShortExactRankState& s);

}  // namespace kx
