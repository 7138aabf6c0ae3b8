#include "engine/roads/kx_roads_retrieval.h"

#include <cstring>
#include <iterator>

#include "common/kx_text.h"
#include "engine/core/kx_candidate_presentation.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_additions.h"
#include "engine/ranking/kx_ranking_choice_rules.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_extensions.h"
#include "engine/ranking/kx_ranking_fast_results.h"
#include "engine/ranking/kx_ranking_fixed_words.h"
#include "engine/ranking/kx_ranking_full_query.h"
#include "engine/ranking/kx_ranking_function_char_repair.h"
#include "engine/ranking/kx_ranking_confusable_chars.h"
#include "engine/ranking/kx_ranking_full_length_tops.h"
#include "engine/ranking/kx_ranking_grammar_score.h"
#include "engine/ranking/kx_ranking_grammatical_sentence.h"
#include "engine/ranking/kx_ranking_head_splits.h"
#include "engine/ranking/kx_ranking_head_words.h"
#include "engine/ranking/kx_ranking_long_chunks.h"
#include "engine/ranking/kx_ranking_long_top.h"
#include "engine/ranking/kx_ranking_noted_top.h"
#include "engine/ranking/kx_ranking_numerals.h"
#include "engine/ranking/kx_ranking_pair_evidence.h"
#include "engine/ranking/kx_ranking_prefix_completion.h"
#include "engine/ranking/kx_ranking_prefix_partials.h"
#include "engine/ranking/kx_ranking_pruning.h"
#include "engine/ranking/kx_ranking_query_rules.h"
#include "engine/ranking/kx_ranking_respelling.h"
#include "engine/ranking/kx_ranking_query_shapes.h"
#include "engine/ranking/kx_ranking_segment_structure.h"
#include "engine/ranking/kx_ranking_self_composed.h"
#include "engine/ranking/kx_ranking_tail_compositions.h"
#include "engine/ranking/kx_ranking_top_span_repair.h"
#include "engine/ranking/kx_ranking_visible_context.h"
#include "engine/roads/kx_roads_closing_sequence.h"
#include "engine/roads/kx_roads_long_sequence.h"
#include "engine/roads/kx_roads_page_assembly.h"
#include "engine/roads/kx_roads_display_groups.h"
#include "engine/roads/kx_roads_services.h"
#include "engine/roads/kx_roads_stage_rows.h"

namespace kx {
namespace {

using E = TkxEngineState;
using F = TkxPageFrame;

constexpr char16_t kShort312Head[] = u"short312head";
constexpr char16_t kTypoShortPrefix[] = u"typoshortprefix";
constexpr char16_t kTrailingPrefix[] = u"trailingprefix";
constexpr char16_t kShortComplete[] = u"shortcomplete";
constexpr char16_t kShortPrefixRaw[] = u"shortprefixraw";
constexpr char16_t kShort4PrefixRaw[] = u"short4prefixraw";
constexpr char16_t kFixedHeadTail[] = u"fixedheadtail";
constexpr char16_t kLongFast[] = u"longfast";
constexpr char16_t kFirst[] = u"first";
constexpr char16_t kShortPrefix[] = u"shortprefix";

// The row names the driver reads when a route's rows end early.
constexpr char kRecheck[] = "recheck";
constexpr char kLongFastReady[] = "longfastready";
constexpr char kShortEndings[] = "shortendings";

bool top_is_partial(const E& e) {
  const TkxCandidateList& list = e.candidates.working_list();
  return !list.empty() && !trim_view(list.front().comment).empty();
}

// --- Route tests -------------------------------------------------------------

bool short312_head_result(E& e, F&) { return e.last_lookup.m_last_lookup_short312_head_fast; }

bool trailing_prefix_result(E& e, F& frame) { return is_trailing_prefix_query(ranking_services_of(e), frame); }

// The prefix decision is asked only of a prefix-partial answer.
bool short_prefix_raw_result(E& e, F& frame) {
  return e.last_lookup.m_last_lookup_prefix_partial_fast && decide_short_prefix_display(ranking_services_of(e), frame);
}

// A four-syllable prefix-partial answer with a partial top and no particle
// at the end.
bool short4_prefix_raw_result(E& e, F& frame) {
  return e.last_lookup.m_last_lookup_prefix_partial_fast && frame.syllable_count == 4 &&
         !query_ends_with_particle_syllable(frame) && top_is_partial(e);
}

// --- The short-complete sequence ---------------------------------------------

// The pruning may leave a top that is no longer final: the route gives up
// there (its edits stay) and the query goes on to the next route.
bool short_complete_declined(E& e, F& frame) { return !is_short_complete_fast_result(ranking_services_of(e), frame); }

constexpr TkxDisplayRow kx_short_complete_rows[] = {
    {"penaltydrop", stage_row<drop_penalized_non_base_candidates>},
    {"weakshortdrops", sequence_row<kx_weak_short_drop_rows>},
    {kRecheck, short_complete_declined},
    {"restorenoted", stage_row<restore_noted_multi_segment_top>},
    {"weakshortdrops-2", sequence_row<kx_weak_short_drop_rows>},
    {"tailstripped", stage_row<add_tail_char_stripped_partial>, at_least_syllables<4>},
    {"tailcharword", sequence_row<kx_tail_char_word_rows>, at_least_syllables<4>},
    {"numeral", stage_row<promote_best_numeral_measure_candidate>, at_least_syllables<4>},
    {"yimeasure-2", stage_row<compose_yi_measure_tail_candidate>, at_least_syllables<4>},
    {"badtails", stage_row<drop_bad_tail_and_measure_compositions>, at_least_syllables<4>},
    {"mark", mark_row<kShortComplete>},
};

// The short-complete sequence on the main road, where its test is the row's
// guard: true when it made the page, false when it gave up at the recheck.
bool short_complete_row(E& e, F& frame) {
  const char* ended = run_road_rows(kx_short_complete_rows, std::size(kx_short_complete_rows), frame.trace, e, frame);
  return !(ended && std::strcmp(ended, kRecheck) == 0);
}

// --- The fast-result routes --------------------------------------------------

constexpr TkxDisplayRow kx_short312_head_rows[] = {
    {"penaltydrop", stage_row<drop_penalized_non_base_candidates>},
    {"selfcomposed", stage_row<drop_self_composed_three_syllable_candidates>},
    {"headsplittop", sequence_row<kx_head_split_rows>},
    {"sortpartials", stage_row<sort_partial_candidate_runs>},
    {"querychoice", stage_row<promote_query_choice_backed_candidate>},
    {"mark", mark_row<kShort312Head>},
};

constexpr TkxDisplayRow kx_typo_short_prefix_rows[] = {
    {"penaltydrop", stage_row<drop_penalized_non_base_candidates>},
    {"typocompletions", stage_row<compose_typo_short_prefix_completions>},
    {"sortpartials", stage_row<sort_partial_candidate_runs>},
    {"mark", mark_row<kTypoShortPrefix>},
};

constexpr TkxDisplayRow kx_trailing_prefix_rows[] = {
    {"partialdrops", sequence_row<kx_partial_drop_rows>},
    {"wholeinput", stage_row<compose_raw_prefix_whole_input>},
    {"mark", mark_row<kTrailingPrefix>},
};

constexpr TkxDisplayRow kx_short_prefix_raw_rows[] = {
    {"backedprefixdrops", sequence_row<kx_backed_prefix_rows>},
    {"sortpartials", stage_row<sort_partial_candidate_runs>},
    {"wholeinput", stage_row<compose_raw_prefix_whole_input_below_head>},
    {"mark", mark_row<kShortPrefixRaw>},
};

constexpr TkxDisplayRow kx_short4_prefix_raw_rows[] = {
    {"prefixdrops", sequence_row<kx_prefix_drop_rows>},
    {"selfcomposed", stage_row<drop_self_composed_three_syllable_candidates>},
    {"sortpartials", stage_row<sort_partial_candidate_runs>},
    {"wholeinput", stage_row<compose_raw_prefix_whole_input>},
    {"mark", mark_row<kShort4PrefixRaw>},
};

constexpr TkxDisplayRow kx_fixed_head_tail_rows[] = {
    {"penaltydrop", stage_row<drop_penalized_non_base_candidates>},
    {"mark", mark_row<kFixedHeadTail>},
};

// --- The main road -----------------------------------------------------------

// A query of four or more syllables, or of full pinyin, is ranked as a
// sentence; any other (an abbreviation, say) goes on with a syllable count
// of 0, so that every later rule asking for a minimum length stays out. From
// here on a count above 0 means a sentence.
bool main_prelude(E& e, F& frame) {
  const bool sentence =
      (frame.syllable_count >= 4 || is_full_pinyin_key(e, frame.query_key)) && frame.syllable_count > 0;
  if (!sentence) frame.syllable_count = 0;
  return false;
}

bool sentence_query(E&, F& frame) { return frame.syllable_count > 0; }
bool not_sentence_query(E&, F& frame) { return frame.syllable_count <= 0; }

// The fast long-query sequence takes a ready top only when the lookup's own
// fast search made it, in a lookup whose marker routes are on (debug mode),
// and it is a complete full-length sentence not composed character by
// character.
bool long_fast_result(E& e, F& frame) {
  if (!e.last_lookup.m_last_lookup_fast_dp || !e.last_lookup.marker_routes_on()) return false;
  const TkxCandidateList& list = e.candidates.working_list();
  if (list.empty()) return false;
  const TkxCandidate& top = list.front();
  return trim_view(top.comment).empty() && count_text_units(e, trim(top.text)) == frame.syllable_count &&
         !is_char_composed_candidate(e, frame.query_key, top);
}

bool long_sentence_wanted(E& e, F& frame) { return !has_long_top_with_segment_path(ranking_services_of(e), frame); }

// Here the grammatical promotion takes only sentences that split by grammar.
bool grammatical_split_row(E& e, F& frame) {
  promote_grammatical_long_sentence_candidate(ranking_services_of(e), frame, true);
  return false;
}

// The compositions a sentence whose top is not ready yet may need.
constexpr TkxDisplayRow kx_composition_rows[] = {
    {"headsplittop", sequence_row<kx_head_split_rows>},
    {"tailcharword", sequence_row<kx_tail_char_word_rows>},
    {"extendhead", stage_row<extend_partial_head_with_exact_word>},
    {"bettersegmented", stage_row<promote_better_segmented_complete_candidate>},
    {"directprefix", stage_row<compose_direct_prefix_completion>},
    {"directprefixlong", stage_row<compose_direct_prefix_completion_long>},
    {"lastsyllableword", stage_row<compose_head_with_last_syllable_word>},
    {"respellweak", stage_row<respell_weak_two_char_word_as_single_chars>},
    {"bettersegmented-2", stage_row<promote_better_segmented_complete_candidate>},
    {"extendhead-2", stage_row<extend_partial_head_with_exact_word>},
    {"tailstripped", stage_row<add_tail_char_stripped_partial>},
    {"naer", stage_row<ensure_naer_compositions>},
    {"zhe", stage_row<promote_zhe_partial>},
    {"contextchoice", stage_row<promote_context_query_choice>},
    {"badtailsinitials", sequence_row<kx_bad_tail_initials_rows>},
};

// The promotions a ready top goes through before the fast sequence is asked.
constexpr TkxDisplayRow kx_long_fast_prelude_rows[] = {
    {"fulltrim", stage_row<trim_extra_full_length_candidates>},
    {"badsegmenttop", stage_row<replace_badly_segmented_top_candidate>},
    {"dictweighted", stage_row<promote_dict_weighted_multi_segment_long_candidate>},
    {"lightdpfast", stage_row<promote_multi_segment_candidate_after_light_dp>},
    {"grammarspan", sequence_row<kx_grammar_span_rows>},
    {"segmentedtop", sequence_row<kx_segmented_top_rows>},
    {"grammaticalsplit", grammatical_split_row},
    {"dictweighted-2", stage_row<promote_dict_weighted_multi_segment_long_candidate>},
    {"grammarspan-2", sequence_row<kx_grammar_span_rows>},
    {"heavier", stage_row<promote_heavier_same_length_long_candidate>},
    {"grammarscore-3", stage_row<promote_best_grammar_scored_candidate>},
    {"divergent", stage_row<promote_long_candidate_by_divergent_evidence>},
    {"initialpartials", stage_row<keep_partials_for_long_initials_query>},
};

// The fast long-query sequence: it makes the page.
constexpr TkxDisplayRow kx_long_fast_rows[] = {
    {"partialdrops", sequence_row<kx_partial_drop_rows>},
    {"spanevidence", sequence_row<kx_span_evidence_rows>},
    {"segmentedtop", sequence_row<kx_segmented_top_rows>},
    {"grammarscore", stage_row<promote_best_grammar_scored_candidate>},
    {"confusable", stage_row<promote_confusable_char_fix_candidate>},
    {"visiblecontext", stage_row<promote_visible_context_candidate>},
    {"respellings", sequence_row<kx_respelling_rows>},
    {"lightdp", stage_row<promote_multi_segment_candidate_after_light_dp_unlocked>},
    {"fullquerychoice", sequence_row<kx_full_query_choice_rows>},
    {"topspanrepair", stage_row<repair_top_candidate_spans>},
    {"spanevidence-2", sequence_row<kx_span_evidence_rows>},
    {"unbackedtop-2", stage_row<replace_unbacked_long_top_candidate>},
    {"lastsyllableopen", stage_row<add_last_syllable_open_partial>},
    {"fullquerychoice-2", sequence_row<kx_full_query_choice_rows>},
    {"restorenoted", stage_row<restore_noted_multi_segment_top>},
    {"chunked", stage_row<promote_better_chunked_long_candidate>},
    {"completesfirst", stage_row<keep_complete_candidates_before_partials>},
    {"spancovered", stage_row<promote_span_covered_complete_candidate>},
    {"segmentedtop-2", sequence_row<kx_segmented_top_rows>},
    {"headscore", stage_row<promote_head_score_leader>},
    {"mark", mark_row<kLongFast>},
};

bool long_fast_row(E& e, F& frame) {
  run_road_rows(kx_long_fast_rows, std::size(kx_long_fast_rows), frame.trace, e, frame);
  return true;
}

// A short query whose top (or an early row) is a backed prefix is shown as
// one: its sequence makes the page.
constexpr TkxDisplayRow kx_short_prefix_rows[] = {
    {"backedprefixdrops", sequence_row<kx_backed_prefix_rows>},
    {"fullquerychoice", sequence_row<kx_full_query_choice_rows>},
    {"tailchars", sequence_row<kx_tail_char_rows>, at_least_syllables<4>},
    {"partialtoptailchar", stage_row<promote_partial_top_plus_tail_char>, at_least_syllables<4>},
    {"mark", mark_row<kShortPrefix>},
};

bool short_prefix_row(E& e, F& frame) {
  run_road_rows(kx_short_prefix_rows, std::size(kx_short_prefix_rows), frame.trace, e, frame);
  return true;
}

// The long rule sequence of a sentence whose top is not ready, its rows
// traced as they run.
bool long_sequence_row(E& e, F& frame) {
  std::size_t count = 0;
  const TkxDisplayRow* rows = long_sequence_rows(count);
  run_road_rows(rows, count, frame.trace, e, frame);
  return false;
}

// The short endings of the main road and of a ready top's road: mark first,
// the short-complete sequence, the best backed prefix and the short-prefix
// sequence; either sequence may make the page, and the group then leaves the
// name of its row that did (frame.group_end) for the driver.
constexpr TkxDisplayRow kx_short_ending_rows[] = {
    {"first", mark_row<kFirst>},
    {"shortcomplete", short_complete_row, when<is_short_complete_fast_result>},
    {"backedprefix", stage_row<promote_best_backed_prefix_partial>, unless<has_strong_short_complete_candidate>},
    {"shortprefix", short_prefix_row, when<decide_short_prefix_display>},
};

bool closing_row(E& e, F& frame) {
  std::size_t count = 0;
  const TkxDisplayRow* rows = closing_sequence_rows(count);
  run_road_rows(rows, count, frame.trace, e, frame);
  return false;
}

// The main road, for a top that is not ready (and for a query that is not
// ranked as a sentence): the prelude, the short endings, the long rule sequence unless a long top already has
// a segment path, and the closing sequence.
constexpr TkxDisplayRow kx_main_rows[] = {
    {"prelude", main_prelude},
    {"prefixentries", stage_row<promote_full_length_prefix_entries>, sentence_query},
    {"headpartialsametail", stage_row<promote_exact_head_partial_same_tail>, sentence_query},
    // A top that already covers (nearly) the whole sentence ends this table:
    // the driver goes on with the rows of a ready top.
    {kLongFastReady, when<is_long_fast_top_ready>, sentence_query},
    {"composition", sequence_row<kx_composition_rows>, sentence_query},
    {"badtailsinitials", sequence_row<kx_bad_tail_initials_rows>, not_sentence_query},
    {kShortEndings, sequence_row<kx_short_ending_rows>},
    {"long", long_sequence_row, long_sentence_wanted},
    {"closing", closing_row},
};

// The rest of the main road for a ready top: its own prelude, then the fast
// long-query sequence when the lookup's fast search made the top; otherwise
// mark first, the two short endings and the closing sequence (never the long
// rule sequence).
constexpr TkxDisplayRow kx_ready_rows[] = {
    {"longfastprelude", sequence_row<kx_long_fast_prelude_rows>},
    {"longfast", long_fast_row, long_fast_result},
    {kShortEndings, sequence_row<kx_short_ending_rows>},
    {"closing", closing_row},
};

constexpr TkxRetrievalRoute kx_routes[] = {
    {"short312head", short312_head_result, kx_short312_head_rows, std::size(kx_short312_head_rows)},
    {"typoshortprefix", when<is_typo_short_prefix_result>, kx_typo_short_prefix_rows,
     std::size(kx_typo_short_prefix_rows)},
    {"trailingprefix", trailing_prefix_result, kx_trailing_prefix_rows, std::size(kx_trailing_prefix_rows)},
    {"shortcomplete", when<is_short_complete_fast_result>, kx_short_complete_rows, std::size(kx_short_complete_rows)},
    {"shortprefixraw", short_prefix_raw_result, kx_short_prefix_raw_rows, std::size(kx_short_prefix_raw_rows)},
    {"short4prefixraw", short4_prefix_raw_result, kx_short4_prefix_raw_rows, std::size(kx_short4_prefix_raw_rows)},
    {"fixedheadtail", when<is_fixed_head_tail_result>, kx_fixed_head_tail_rows, std::size(kx_fixed_head_tail_rows)},
    {"main", nullptr, kx_main_rows, std::size(kx_main_rows)},
};

// --- The exits ---------------------------------------------------------------

// Hands the page's list back to the lookup when the request leaves while it
// is still open.
class TkxPageListReturn {
 public:
  explicit TkxPageListReturn(E& e) : m_e(e) {}
  ~TkxPageListReturn() {
    // A list written while the page had it stays apart (the next request
    // then throws): never a silent merge of two writers' lists.
    if (m_e.candidates.m_page_open && m_e.candidates.m_candidates.empty() &&
        m_e.segment_paths.m_candidate_segment_paths.empty())
      write_back_page_list(m_e.candidates, m_e.segment_paths);
  }
  TkxPageListReturn(const TkxPageListReturn&) = delete;
  TkxPageListReturn& operator=(const TkxPageListReturn&) = delete;

 private:
  E& m_e;
};

// Without fuzzy pinyin (or without rules) no candidate carries a fuzzy cost.
void clear_fuzzy_fields(E& e) {
  if (display_fuzzy_rules_active(ranking_services_of(e))) return;
  for (TkxCandidate& c : e.candidates.working_list()) {
    c.fuzzy_cost = 0;
    c.fuzzy_rules = {};
  }
  e.visible.m_forced_visible_top_candidate.fuzzy_cost = 0;
  e.visible.m_forced_visible_top_candidate.fuzzy_rules = {};
}

bool ended_at(const char* ended, const char* name) { return ended && std::strcmp(ended, name) == 0; }

}  // namespace

const TkxRetrievalRoute* retrieval_routes(std::size_t& count) {
  count = std::size(kx_routes);
  return kx_routes;
}

const TkxRetrievalRoute* retrieval_sequences(std::size_t& count) {
  // The long rule sequence lives in its own unit, so the table is made at the
  // first call.
  static std::size_t long_row_count = 0;
  static const TkxDisplayRow* long_rows = long_sequence_rows(long_row_count);
  static const TkxRetrievalRoute sequences[] = {
      {"composition", nullptr, kx_composition_rows, std::size(kx_composition_rows)},
      {"ready", nullptr, kx_ready_rows, std::size(kx_ready_rows)},
      {"longfastprelude", nullptr, kx_long_fast_prelude_rows, std::size(kx_long_fast_prelude_rows)},
      {"longfast", long_fast_result, kx_long_fast_rows, std::size(kx_long_fast_rows)},
      {"shortcomplete", when<is_short_complete_fast_result>, kx_short_complete_rows, std::size(kx_short_complete_rows)},
      {"shortprefix", when<decide_short_prefix_display>, kx_short_prefix_rows, std::size(kx_short_prefix_rows)},
      {kShortEndings, nullptr, kx_short_ending_rows, std::size(kx_short_ending_rows)},
      {"long", long_sentence_wanted, long_rows, long_row_count},
  };
  count = std::size(sequences);
  return sequences;
}

const char* retrieve_visible_page(E& e, F& frame) {
  frame.page.clear();
  frame.page_sources.clear();
  // The request ranks the page's own list; the page's writeback row hands it
  // back, and a request that ends before that row (a cached page, no page, a
  // throw) hands back the list as it stands.
  open_page_list(e.candidates, e.segment_paths);
  const TkxPageListReturn returned(e);
  clear_fuzzy_fields(e);
  const std::int32_t page_size = frame.page_size;
  TkxVisibleCacheState& v = e.visible;
  // The page stored for this lookup, page and contexts is served as it is.
  if (visible_page_cache_current(e, page_size)) {
    frame.trace.push_back("visiblecache");
    frame.page = v.m_visible_candidates_cache;
    frame.page_sources = v.m_visible_candidate_source_indices_cache;
    return "visiblecache";
  }
  // A pool built for this list and these contexts holds every page.
  if (long_visible_pool_cache_matches(e, page_size)) {
    frame.trace.push_back("longvisiblecache");
    slice_candidate_page(v.m_long_visible_candidate_pool_cache, v.m_long_visible_candidate_pool_source_indices_cache,
                         e.paging.m_page_index, page_size, frame.page, frame.page_sources);
    store_visible_candidates_cache(e, frame.page, frame.page_sources, page_size);
    mark_display_stage(ranking_services_of(e), frame, u"longvisiblecache");
    return "longvisiblecache";
  }
  const char* ended = run_display_stages(e, frame);
  if (ended_at(ended, "empty")) {
    // Only the short-query exact ranking can fill an empty list; when it
    // does not, there is no page and no cache is written.
    if (!frame.short_exact || e.candidates.working_list().empty()) return "nopage";
    clamp_page_selection(e);
    assemble_visible_page(e, frame);
    return ended;
  }
  if (ended && !ended_at(ended, "shortexact")) {
    // An early route, the one-syllable route or a short-exact route.
    assemble_visible_page(e, frame);
    return ended;
  }
  // The short-query exact ranking declined the query.
  for (const TkxRetrievalRoute& route : kx_routes) {
    if (route.applies && !route.applies(e, frame)) continue;
    frame.trace.push_back(route.name);
    const char* end = run_road_rows(route.rows, route.count, frame.trace, e, frame);
    // A ready long top goes on with the rows kept for it.
    if (ended_at(end, kLongFastReady))
      end = run_road_rows(kx_ready_rows, std::size(kx_ready_rows), frame.trace, e, frame);
    // The short-complete route gave up on the list it pruned: the next
    // route takes that list.
    if (ended_at(end, kRecheck)) continue;
    assemble_visible_page(e, frame);
    // A sequence that made the page inside the main road names it; where the
    // short endings did, the group names the row of it that ended them.
    if (ended_at(end, kShortEndings)) end = frame.group_end;
    return end ? end : route.name;
  }
  return nullptr;
}

}  // namespace kx
