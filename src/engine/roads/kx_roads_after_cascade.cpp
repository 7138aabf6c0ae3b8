// The short-evidence contract, the pair evidence it relies on, and the
// literal user words. Fast paths may end a short lookup without ever looking
// at the dictionary's pair evidence; the contract runs after every path so a
// pair the evidence supports is never missing from the list.
#include "engine/roads/kx_roads_after_cascade.h"
#include "engine/kit/kx_kit_row_runner.h"
#include "engine/roads/kx_roads_state.h"

#include <algorithm>
#include <iterator>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_short_pair_evidence_memo.h"
#include "engine/sources/kx_sources_four_syllable.h"
#include "engine/sources/kx_sources_short_pairs.h"

namespace kx {
namespace {

std::ptrdiff_t find_complete_text(const TkxCandidateList& list, const std::u16string& text) {
  const std::u16string t = trim(text);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (trim_view(list[i].comment).empty() && same_text_ascii_ci(trim_view(list[i].text), t))
      return static_cast<std::ptrdiff_t>(i);
  return -1;
}

// After the list changed order, each candidate gets back the path it had
// (by text and comment); a candidate new to the list takes its remembered path.
void realign_segment_paths(TkxEngineState& e, const TkxCandidateList& before, const TkxStringArray& before_paths) {
  TkxStringMap<std::u16string> old_paths;
  for (std::size_t i = 0; i < before.size() && i < before_paths.size(); ++i)
    old_paths.emplace(candidate_merge_key(before[i]), before_paths[i]);
  TkxStringArray paths;
  paths.reserve(e.candidates.m_candidates.size());
  for (const TkxCandidate& c : e.candidates.m_candidates) {
    auto it = old_paths.find(candidate_merge_key(c));
    paths.push_back(it != old_paths.end() ? it->second : get_candidate_segment_path(e, c, -1));
  }
  e.segment_paths.m_candidate_segment_paths = std::move(paths);
}

}  // namespace

namespace {

// A forced top that is a partial from the dictionary must not hide the
// pairs; complete candidates and user words stay forced.
bool releasable_forced_partial_top(const TkxEngineState& e) {
  const TkxVisibleCacheState& v = e.visible;
  return v.m_has_forced_visible_top_candidate &&
         same_text_ascii_ci(v.m_forced_visible_top_composition_text, e.composition.m_composition_text) &&
         same_text_ascii_ci(v.m_forced_visible_top_lookup_key, e.last_lookup.m_last_lookup_key) &&
         !trim_view(v.m_forced_visible_top_candidate.comment).empty() &&
         v.m_forced_visible_top_candidate.source != cs_user;
}

void unlock_forced_partial_top(TkxEngineState& e) {
  e.visible.m_has_forced_visible_top_candidate = false;
  e.visible.m_forced_visible_top_from_incremental_lm_prefix = false;
}

}  // namespace

namespace {

// What the closing rows leave for the rows after them: the pair evidence of
// the key, whether it was collected by this row (not before, in the lookup),
// how many of its pairs the list lacked, and whether a forced top was
// released.
struct TkxClosingFrame {
  TkxCandidateBuildContext& ctx;
  TkxRoadTrace& trace;
  TkxCandidateList evidence = {};
  bool fresh = false;
  std::int32_t missing = 0;
  bool unlocked = false;
  bool pair_paths = false;   // the store has path evidence of the key's pairs (four syllables)
  bool exact_entry = false;  // the key has an exact entry (four syllables with pair paths)
};

using TkxClosingRow = TkxRoadRow<TkxClosingFrame>;

TkxCandidateBuildContext& row_context(TkxClosingFrame& f) { return f.ctx; }
// The closing rows run after the lookup's line was written: their notes join
// the line.
std::u16string* row_notes(TkxClosingFrame& f) {
  TkxEngineState& e = road_state(f.ctx);
  return e.settings.m_config.debug_mode ? &e.last_lookup.m_last_lookup_debug_extra : nullptr;
}

// The contract's keys: full pinyin of 2 to 4 syllables without apostrophe,
// with a dictionary and a composition.
bool short_evidence_key(TkxClosingFrame& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxEngineState& e = road_state(ctx);
  const std::int32_t n = ctx.syllable_count;
  return e.dictionary.m_dictionary && !e.composition.m_composition_text.empty() && n >= 2 && n <= 4 &&
         !ctx.has_apostrophe && is_full_pinyin_key(e, ctx.lookup_key);
}

// The pairs the evidence supports: the two-syllable single pairs, the
// three-syllable character pairs, or for four syllables the two-plus-two pair
// (only when the store has path evidence and no exact entry of the key);
// then how many of them the list lacks.
bool two_syllable_key(TkxClosingFrame& f) { return f.ctx.syllable_count == 2; }
bool three_syllable_key(TkxClosingFrame& f) { return f.ctx.syllable_count == 3; }
bool four_syllable_key(TkxClosingFrame& f) { return f.ctx.syllable_count == 4; }
bool four_syllable_pair_paths(TkxClosingFrame& f) { return four_syllable_key(f) && f.pair_paths; }
bool four_syllable_pair_paths_inexact(TkxClosingFrame& f) { return four_syllable_pair_paths(f) && !f.exact_entry; }

// The key's pairs of one length collected into the lookup's memo, which
// keeps whether they had been collected before.
template <bool TkxShortPairEvidenceMemo::*collected, void (*collect)(TkxCandidateBuildContext&),
          TkxCandidateList TkxShortPairEvidenceMemo::*candidates>
bool collect_pairs_row(TkxClosingFrame& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  f.fresh = !(ctx.memos.short_pair_evidence.*collected);
  collect(ctx);
  f.evidence = ctx.memos.short_pair_evidence.*candidates;
  return false;
}
constexpr auto collect_two_syllable_pairs_row =
    collect_pairs_row<&TkxShortPairEvidenceMemo::two_syllable_pairs_collected, collect_two_syllable_single_pairs,
                      &TkxShortPairEvidenceMemo::two_syllable_pair_candidates>;
constexpr auto collect_three_syllable_pairs_row =
    collect_pairs_row<&TkxShortPairEvidenceMemo::three_syllable_pairs_collected, collect_three_syllable_char_pairs,
                      &TkxShortPairEvidenceMemo::three_syllable_pair_candidates>;
// The store's path evidence of the key's pairs (its time is the provider's).
bool pair_path_evidence_row(TkxClosingFrame& f) {
  TkxPairPathEvidenceList entries;
  f.pair_paths = road_state(f.ctx).dictionary.m_dictionary->get_exact_pair_path_evidence(f.ctx.lookup_key, entries) &&
                 !entries.empty();
  return false;
}
bool exact_entry_row(TkxClosingFrame& f) {
  TkxCandidateList exact;
  f.exact_entry = lookup_exact_full_pinyin_cached(f.ctx, f.ctx.lookup_key, exact);
  return false;
}
bool two_plus_two_pair_row(TkxClosingFrame& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  f.fresh = !ctx.memos.short_pair_evidence.two_plus_two_pair_built;
  promote_two_plus_two_pair_candidate(ctx, split_query_syllables(road_state(ctx), ctx.lookup_key, false), f.evidence);
  return false;
}
bool count_missing_evidence_row(TkxClosingFrame& f) {
  for (const TkxCandidate& c : f.evidence)
    if (find_complete_text(road_state(f.ctx).candidates.m_candidates, c.text) < 0) ++f.missing;
  return false;
}

constexpr TkxClosingRow kx_short_evidence_collect_rows[] = {
    {.name = "short-evidence-two-syllable-pairs", .run = collect_two_syllable_pairs_row, .guard = two_syllable_key},
    {.name = "short-evidence-three-syllable-pairs",
     .run = collect_three_syllable_pairs_row,
     .guard = three_syllable_key},
    {.name = "short-evidence-pair-paths",
     .run = pair_path_evidence_row,
     .guard = four_syllable_key,
     .perf_time = &TkxCandidateBuildContext::provider_ms},
    {.name = "short-evidence-exact-entry", .run = exact_entry_row, .guard = four_syllable_pair_paths},
    {.name = "short-evidence-two-plus-two", .run = two_plus_two_pair_row, .guard = four_syllable_pair_paths_inexact},
    {.name = "short-evidence-missing", .run = count_missing_evidence_row},
};

bool collect_short_evidence(TkxClosingFrame& f) {
  return run_road_rows(std::data(kx_short_evidence_collect_rows), std::size(kx_short_evidence_collect_rows), f.trace,
                       f) != nullptr;
}

bool has_short_evidence(TkxClosingFrame& f) { return !f.evidence.empty(); }
bool short_evidence_to_place(TkxClosingFrame& f) { return has_short_evidence(f) && (f.fresh || f.missing > 0); }

// The supported pairs placed in the list, each candidate keeping its path;
// the visible cache is stale then.
bool place_short_evidence(TkxClosingFrame& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxEngineState& e = road_state(ctx);
  const TkxCandidateList before = e.candidates.m_candidates;
  const TkxStringArray before_paths = e.segment_paths.m_candidate_segment_paths;
  if (ctx.syllable_count == 2)
    ensure_two_syllable_single_pairs_visible(ctx, e.candidates.m_candidates);
  else if (ctx.syllable_count == 3)
    ensure_three_syllable_pairs_visible(ctx, e.candidates.m_candidates);
  else
    e.candidates.m_candidates = merge_candidate_lists(e, f.evidence, e.candidates.m_candidates, 0);
  realign_segment_paths(e, before, before_paths);
  e.visible.m_visible_candidates_cache_valid = false;
  return false;
}

// The prefix-partial and short 3-1-2 head fast marks no longer describe the
// list.
bool clear_short_fast_marks(TkxClosingFrame& f) {
  TkxEngineState& e = road_state(f.ctx);
  e.last_lookup.m_last_lookup_prefix_partial_fast = false;
  e.last_lookup.m_last_lookup_short312_head_fast = false;
  return false;
}

bool forced_partial_top_to_release(TkxClosingFrame& f) {
  return has_short_evidence(f) && releasable_forced_partial_top(road_state(f.ctx));
}

bool release_forced_partial_top(TkxClosingFrame& f) {
  TkxEngineState& e = road_state(f.ctx);
  unlock_forced_partial_top(e);
  e.visible.m_visible_candidates_cache_valid = false;
  f.unlocked = true;
  return false;
}

// What the contract did, as the runner notes it.
std::u16string short_evidence_note(TkxClosingFrame& f) {
  return u" short-evidence-contract=[units=" + int_to_text(f.ctx.syllable_count) + u" admitted=" +
         int_to_text(static_cast<std::int64_t>(f.evidence.size())) + u" recovered=" + int_to_text(f.missing) +
         u" new=" + int_to_text(f.fresh ? 1 : 0) + u" unlock=" + int_to_text(f.unlocked ? 1 : 0) + u"]";
}

constexpr TkxClosingRow kx_short_evidence_rows[] = {
    {.name = "short-evidence", .run = collect_short_evidence, .guard = short_evidence_key},
    {.name = "short-evidence-place", .run = place_short_evidence, .guard = short_evidence_to_place},
    {.name = "short-evidence-marks", .run = clear_short_fast_marks, .guard = has_short_evidence},
    {.name = "short-evidence-unlock", .run = release_forced_partial_top, .guard = forced_partial_top_to_release},
    {.name = "short-evidence-note", .guard = has_short_evidence, .note_of = short_evidence_note},
};

bool has_literal_user_words(TkxClosingFrame& f) { return !f.ctx.literal_user_words.empty(); }

bool literal_user_words_row(TkxClosingFrame& f) {
  merge_literal_user_words(f.ctx);
  return false;
}

bool filter_penalized_row(TkxClosingFrame& f) {
  filter_penalized_candidates(road_state(f.ctx));
  return false;
}

bool ranked_top_path_row(TkxClosingFrame& f) {
  update_last_ranked_top_path(road_state(f.ctx));
  return false;
}

bool first_page_row(TkxClosingFrame& f) {
  TkxEngineState& e = road_state(f.ctx);
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
  return false;
}

bool short_evidence_rows(TkxClosingFrame& f) {
  return run_road_rows(std::data(kx_short_evidence_rows), std::size(kx_short_evidence_rows), f.trace, f) != nullptr;
}

// The steps that close every lookup, in order.
constexpr TkxClosingRow kx_closing_lookup_rows[] = {
    {.name = "short-evidence-contract", .run = short_evidence_rows},
    {.name = "literal-user-words", .run = literal_user_words_row, .guard = has_literal_user_words},
    {.name = "penalized-filter", .run = filter_penalized_row},
    {.name = "ranked-top-path", .run = ranked_top_path_row},
    {.name = "first-page", .run = first_page_row},
};

}  // namespace

TkxRoadTrace apply_short_evidence_contract(TkxCandidateBuildContext& ctx) {
  TkxRoadTrace trace;
  TkxClosingFrame frame{.ctx = ctx, .trace = trace};
  run_road_rows(std::data(kx_short_evidence_rows), std::size(kx_short_evidence_rows), trace, frame);
  return trace;
}

TkxRoadTrace close_lookup(TkxCandidateBuildContext& ctx) {
  TkxRoadTrace trace;
  TkxClosingFrame frame{.ctx = ctx, .trace = trace};
  run_road_rows(std::data(kx_closing_lookup_rows), std::size(kx_closing_lookup_rows), trace, frame);
  return trace;
}

void merge_literal_user_words(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  if (ctx.literal_user_words.empty()) return;
  e.candidates.m_candidates = merge_candidate_lists(e, ctx.literal_user_words, e.candidates.m_candidates, 0);
  const std::int32_t limit = candidate_lookup_limit(e);
  if (limit > 0 && e.candidates.m_candidates.size() > static_cast<std::size_t>(limit))
    e.candidates.m_candidates.resize(static_cast<std::size_t>(limit));
  e.last_lookup.m_last_lookup_literal_user_fast = true;
  e.segment_paths.m_candidate_segment_paths.clear();
  filter_penalized_candidates(e);
  e.visible.clear_page();
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
  e.last_lookup.m_last_candidates_incrementally_reusable = false;
  if (e.settings.m_config.debug_mode)
    e.last_lookup.m_last_lookup_debug_extra = trim(e.last_lookup.m_last_lookup_debug_extra + u" literaluser=1");
}

}  // namespace kx
