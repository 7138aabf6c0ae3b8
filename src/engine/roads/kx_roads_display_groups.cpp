/*
 * Defines small reusable groups of display stages, so that a sequence needing the same stages in
 * the same order can name one group instead of repeating them. Each row wraps a ranking stage, or
 * a whole other group, in the common row form, and row order is run order. Some stages belong to
 * several groups, so a sequence that uses two of these can run a stage twice. The groups hold no
 * state; the stages work on the engine and frame given to the row.
 */
#include "engine/roads/kx_roads_display_groups.h"

#include "engine/core/kx_engine_state.h"
#include "engine/ranking/kx_ranking_choice_rules.h"
#include "engine/ranking/kx_ranking_full_query.h"
#include "engine/ranking/kx_ranking_long_top.h"
#include "engine/ranking/kx_ranking_respelling.h"
#include "engine/ranking/kx_ranking_self_composed.h"
#include "engine/ranking/kx_ranking_full_length_tops.h"
#include "engine/ranking/kx_ranking_grammar_score.h"
#include "engine/ranking/kx_ranking_head_splits.h"
#include "engine/ranking/kx_ranking_numerals.h"
#include "engine/ranking/kx_ranking_pair_evidence.h"
#include "engine/ranking/kx_ranking_prefix_partials.h"
#include "engine/ranking/kx_ranking_pruning.h"
#include "engine/ranking/kx_ranking_query_rules.h"
#include "engine/ranking/kx_ranking_segment_structure.h"
#include "engine/ranking/kx_ranking_tail_compositions.h"
#include "engine/roads/kx_roads_stage_rows.h"

namespace kx {

// The length is written out here and in the tables below. A row added without raising it fails to
// compile, while a row removed without lowering it leaves a default-filled row at the end.
const TkxDisplayRow kx_respelling_rows[3] = {
    {"adverbialdi", stage_row<respell_de_as_adverbial_di>},
    {"attributivede", stage_row<respell_de_as_attributive_de>},
    {"yu", stage_row<respell_yu_variant>},
};

const TkxDisplayRow kx_span_evidence_rows[2] = {
    {"spansupported", stage_row<promote_span_supported_long_candidate>},
    {"divergent", stage_row<promote_long_candidate_by_divergent_evidence>},
};

// The exact candidate is inserted first, so it is already in the list when the choice-backed
// promotion looks through it.
const TkxDisplayRow kx_full_query_choice_rows[2] = {
    {"fullqueryexact", stage_row<insert_full_query_exact_candidate>},
    {"querychoice", stage_row<promote_query_choice_backed_candidate>},
};

const TkxDisplayRow kx_poor_structure_rows[2] = {
    {"poorstructure", stage_row<replace_poorly_structured_top_candidate>},
    {"poorstructurelong", stage_row<replace_poorly_structured_long_top_candidate>},
};

// Nesting keeps the three respellings in one place: this group stands for adverbialdi,
// attributivede, yu and then shangwei, and a change to the inner table shows up here too.
const TkxDisplayRow kx_respelling_and_shang_wei_rows[2] = {
    {"respellings", sequence_row<kx_respelling_rows>},
    {"shangwei", stage_row<respell_shang_wei_variant>},
};

// Here the respellings follow the promotion, so they work on the list with its new top.
const TkxDisplayRow kx_tail_char_respelling_rows[2] = {
    {"endstailchar", stage_row<promote_candidate_ending_with_tail_char>},
    {"respellings", sequence_row<kx_respelling_rows>},
};

const TkxDisplayRow kx_query_choice_numeral_rows[2] = {
    {"querychoice", stage_row<promote_query_choice_backed_candidate>},
    {"numeral", stage_row<promote_best_numeral_measure_candidate>},
};

const TkxDisplayRow kx_tail_char_rows[2] = {
    {"headtailchar", stage_row<compose_head_plus_tail_char_candidate>},
    {"yimeasure", stage_row<compose_yi_measure_tail_candidate>},
};

// Flattened, the order is headtailchar, yimeasure, headtailword: the compositions with a tail
// character come before the one with a tail word.
const TkxDisplayRow kx_tail_char_word_rows[2] = {
    {"tailchars", sequence_row<kx_tail_char_rows>},
    {"headtailword", stage_row<compose_head_tail_word_candidate>},
};

const TkxDisplayRow kx_bad_tail_initials_rows[2] = {
    {"badtails", stage_row<drop_bad_tail_and_measure_compositions>},
    {"initialpartials", stage_row<keep_partials_for_long_initials_query>},
};

// The same two calls, in the same order, open the predicted-prefix ending of the display sequence;
// the split partials are in the list before the split top is chosen.
const TkxDisplayRow kx_head_split_rows[2] = {
    {"headsplits", stage_row<add_head_split_partial_candidates>},
    {"splittop", stage_row<promote_head_tail_split_complete_candidate>},
};

const TkxDisplayRow kx_segmented_top_rows[2] = {
    {"bettersegmented", stage_row<promote_better_segmented_complete_candidate>},
    {"unbackedtop", stage_row<replace_unbacked_long_top_candidate>},
};

const TkxDisplayRow kx_weak_short_drop_rows[2] = {
    {"twoplustwo", stage_row<drop_weak_two_plus_two_compositions>},
    {"shortheads", stage_row<drop_weak_short_head_partials>},
};

const TkxDisplayRow kx_prefix_drop_rows[2] = {
    {"penaltydrop", stage_row<drop_penalized_non_base_candidates>},
    {"prefixpartialdrop", stage_row<drop_unbacked_prefix_partials>},
};

// Both drops run before the promotion, so a partial they remove can no longer be lifted to the
// top. The self-composed drop closes the group, after the promotion.
const TkxDisplayRow kx_backed_prefix_rows[3] = {
    {"prefixdrops", sequence_row<kx_prefix_drop_rows>},
    {"backedprefix", stage_row<promote_best_backed_prefix_partial>},
    {"selfcomposed", stage_row<drop_self_composed_three_syllable_candidates>},
};

// Prunes without the short312 check that the display sequence's partial row makes, so a sequence
// that must spare those partials needs its own test.
const TkxDisplayRow kx_partial_drop_rows[2] = {
    {"penaltydrop", stage_row<drop_penalized_non_base_candidates>},
    {"partialprune", stage_row<prune_unbacked_partial_candidates>},
};

// The span-supported promotion runs second and so has the last word on the top within this group.
const TkxDisplayRow kx_grammar_span_rows[2] = {
    {"grammarscore", stage_row<promote_best_grammar_scored_candidate>},
    {"spansupported", stage_row<promote_span_supported_long_candidate>},
};

}  // namespace kx
