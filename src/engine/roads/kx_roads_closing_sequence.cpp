/*
 * Lays out, as one constant table, the steps that close a candidate page, and hands the table to a
 * caller that walks it. Each row pairs a name with a function on the engine state and the page
 * frame. The wrappers stage_row, sequence_row and mark_row bring a single stage, a nested list of
 * rows or a fixed word into that one form, and a row may add a condition on the key's length.
 * Nothing runs here and the table keeps no state: what one row hands to the next travels in the
 * state and the frame.
 */
#include "engine/roads/kx_roads_closing_sequence.h"

#include <iterator>

#include "engine/ranking/kx_ranking_confusable_chars.h"
#include "engine/ranking/kx_ranking_grammar_score.h"
#include "engine/ranking/kx_ranking_segment_structure.h"
#include "engine/ranking/kx_ranking_top_span_repair.h"
#include "engine/ranking/kx_ranking_visible_context.h"
#include "engine/ranking/kx_ranking_additions.h"
#include "engine/ranking/kx_ranking_choice_rules.h"
#include "engine/ranking/kx_ranking_fixed_words.h"
#include "engine/ranking/kx_ranking_full_query.h"
#include "engine/ranking/kx_ranking_grammatical_sentence.h"
#include "engine/ranking/kx_ranking_long_chunks.h"
#include "engine/ranking/kx_ranking_long_top.h"
#include "engine/ranking/kx_ranking_noted_top.h"
#include "engine/ranking/kx_ranking_numerals.h"
#include "engine/ranking/kx_ranking_prefix_partials.h"
#include "engine/ranking/kx_ranking_pruning.h"
#include "engine/ranking/kx_ranking_respelling.h"
#include "engine/ranking/kx_ranking_tail_compositions.h"
#include "engine/roads/kx_roads_display_groups.h"
#include "engine/roads/kx_roads_services.h"
#include "engine/roads/kx_roads_stage_rows.h"

namespace kx {
namespace {

using E = TkxEngineState;
using F = TkxPageFrame;

// These are named arrays because mark_row takes its text as a template argument, which a string
// literal cannot be. The mark "partial" is set midway, right after the partialprune row, while the
// other two close the table.
constexpr char16_t kPartial[] = u"partial";
constexpr char16_t kPromote[] = u"promote";
constexpr char16_t kRepair[] = u"repair";

// Here the grammatical promotion lets every sentence compete, split or not.
bool grammatical_sentence_row(E& e, F& frame) {
  // The extra argument gives this stage a row function of its own, where its neighbours go through
  // stage_row. The value returned below does not depend on whether the promotion moved anything.
  promote_grammatical_long_sentence_candidate(ranking_services_of(e), frame, false);
  return false;
}

// Row names stay distinct where a stage recurs: heavier and heavier-2 run the same function. The
// number is no count within this table, as divergent-4 stands here once. With three syllables the
// rows tailchars, numeral and yimeasure-2 are left out, so completesfirst follows restorenoted
// directly.
constexpr TkxDisplayRow kx_closing_rows[] = {
    {"apostrophedrop", stage_row<drop_apostrophe_boundary_violations>},
    {"sortpartials", stage_row<sort_partial_candidate_runs>},
    {"badsegmenttop", stage_row<replace_badly_segmented_top_candidate>},
    {"penaltydrop", stage_row<drop_penalized_non_base_candidates>},
    {"naer", stage_row<ensure_naer_compositions>},
    {"fullquerychoice", sequence_row<kx_full_query_choice_rows>},
    {"spanevidence", sequence_row<kx_span_evidence_rows>},
    {"unbackedtop", stage_row<replace_unbacked_long_top_candidate>},
    {"heavier", stage_row<promote_heavier_same_length_long_candidate>},
    {"grammatical", grammatical_sentence_row},
    {"respellingsshangwei", sequence_row<kx_respelling_and_shang_wei_rows>},
    {"partialprune", stage_row<prune_unbacked_partial_candidates>},
    {"partial", mark_row<kPartial>},
    {"multisegmentshort", stage_row<promote_stronger_multi_segment_short_candidate>},
    {"spansupported-2", stage_row<promote_span_supported_long_candidate>},
    {"heavier-2", stage_row<promote_heavier_same_length_long_candidate>},
    {"spanevidence-2", sequence_row<kx_span_evidence_rows>},
    {"grammarscore", stage_row<promote_best_grammar_scored_candidate>},
    {"respellingsshangwei-2", sequence_row<kx_respelling_and_shang_wei_rows>},
    {"confusable", stage_row<promote_confusable_char_fix_candidate>},
    {"visiblecontext", stage_row<promote_visible_context_candidate>},
    {"respellings-3", sequence_row<kx_respelling_rows>},
    {"lightdp", stage_row<promote_multi_segment_candidate_after_light_dp_unlocked>},
    {"topspanrepair", stage_row<repair_top_candidate_spans>},
    {"spanevidence-3", sequence_row<kx_span_evidence_rows>},
    {"lastsyllableopen", stage_row<add_last_syllable_open_partial>},
    {"divergent-4", stage_row<promote_long_candidate_by_divergent_evidence>},
    {"fullquerychoice-2", sequence_row<kx_full_query_choice_rows>},
    {"restorenoted", stage_row<restore_noted_multi_segment_top>},
    // Sentences of four or more syllables may still gain a closing
    // character or measure word.
    {"tailchars", sequence_row<kx_tail_char_rows>, at_least_syllables<4>},
    {"numeral", stage_row<promote_best_numeral_measure_candidate>, at_least_syllables<4>},
    {"yimeasure-2", stage_row<compose_yi_measure_tail_candidate>, at_least_syllables<4>},
    {"completesfirst", stage_row<keep_complete_candidates_before_partials>},
    {"chunked", stage_row<promote_better_chunked_long_candidate>},
    {"completesfirst-2", stage_row<keep_complete_candidates_before_partials>},
    {"spancovered", stage_row<promote_span_covered_complete_candidate>},
    {"headscore", stage_row<promote_head_score_leader>},
    {"badtails", stage_row<drop_bad_tail_and_measure_compositions>},
    {"promote", mark_row<kPromote>},
    {"repair", mark_row<kRepair>},
};

}  // namespace

// The pointer carries no length, so the count goes out through the reference. The table has static
// storage: the pointer stays valid for the whole run and the caller must not free it.
const TkxDisplayRow* closing_sequence_rows(std::size_t& count) {
  // The size is read off the array itself, so adding or removing a row needs no second edit here.
  count = std::size(kx_closing_rows);
  return kx_closing_rows;
}

}  // namespace kx
