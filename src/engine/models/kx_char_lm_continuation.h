#pragma once
// The local completion worker's continuation chooser and the completion
// tuning. The chooser scores the offered continuations of the two top
// texts with the character LM, adds continuations made of the model's five
// most likely next characters after each top text and after the best
// re-read texts, and picks the one the continuation model finds most
// probable. The tuning holds ten thresholds, read once per process from
// VIRELUNE_TAB_PARTIAL.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/models/kx_char_lm.h"
#include "engine/models/kx_gbdt_tables.h"

namespace kx {

// One offered or generated continuation of a top text.
struct TkxCharLmContinuation {
  std::u16string base_text;        // the top text without the units replaced; never empty
  std::u16string suffix_text;      // appended to base_text; never empty
  std::u16string full_base_text;   // the whole top text; empty when no re-read evidence is wanted
  std::int32_t base_rank = 0;      // which top text: 1 or 2
  std::int32_t replace_units = 0;  // trailing UTF-16 units of the top text replaced; 0 appends
  // Rank among the engine's tail candidates (lower is better); for a
  // generated continuation the rank (1..5) of its next character.
  std::int32_t tail_rank = 0;
  // The first replace_units syllables of the reading are exactly the last
  // replace_units typed syllables.
  bool exact_reread = false;
  bool lm_next = false;  // generated from the model's next characters
};

// Picks a continuation among items (offered) and the ones generated after
// prefixes (the top texts in rank order; only the first two are used, an
// empty entry is an absent one). True with chosen, chosen_index (its index
// in items, -1 for a generated one) and score (its probability in (0, 1));
// False with chosen empty, chosen_index -1 and score 0.
bool kx_char_lm_choose_continuation(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& context,
                                    const std::vector<TkxCharLmContinuation>& items,
                                    const std::vector<std::u16string>& prefixes, TkxCharLmContinuation& chosen,
                                    std::int32_t& chosen_index, double& score);

// The same with the continuation model's tables given.
bool kx_char_lm_choose_continuation(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& context,
                                    const std::vector<TkxCharLmContinuation>& items,
                                    const std::vector<std::u16string>& prefixes, const TkxGbdtTables& model,
                                    TkxCharLmContinuation& chosen, std::int32_t& chosen_index, double& score);

// The completion tuning by position 1..10 (index 0 unused; position 6 is
// read by nobody).
using TkxTabPartialTuning = std::array<double, 11>;

// The built-in values.
TkxTabPartialTuning default_tab_partial_tuning();

// The tuning that a value of VIRELUNE_TAB_PARTIAL gives: comma-separated
// numbers by position ("." as the decimal separator, blanks around them
// allowed); an empty or malformed element keeps its position's default,
// elements after the tenth and the sixth are ignored, and a seventh element
// sets position 10 too unless a tenth is given.
TkxTabPartialTuning parse_tab_partial_tuning(const std::string& value);

// Reads VIRELUNE_TAB_PARTIAL on the first call in the process only; every
// caller, concurrent first ones included, sees the parsed values.
void load_tab_partial_tuning();

// Minimum share of a partial-character proposal (partial letters not a
// whole syllable) and minimum probability of a sure next character, for a
// context of 32 units or more.
double tab_partial_min_share_long_context();
// Minimum probability of each greedy extension character after a partial or
// sure-next-character proposal.
double tab_partial_extension_threshold();
// Minimum share of a partial-character proposal whose letters form a whole
// syllable.
double tab_partial_min_share_syllable();
// As tab_partial_min_share_long_context, for a context under 32 units.
double tab_partial_min_share_short_context();
// Minimum probability of the continuation chooser's winner.
double tab_continuation_min_score();
// Minimum confidence of a completion from the host replacing the dictionary
// completion, context text of 32 units or more.
double tab_completion_min_probability_long_text();
// Minimum probability of each extension character after a generated winner.
double tab_lm_next_extension_threshold();
// The same after an offered winner.
double tab_continuation_extension_threshold();
// As tab_completion_min_probability_long_text, context under 32 units.
double tab_completion_min_probability_short_text();

}  // namespace kx
