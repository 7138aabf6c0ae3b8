#include "engine/roads/kx_roads_retrieval.h"

#include <cstring>
#include <iterator>

#include "common/kx_text.h"
#include "engine/core/kx_candidate_presentation.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_state.h"
#include "engine/display/kx_display_evidence.h"
#include "engine/display/kx_display_full_query.h"
#include "engine/display/kx_display_function_char_repair.h"
#include "engine/display/kx_display_grammatical_sentence.h"
#include "engine/display/kx_display_long_chunks.h"
#include "engine/display/kx_display_long_top.h"
#include "engine/display/kx_display_pruning.h"
#include "engine/display/kx_display_respelling.h"
#include "engine/display/kx_display_route_tests.h"
#include "engine/roads/kx_roads_long_sequence.h"
#include "engine/roads/kx_roads_page_assembly.h"

namespace kx {
namespace {

using E = TkxEngineState;
using F = TkxDisplayStageContext;

// A stage as a row: it changes the list and never ends the route.
template <void (*stage)(E&, F&)>
bool stage_row(E& e, F& frame) {
  stage(e, frame);
  return false;
}

template <const char16_t* label>
bool mark_row(E& e, F& frame) {
  mark_display_stage(e, frame, label);
  return false;
}

constexpr char16_t kShort312Head[] = u"short312head";
constexpr char16_t kTrailingPrefix[] = u"trailingprefix";
constexpr char16_t kShort4PrefixRaw[] = u"short4prefixraw";
constexpr char16_t kFirst[] = u"first";
constexpr char16_t kPartial[] = u"partial";
constexpr char16_t kPromote[] = u"promote";
constexpr char16_t kRepair[] = u"repair";

bool top_is_partial(const E& e) {
  const TkxCandidateList& list = e.candidates.m_candidates;
  return !list.empty() && !trim(list.front().comment).empty();
}

// --- Route tests -------------------------------------------------------------

bool short312_head_result(E& e, F&) { return e.last_lookup.m_last_lookup_short312_head_fast; }

bool trailing_prefix_result(E& e, F& frame) { return is_trailing_prefix_query(e, frame); }

// A four-syllable prefix-partial answer with a partial top and no particle
// at the end.
bool short4_prefix_raw_result(E& e, F& frame) {
  return e.last_lookup.m_last_lookup_prefix_partial_fast && frame.syllable_count == 4 &&
         !query_ends_with_particle_syllable(frame) && top_is_partial(e);
}

// --- The main road -----------------------------------------------------------

// A query of four or more syllables, or of full pinyin, is ranked as a
// sentence; any other (an abbreviation, say) goes on with a syllable count
// of 0, so that every later rule asking for a minimum length stays out.
bool main_prelude(E& e, F& frame) {
  const bool sentence = (frame.syllable_count >= 4 || is_full_pinyin_key(e, frame.query_key)) && frame.syllable_count > 0;
  if (!sentence) frame.syllable_count = 0;
  return false;
}

// The closing sequence's grammatical promotion lets every sentence compete.
bool grammatical_sentence_row(E& e, F& frame) {
  promote_grammatical_long_sentence_candidate(e, frame, false);
  return false;
}

// The long rule sequence, its rows traced as they run.
bool long_sequence_row(E& e, F& frame) {
  std::size_t count = 0;
  const TkxDisplayRow* rows = long_sequence_rows(count);
  run_road_rows(rows, count, frame.trace, e, frame);
  return false;
}

// The rows of the short routes.
constexpr TkxDisplayRow kx_short312_head_rows[] = {
    {"penaltydrop", stage_row<drop_penalized_non_base_candidates>},
    {"mark", mark_row<kShort312Head>},
};

constexpr TkxDisplayRow kx_trailing_prefix_rows[] = {
    {"penaltydrop", stage_row<drop_penalized_non_base_candidates>},
    {"partialprune", stage_row<prune_unbacked_partial_candidates>},
    {"mark", mark_row<kTrailingPrefix>},
};

constexpr TkxDisplayRow kx_short4_prefix_raw_rows[] = {
    {"penaltydrop", stage_row<drop_penalized_non_base_candidates>},
    {"mark", mark_row<kShort4PrefixRaw>},
};

// The main road: its prelude, the long rule sequence and the closing
// sequence, in the order they run (a stage named twice runs twice).
constexpr TkxDisplayRow kx_main_rows[] = {
    {"prelude", main_prelude},
    {"first", mark_row<kFirst>},
    {"long", long_sequence_row},
    // The closing sequence.
    {"apostrophedrop", stage_row<drop_apostrophe_boundary_violations>},
    {"penaltydrop", stage_row<drop_penalized_non_base_candidates>},
    {"fullqueryexact", stage_row<insert_full_query_exact_candidate>},
    {"spansupported", stage_row<promote_span_supported_long_candidate>},
    {"divergent", stage_row<promote_long_candidate_by_divergent_evidence>},
    {"unbackedtop", stage_row<replace_unbacked_long_top_candidate>},
    {"heavier", stage_row<promote_heavier_same_length_long_candidate>},
    {"grammatical", grammatical_sentence_row},
    {"adverbialdi", stage_row<respell_de_as_adverbial_di>},
    {"attributivede", stage_row<respell_de_as_attributive_de>},
    {"yu", stage_row<respell_yu_variant>},
    {"shangwei", stage_row<respell_shang_wei_variant>},
    {"partialprune", stage_row<prune_unbacked_partial_candidates>},
    {"partial", mark_row<kPartial>},
    {"multisegmentshort", stage_row<promote_stronger_multi_segment_short_candidate>},
    {"spansupported", stage_row<promote_span_supported_long_candidate>},
    {"heavier", stage_row<promote_heavier_same_length_long_candidate>},
    {"spansupported", stage_row<promote_span_supported_long_candidate>},
    {"divergent", stage_row<promote_long_candidate_by_divergent_evidence>},
    {"adverbialdi", stage_row<respell_de_as_adverbial_di>},
    {"attributivede", stage_row<respell_de_as_attributive_de>},
    {"yu", stage_row<respell_yu_variant>},
    {"shangwei", stage_row<respell_shang_wei_variant>},
    {"adverbialdi", stage_row<respell_de_as_adverbial_di>},
    {"attributivede", stage_row<respell_de_as_attributive_de>},
    {"yu", stage_row<respell_yu_variant>},
    {"lightdp", stage_row<promote_multi_segment_candidate_after_light_dp_unlocked>},
    {"spansupported", stage_row<promote_span_supported_long_candidate>},
    {"divergent", stage_row<promote_long_candidate_by_divergent_evidence>},
    {"divergent", stage_row<promote_long_candidate_by_divergent_evidence>},
    {"fullqueryexact", stage_row<insert_full_query_exact_candidate>},
    {"completesfirst", stage_row<keep_complete_candidates_before_partials>},
    {"chunked", stage_row<promote_better_chunked_long_candidate>},
    {"completesfirst", stage_row<keep_complete_candidates_before_partials>},
    {"spancovered", stage_row<promote_span_covered_complete_candidate>},
    {"headscore", stage_row<promote_head_score_leader>},
    {"promote", mark_row<kPromote>},
    {"repair", mark_row<kRepair>},
};

constexpr TkxRetrievalRoute kx_routes[] = {
    {"short312head", short312_head_result, kx_short312_head_rows, std::size(kx_short312_head_rows)},
    {"trailingprefix", trailing_prefix_result, kx_trailing_prefix_rows, std::size(kx_trailing_prefix_rows)},
    {"short4prefixraw", short4_prefix_raw_result, kx_short4_prefix_raw_rows, std::size(kx_short4_prefix_raw_rows)},
    {"main", nullptr, kx_main_rows, std::size(kx_main_rows)},
};

// --- The exits ---------------------------------------------------------------

// Without fuzzy pinyin (or without rules) no candidate carries a fuzzy cost.
void clear_fuzzy_fields(E& e) {
  if (display_fuzzy_rules_active(e)) return;
  for (TkxCandidate& c : e.candidates.m_candidates) {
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

const char* retrieve_visible_page(E& e, F& frame) {
  frame.page.clear();
  frame.page_sources.clear();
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
    mark_display_stage(e, frame, u"longvisiblecache");
    return "longvisiblecache";
  }
  const char* ended = run_display_stages(e, frame);
  if (ended_at(ended, "empty")) {
    // Only the short-query exact ranking can fill an empty list; when it
    // does not, there is no page and no cache is written.
    if (!frame.short_exact || e.candidates.m_candidates.empty()) return "nopage";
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
    run_road_rows(route.rows, route.count, frame.trace, e, frame);
    assemble_visible_page(e, frame);
    return route.name;
  }
  return nullptr;
}

}  // namespace kx
