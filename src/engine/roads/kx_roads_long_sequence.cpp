/*
 * Builds the long sequence as constant data and gives it to callers as a pointer with a row count;
 * no pass runs from here. Each row pairs a name with a function. stage_row wraps one ranking pass,
 * while sequence_row wraps a whole other table so that it takes up a single row. Some rows add a
 * guard on the query's syllable count. The array order is the running order, so a pass that drops
 * or promotes candidates decides what the rows below it find, and moving a row can change the
 * result even when its own code stays the same.
 */
#include "engine/roads/kx_roads_long_sequence.h"

#include <iterator>

#include "engine/core/kx_engine_state.h"
#include "engine/ranking/kx_ranking_additions.h"
#include "engine/ranking/kx_ranking_choice_rules.h"
#include "engine/ranking/kx_ranking_confusable_chars.h"
#include "engine/ranking/kx_ranking_extensions.h"
#include "engine/ranking/kx_ranking_full_length_tops.h"
#include "engine/ranking/kx_ranking_full_query.h"
#include "engine/ranking/kx_ranking_function_char_repair.h"
#include "engine/ranking/kx_ranking_grammar_score.h"
#include "engine/ranking/kx_ranking_head_splits.h"
#include "engine/ranking/kx_ranking_long_top.h"
#include "engine/ranking/kx_ranking_noted_top.h"
#include "engine/ranking/kx_ranking_numerals.h"
#include "engine/ranking/kx_ranking_prefix_completion.h"
#include "engine/ranking/kx_ranking_prefix_partials.h"
#include "engine/ranking/kx_ranking_query_rules.h"
#include "engine/ranking/kx_ranking_respelling.h"
#include "engine/ranking/kx_ranking_segment_structure.h"
#include "engine/ranking/kx_ranking_self_composed.h"
#include "engine/ranking/kx_ranking_tail_compositions.h"
#include "engine/ranking/kx_ranking_weak_tops.h"
#include "engine/roads/kx_roads_display_groups.h"
#include "engine/roads/kx_roads_stage_rows.h"

namespace kx {
namespace {

using E = TkxEngineState;
using F = TkxPageFrame;

// Guards six rows. A three-syllable query skips bettersegmented, badsegmenttop, tailchars-2,
// tailchars-3, querychoice-5 and exactbacked-2, and still runs the unguarded rows around them. The
// bound is inclusive, so a query of exactly four syllables runs them.
constexpr auto four_or_more = at_least_syllables<4>;
// Guards directprefix-2 and unbacked45-2 alone, with an inclusive bound. The two guards overlap:
// queries of four or five syllables meet both and run the complete table, while a query of six
// skips just these two rows.
constexpr auto five_or_fewer = at_most_syllables<5>;

// Passes recur because later rows can undo or expose what an earlier run settled; longerextension,
// for example, stands in five places. A repeat may differ in its guard: badsegmenttop asks for
// four syllables, but badsegmenttop-2, the last row, runs for any length, and directprefix is open
// while directprefix-2 stops at five. Each row has a name of its own, so a trace can tell the
// repeats apart. The number in a suffix is not a count of runs: querychoice is followed by
// querychoice-4, and poorstructurelong-4 has no other row here. A new row needs an unused name.
constexpr TkxDisplayRow kx_long_sequence_rows[] = {
    {"contextchoice", stage_row<promote_context_query_choice>},
    {"directprefix", stage_row<compose_direct_prefix_completion>},
    {"directprefixlong", stage_row<compose_direct_prefix_completion_long>},
    {"tailchars", sequence_row<kx_tail_char_rows>},
    {"longerextension", stage_row<promote_longer_extension_of_top>},
    {"bettersegmented", stage_row<promote_better_segmented_complete_candidate>, four_or_more},
    {"badsegmenttop", stage_row<replace_badly_segmented_top_candidate>, four_or_more},
    {"restorenoted", stage_row<restore_noted_multi_segment_top>},
    {"querychoice", stage_row<promote_query_choice_backed_candidate>},
    {"exacttwocharhead", stage_row<promote_exact_two_char_head_candidate>},
    {"wordpluschartop", stage_row<replace_word_plus_char_three_syllable_top>},
    {"exactheadpartial3", stage_row<promote_exact_head_partial_three_syllables>},
    {"wordpluschardrop", stage_row<drop_word_plus_char_three_syllable_candidates>},
    {"tailmeasure", stage_row<promote_better_tail_measure_composition>},
    {"xiangyiyang", stage_row<prefer_xiang_before_yiyang>},
    {"functionchars", stage_row<repair_weak_spans_with_function_chars>},
    {"grammarscore", stage_row<promote_best_grammar_scored_candidate>},
    {"longerpartial", stage_row<promote_longer_partial_candidate>},
    {"danglingprefix", stage_row<promote_longest_partial_after_dangling_prefix>},
    {"partialtoptailchar", stage_row<promote_partial_top_plus_tail_char>},
    {"numeral", stage_row<promote_best_numeral_measure_candidate>},
    {"longerextension-2", stage_row<promote_longer_extension_of_top>},
    {"misaligned", stage_row<drop_misaligned_partial_candidates>},
    {"querychoicenumeral", sequence_row<kx_query_choice_numeral_rows>},
    {"unbackedfull", stage_row<drop_unbacked_full_candidates>},
    {"poorstructures", sequence_row<kx_poor_structure_rows>},
    {"userwordsspanning", stage_row<add_user_words_spanning_confirmed_text>},
    {"querychoicenumeral-2", sequence_row<kx_query_choice_numeral_rows>},
    {"selfcomposed", stage_row<drop_self_composed_three_syllable_candidates>},
    {"unbacked45", stage_row<drop_unbacked_four_five_syllable_candidates>},
    {"poorstructures-2", sequence_row<kx_poor_structure_rows>},
    {"apostrophemismatch", stage_row<drop_apostrophe_mismatched_full_candidates>},
    {"splittop", stage_row<promote_head_tail_split_complete_candidate>},
    {"fulltrim", stage_row<trim_extra_full_length_candidates>},
    {"functionchars-2", stage_row<repair_weak_spans_with_function_chars>},
    {"longerextension-3", stage_row<promote_longer_extension_of_top>},
    {"grammarscore-2", stage_row<promote_best_grammar_scored_candidate>},
    {"exactbacked", stage_row<promote_exact_backed_over_unbacked_top>},
    {"spansupported", stage_row<promote_span_supported_long_candidate>},
    {"tailchars-2", sequence_row<kx_tail_char_rows>, four_or_more},
    {"directprefix-2", stage_row<compose_direct_prefix_completion>, five_or_fewer},
    {"unbacked45-2", stage_row<drop_unbacked_four_five_syllable_candidates>, five_or_fewer},
    {"grammarscore-3", stage_row<promote_best_grammar_scored_candidate>},
    {"tailmeasure-2", stage_row<promote_better_tail_measure_composition>},
    {"tailcharrespellings", sequence_row<kx_tail_char_respelling_rows>},
    {"partialtoptailchar-2", stage_row<promote_partial_top_plus_tail_char>},
    {"weakusertop", stage_row<replace_weak_user_top_candidate>},
    {"poorstructures-3", sequence_row<kx_poor_structure_rows>},
    {"dictweighted", stage_row<promote_dict_weighted_multi_segment_long_candidate>},
    {"longerextension-4", stage_row<promote_longer_extension_of_top>},
    {"ordinaldi", stage_row<ensure_ordinal_di_compositions>},
    {"weakusertop-2", stage_row<replace_weak_user_top_candidate>},
    {"querychoice-4", stage_row<promote_query_choice_backed_candidate>},
    {"restorenoted-2", stage_row<restore_noted_multi_segment_top>},
    {"unsupportedsegmentation", stage_row<drop_unsupported_segmentation_candidates>},
    {"xiangyiyang-2", stage_row<prefer_xiang_before_yiyang>},
    {"poorstructurelong-4", stage_row<replace_poorly_structured_long_top_candidate>},
    {"functionchars-3", stage_row<repair_weak_spans_with_function_chars>},
    {"tailcharrespellings-2", sequence_row<kx_tail_char_respelling_rows>},
    {"numeral-4", stage_row<promote_best_numeral_measure_candidate>},
    {"partialtoptailchar-3", stage_row<promote_partial_top_plus_tail_char>},
    {"tailchars-3", sequence_row<kx_tail_char_rows>, four_or_more},
    {"longerextension-5", stage_row<promote_longer_extension_of_top>},
    {"querychoice-5", stage_row<promote_query_choice_backed_candidate>, four_or_more},
    {"exactbacked-2", stage_row<promote_exact_backed_over_unbacked_top>, four_or_more},
    {"unbackedfull-2", stage_row<drop_unbacked_full_candidates>},
    {"fullqueryexact", stage_row<insert_full_query_exact_candidate>},
    {"splittop-2", stage_row<promote_head_tail_split_complete_candidate>},
    {"exactorder", stage_row<normalize_display_full_query_exact_candidate_order>},
    {"fixedtop", stage_row<pin_fixed_top_candidate>},
    {"badsegmenttop-2", stage_row<replace_badly_segmented_top_candidate>},
};

}  // namespace

// Sets count before returning, so whatever it held on entry is lost and a caller must not read it
// until the call is done. The rows are not copied, and the caller owns nothing.
const TkxDisplayRow* long_sequence_rows(std::size_t& count) {
  // Taken from the array itself, so adding or removing a row needs no second edit.
  count = std::size(kx_long_sequence_rows);
  // The array has static storage, so the pointer stays valid for the whole run of the program.
  return kx_long_sequence_rows;
}

}  // namespace kx
