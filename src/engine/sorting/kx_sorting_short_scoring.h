#pragma once
// Score and order adjustments of a built short-query list before it is
// sorted and capped. All work in place and write no debug notes.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_pass_contract.h"

namespace kx {

// The fixed function character of a normalised syllable ("shi" -> 是), empty when none.
std::u16string fixed_function_char_for_syllable(const TkxEngineConfig& mode, std::u16string_view syllable);

// Learned penalties of the provider for key: partials and base entries lose
// the penalty, other penalised complete entries (user words among them) are
// removed, and so are rows without text. A pass of the narrow contract: it
// reads the provider alone and answers whether it changed the list; without
// a provider or a key it leaves the list as it is.
bool apply_candidate_penalties(const TkxPassServices& services, const std::u16string& key, TkxCandidateList& list);
// User words that continue the confirmed text offer their remainder.
void add_confirmed_prefix_user_continuations(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Length-against-syllables bonuses and penalties, by the syllables of the
// composition typed. A pass of the narrow contract: answers whether a score
// changed.
bool shape_scores_by_length(const TkxLookupFacts& facts, const TkxPassServices& services, TkxCandidateList& list);
// Two-syllable words gain by how high their characters rank in their syllables' lists.
void adjust_two_syllable_words_by_char_rank(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Sentences that split a strong two-character word across other characters lose 920 a pair.
void demote_pairs_against_best_words(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// [excerpt declaration] quoted in docs/adding-a-pass.md
// A two-syllable word moves ahead of the first-character partial it begins
// with. A pass of the narrow contract: answers whether the word moved.
bool promote_word_over_first_char_partial(const TkxLookupFacts& facts, const TkxPassServices& services,
                                          TkxCandidateList& list);
// [excerpt end]

}  // namespace kx
