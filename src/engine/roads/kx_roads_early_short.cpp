// The short composition and raw short prefix rows of the cascade.
#include "engine/roads/kx_roads_early_short.h"
#include "engine/roads/kx_roads_state.h"

#include <algorithm>
#include <iterator>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/roads/kx_roads_frame.h"
#include "engine/roads/kx_roads_cascade.h"
#include "engine/roads/kx_roads_early_steps.h"
#include "engine/kit/kx_kit_row_runner.h"
#include "engine/kit/kx_kit_short_pair_evidence_memo.h"
#include "engine/sources/kx_sources_short_pairs.h"
#include "engine/partials/kx_partials_first_syllable.h"
#include "engine/sources/kx_sources_open_tails.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/sorting/kx_sorting_prefix_rerank.h"
#include "engine/sources/kx_sources_compositions.h"
#include "engine/finishing/kx_finishing_finishers.h"
#include "engine/sources/kx_sources_four_syllable.h"
#include "engine/partials/kx_partials_head_tail.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/sources/kx_sources_particles.h"
#include "engine/reuse/kx_reuse_incremental.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/finishing/kx_finishing_list_filters.h"
#include "engine/promotions/kx_promotions_resolved_query.h"
#include "engine/finishing/kx_finishing_list_cleanup.h"
#include "engine/sources/kx_sources_short_sentences.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/spans/kx_spans_lightweight.h"

namespace kx {
namespace {

// The raw prefix rows' first list: the exact leading-prefix words of a
// full-pinyin key, else the partials of its leading syllables.
bool fill_raw_prefix_list(TkxCandidateBuildContext& ctx) {
  ctx.working_list.clear();
  // Exact words are tried for full pinyin alone; a key with bare initials goes straight to the
  // partials.
  if (key_is_full_pinyin(ctx) && lookup_exact_leading_prefix_candidates(ctx, ctx.lookup_key, ctx.working_list) &&
      !ctx.working_list.empty())
    return true;
  // Cleared again, so that entries of a lookup that did not succeed cannot mix with the partials.
  ctx.working_list.clear();
  return build_leading_syllables_partials(ctx, ctx.lookup_key, ctx.working_list) && !ctx.working_list.empty();
}

// Source into list; merged in front of m_candidates when it found entries.
template <class Source>
bool merge_source_in_front(TkxCandidateBuildContext& ctx, TkxCandidateList& list, Source&& source) {
  // The list is a scratch buffer for the source: its old content is lost even when the source
  // finds nothing, and the candidate list changes only on a find.
  list.clear();
  if (!source(list) || list.empty()) return false;
  merge_in_front(ctx, list);
  return true;
}

bool merge_trailing_particle_split(TkxCandidateBuildContext& ctx) {
  // A local list, so the split can be merged while ctx.scratch_list still holds something the
  // caller needs.
  TkxCandidateList tails;
  return merge_source_in_front(ctx, tails, [&](TkxCandidateList& out) {
    return build_trailing_particle_split_candidates(ctx, ctx.lookup_key, out);
  });
}

bool merge_incomplete_last_syllable(TkxCandidateBuildContext& ctx) {
  // Overwrites ctx.scratch_list. A row that keeps entries there has to merge them before it calls
  // this.
  const bool found = merge_source_in_front(ctx, ctx.scratch_list, [&](TkxCandidateList& out) {
    return build_incomplete_last_syllable_candidates(ctx, ctx.lookup_key, out);
  });
  // The completed words may repeat the text of entries that carry a comment; without a find
  // nothing new was merged and there is nothing to drop.
  if (found) drop_commented_duplicates(ctx, road_state(ctx).candidates.m_candidates);
  return found;
}

void merge_fixed_head_tail_in_front(TkxCandidateBuildContext& ctx) {
  if (fetch_fixed_head_tail(ctx)) merge_in_front(ctx, ctx.fixed_head_tail_list);
}

// The tail of the two-syllable raw prefix and short partial rows: the light
// sort, placement, completed prefixes and the segment-path re-ranking.
void place_and_rerank(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& list = road_state(ctx).candidates.m_candidates;
  // The full sort goes first. The four steps after it move or add single entries, and a later sort
  // would undo their placing.
  sort_candidates_lightweight(ctx, list);
  prefix_placement(ctx);
  complete_leading_prefix_candidates(ctx, list);
  reorder_around_single_char_partial(ctx, list);
  rerank_full_candidates_by_segment_path(ctx, list);
}

}  // namespace

TkxRowExit row_single_plus_word(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  ctx.head_composed_candidate = {};
  std::u16string head_path;
  // Declining here leaves the candidate list untouched; from the next line on the row has taken
  // the key and will end the lookup.
  if (!compose_single_plus_word_candidate(ctx, ctx.head_composed_candidate, head_path)) return std::nullopt;
  e.last_lookup.m_last_lookup_short312_head_fast = true;
  TkxCandidateList& list = e.candidates.m_candidates;
  // The list is replaced and not merged, so whatever it held before is gone and the composition
  // starts it.
  list = {ctx.head_composed_candidate};
  remember_candidate_segment_path(e, ctx.head_composed_candidate.text, u"", head_path,
                                  ctx.head_composed_candidate.score);
  ctx.working_list.clear();
  // The key's own exact entries are an addition here; the row goes on without them, unlike
  // row_word_plus_single.
  if (lookup_exact_candidates_cached(ctx, ctx.lookup_key, ctx.working_list))
    merge_into_candidates(ctx, ctx.working_list);
  prefix_merge(ctx);
  // Remembered because the choice of the top further down lets another candidate stand only when
  // the character pairs were found.
  const bool fixed = fetch_fixed_head_tail(ctx);
  if (fixed) merge_in_front(ctx, ctx.fixed_head_tail_list);
  sort_candidates_lightweight(ctx, list);
  // The split is merged in front whatever its weight, so the list is sorted a second time, and
  // only when something was added.
  if (merge_trailing_particle_split(ctx)) sort_candidates_lightweight(ctx, list);
  add_leading_char_partials_limited(ctx, list, 0);
  complete_leading_prefix_candidates(ctx, list);
  // A complete full-length top that the character pairs put there stands;
  // every other top gives way to the composition.
  if (fixed && !list.empty() && !has_comment(list.front()) && is_full_length_complete(ctx, list.front()))
    ctx.head_composed_candidate = list.front();
  else
    overwrite_first(ctx, ctx.head_composed_candidate);
  // Comes after the top is settled, so making the pairs visible works on the final first place.
  ensure_three_syllable_pairs_visible(ctx, list);
  // Tests the candidate that ended up on top, which may be the one taken over from the list and
  // not the composition built above.
  if (ctx.head_composed_candidate.display_kind == cdk_lm_compound) {
    const std::u16string key = normalize_lookup_key(ctx.lookup_key);
    TkxShortQueryMemos& caches = e.short_query;
    // The memo holds the texts of one key at a time. A different key empties it first, so texts of
    // the last key cannot be read as belonging to this one; a change of letter case alone keeps
    // it.
    if (!same_text_ascii_ci(caches.m_short_three_exact_pair_query, key)) {
      caches.m_short_three_exact_pair_query = key;
      caches.m_short_three_exact_pair_texts.clear();
    }
    const std::u16string text = trim(ctx.head_composed_candidate.text);
    // The row can run again for the same key, so a text already in the memo is not added twice.
    bool recorded = false;
    for (const std::u16string& t : caches.m_short_three_exact_pair_texts)
      if (same_text_ascii_ci(t, text)) recorded = true;
    if (!recorded) caches.m_short_three_exact_pair_texts.push_back(text);
  }
  return six_flag_summary(ctx, u"short312head=1");
}

TkxRowExit row_word_plus_single(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  ctx.working_list.clear();
  // A condition here and not an extra: when the exact lookup of the whole key fails, nothing is
  // composed.
  if (!lookup_exact_candidates_cached(ctx, ctx.lookup_key, ctx.working_list)) return std::nullopt;
  ctx.composed_candidate = {};
  std::u16string composed_path;
  if (!compose_word_plus_single_candidate(ctx, ctx.composed_candidate, composed_path)) return std::nullopt;
  TkxCandidateList& list = e.candidates.m_candidates;
  list = {ctx.composed_candidate};
  remember_candidate_segment_path(e, ctx.composed_candidate.text, u"", composed_path, ctx.composed_candidate.score);
  // The exact entries are merged after the composition was put in, and there is no sort in this
  // row, so the order comes from the merges and the partial steps.
  merge_into_candidates(ctx, ctx.working_list);
  prefix_merge(ctx);
  add_leading_char_partials_limited(ctx, list, 0);
  complete_leading_prefix_candidates(ctx, list);
  // The merges and partials above may have moved another entry to the front, so the composition is
  // set there again as the last step.
  overwrite_first(ctx, ctx.composed_candidate);
  return six_flag_summary(ctx, u"short321fast=1");
}

TkxRowExit row_five_syllable_exact_split(TkxCandidateBuildContext& ctx) {
  ctx.dictionary_chain_candidate = {};
  ctx.dictionary_chain_path.clear();
  // Stays without text when there is no second exact reading, which is how the push below tells
  // whether to add it.
  TkxCandidate second_exact;
  if (!compose_five_syllable_exact_candidate(ctx, ctx.dictionary_chain_candidate, ctx.dictionary_chain_path,
                                             second_exact))
    return std::nullopt;
  TkxCandidateList& list = ctx.candidate_list();
  list = {ctx.dictionary_chain_candidate};
  if (!second_exact.text.empty()) list.push_back(second_exact);
  prefix_merge(ctx);
  add_leading_char_partials_limited(ctx, list, 0);
  // Repeated at the end because the prefix merge and the partials ran after the list was started
  // with it.
  put_first(ctx, ctx.dictionary_chain_candidate);
  return six_flag_summary(ctx, u"strongexact5=1");
}

namespace {

// The exact pieces' composition with a reused tail, once composed: the
// composition first with the key's exact entries, the tail reused from the
// previous keystroke's list (else the prefix merge), the leading partials
// without a reuse, and the composition kept first. Its notes are the rows'.
struct TkxPiecesFrame {
  TkxCandidateBuildContext& ctx;
  // Filled by the compose call before the rows run; the first list row stores it together with the
  // composition's score.
  std::u16string composed_path;
  // Filled by the reuse row and read by the merge row, which is why the two must stay in this
  // order.
  TkxCandidateList reused = {};
};
using C = TkxPiecesFrame;
using TkxPiecesRow = TkxRoadRow<C>;

TkxCandidateBuildContext& row_context(C& f) { return f.ctx; }

bool composed_first_row(C& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxEngineState& e = road_state(ctx);
  // Starts the list afresh with the composition; the exact entries of the key are then merged
  // behind this start.
  e.candidates.m_candidates = {ctx.composed_candidate};
  remember_candidate_segment_path(e, ctx.composed_candidate.text, u"", f.composed_path, ctx.composed_candidate.score);
  ctx.working_list.clear();
  if (lookup_exact_candidates_cached(ctx, ctx.lookup_key, ctx.working_list))
    merge_into_candidates(ctx, ctx.working_list);
  return false;
}
bool reused_tail_row(C& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // Reset before the early return, because the note, the merge row and the guard of the partials
  // all read it and would otherwise see the value of an earlier step.
  ctx.partial_reuse_merged = false;
  if (!is_incremental_composition_step(ctx)) return false;
  // The short tail reuse is asked first and the general partial reuse only when it finds nothing.
  // The list is cleared in between, so a failed first try leaves no entries.
  ctx.partial_reuse_merged = try_short_321_tail_reuse(ctx, f.reused, 1);
  if (!ctx.partial_reuse_merged) {
    f.reused.clear();
    ctx.partial_reuse_merged = build_incremental_partial_reuse(ctx, f.reused, true, 1);
  }
  return false;
}
std::u16string reused_tail_note(C& f) {
  // Shows whether a tail was reused, the key it came from and how many candidates that key had.
  // The size is cast because int_to_text is given a signed 64-bit value here.
  const TkxCandidateBuildContext& ctx = f.ctx;
  return u" [s321reuse=" + std::u16string(ctx.partial_reuse_merged ? u"1" : u"0") + u" prev=" +
         ctx.previous_lookup_key + u" n=" + int_to_text(static_cast<std::int64_t>(ctx.previous_candidates.size())) +
         u"]";
}
bool reused_tail_merge_row(C& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // The two branches exclude each other: a reused tail already brings the partials of the last
  // keystroke, so the prefix merge runs only without it. The engine flag records that this list
  // was built by reuse.
  if (ctx.partial_reuse_merged) {
    merge_into_candidates(ctx, f.reused);
    road_state(ctx).last_lookup.m_last_lookup_incremental_partial_reuse = true;
  } else {
    prefix_merge(ctx);
  }
  return false;
}
// Has a meaning only after the reuse row has set the flag, so the row it guards comes after that
// one.
bool without_reused_tail(C& f) { return !f.ctx.partial_reuse_merged; }
bool leading_partials_row(C& f) {
  TkxCandidateList& list = f.ctx.candidate_list();
  add_leading_char_partials_limited(f.ctx, list, 0);
  complete_leading_prefix_candidates(f.ctx, list);
  return false;
}
TkxRowExit composed_top_exit(C& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // Put back on top in the exit, after all the merging, so the finisher receives the list with the
  // composition first.
  overwrite_first(ctx, ctx.composed_candidate);
  road_state(ctx).last_lookup.note_route_marker(TkxRouteMarker::short321_tail);
  // Answers a summary without a condition, so once the pieces were composed this sequence ends the
  // lookup.
  return six_flag_summary(ctx, u"short321tailfast=1");
}
void finish_composed_top(C& f, const std::u16string& summary) { finish_preserved_composed(f.ctx, summary); }

constexpr std::u16string_view kComposedNote = u" [s321post]";
constexpr std::u16string_view kHeadNote = u" [s321head]";
constexpr std::u16string_view kSingleNote = u" [s321single]";

// The first row carries a note and no step; it marks in the trace that the composition was found.
// The top row stands last because it relies on the merges and partials being finished.
constexpr TkxPiecesRow kx_pieces_rows[] = {
    {.name = "s321-composed", .note = kComposedNote},
    {.name = "s321-head", .run = composed_first_row, .note = kHeadNote},
    {.name = "s321-reuse", .run = reused_tail_row, .note_of = reused_tail_note},
    {.name = "s321-reuse-merge", .run = reused_tail_merge_row, .note = kSingleNote},
    {.name = "s321-single", .run = leading_partials_row, .guard = without_reused_tail},
    {.name = "s321-top", .exit = composed_top_exit, .finish = finish_composed_top},
};

}  // namespace

bool row_exact_pieces_reused_tail(TkxCandidateBuildContext& ctx) {
  // Tested before composed_candidate is reset, so a key with such an entry of its own leaves the
  // context as it was.
  if (has_full_key_exact_entry(ctx, 512)) return false;
  ctx.composed_candidate = {};
  // The path starts empty and is written by the compose call on the next line, so the frame has to
  // exist before it.
  TkxPiecesFrame frame{ctx, {}};
  if (!compose_exact_piece_candidate(ctx, ctx.composed_candidate, frame.composed_path)) return false;
  TkxRoadTrace rows;
  return run_road_rows(kx_pieces_rows, std::size(kx_pieces_rows), rows, frame) != nullptr;
}

TkxRowExit row_three_syllable_particle_tail(TkxCandidateBuildContext& ctx) {
  if (!has_provider(ctx) || !ctx.multi_syllable || ctx.syllable_count != 3 || !plain_shape(ctx)) return std::nullopt;
  ctx.scratch_list.clear();
  // The leading words are kept in scratch_list because they are needed twice: as the heads the
  // particles are attached to, and as entries of their own behind the results.
  if (!lookup_exact_leading_prefix_candidates(ctx, ctx.lookup_key, ctx.scratch_list) || ctx.scratch_list.empty())
    return std::nullopt;
  TkxCandidateList tails;
  if (!attach_trailing_particle_candidates(ctx, ctx.lookup_key, ctx.scratch_list, tails) || tails.empty())
    return std::nullopt;
  // Words with the particle lead and the bare leading words follow. The candidate list is written
  // only here, so both early returns leave it alone.
  ctx.candidate_list() = tails;
  merge_into_candidates(ctx, ctx.scratch_list);
  return six_flag_summary(ctx, u"shortparticletailfast=1");
}

TkxRowExit row_four_syllable_particle_word(TkxCandidateBuildContext& ctx) {
  if (!has_provider(ctx) || !ctx.multi_syllable || ctx.syllable_count != 4 || !plain_shape(ctx) ||
      !ctx.particle_last_syllable)
    return std::nullopt;
  // The list will hold nothing but the splits: unlike the three-syllable row, this one merges no
  // leading words behind them.
  TkxCandidateList tails;
  if (!build_trailing_particle_split_candidates(ctx, ctx.lookup_key, tails) || tails.empty()) return std::nullopt;
  ctx.candidate_list() = tails;
  return six_flag_summary(ctx, u"short4particledictfast=1");
}

// --- The three-syllable raw prefix row, a sequence of its own -------------------
namespace {

// What the rows of the three-syllable raw prefix share: the lookup, the list
// and what a row found for the rows after it.
struct TkxRawPrefixFrame {
  TkxCandidateBuildContext& ctx;
  // Refers to the engine's own candidate list, so the merges made through the context and the
  // passes that take the list work on the same entries.
  TkxCandidateList& list;
  // While this is false the guards of all the later rows fail, and the sequence ends without an
  // exit.
  bool filled = false;  // the raw prefix list was found and taken (set by a row)
  // Shared by two rows. Each writes it in its step just before its own exit reads it, so the value
  // of the first cannot end the lookup in the second.
  bool answer = false;  // what a row's pass answered, for its exit
};
using R = TkxRawPrefixFrame;
using TkxRawPrefixRow = TkxRoadRow<R>;

bool raw_list_filled(R& f) { return f.filled; }

void finish_raw_particle(R& f, const std::u16string& marker) {
  // The exits of this table answer a bare marker, and the summary is built here, when the finisher
  // runs. The exits of the other tables in this source answer the whole summary line.
  particle_finish(f.ctx, six_flag_summary(f.ctx, marker), false);
}

// The steps, guards, exits and finishers of the raw prefix's rows.
bool raw_list_fill_row(R& f) {
  // No list means filled stays false, and the row after the sequence gets the key with the
  // candidate list untouched.
  if (!fill_raw_prefix_list(f.ctx)) return false;
  f.filled = true;
  f.list = f.ctx.working_list;
  return false;
}
bool raw_erhua_row(R& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxCandidate erhua;
  // The word goes in front, and the flag and the text are recorded with it, so later steps can
  // tell that the top came from a pattern and which text it was.
  if (build_erhua_candidate(ctx, erhua)) {
    TkxCandidateList erhua_list = {erhua};
    merge_in_front(ctx, erhua_list);
    ctx.runtime_pattern_found = true;
    ctx.long_search().m_runtime_common_pattern_text = erhua.text;
  }
  return false;
}
bool raw_apostrophe_heads_row(R& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxCandidateList apostrophe_heads;
  merge_source_in_front(ctx, apostrophe_heads,
                        [&](TkxCandidateList& out) { return build_apostrophe_head_partial_candidates(ctx, out); });
  return false;
}
bool raw_trailing_particles_row(R& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxCandidateList tails;
  // The tails are built from the list into a list of their own and merged afterwards, because the
  // list is being read while they are built.
  f.answer = attach_trailing_particle_candidates(ctx, ctx.lookup_key, f.list, tails) && !tails.empty();
  if (f.answer) merge_in_front(ctx, tails);
  return false;
}
TkxRowExit raw_list_exit(R& f) { return exit_when(f.answer, u"rawshortparticletailfast=1"); }
bool raw_leading_prefix_partials_row(R& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  ctx.scratch_list.clear();
  // Merged into the list and not in front of it: these partials fill up behind the words the
  // earlier rows placed.
  if (build_leading_prefix_partial_candidates(ctx, ctx.lookup_key, ctx.scratch_list) && !ctx.scratch_list.empty())
    merge_into_candidates(ctx, ctx.scratch_list);
  return false;
}
bool raw_fixed_head_tail_row(R& f) {
  merge_fixed_head_tail_in_front(f.ctx);
  return false;
}
bool raw_particle_split_row(R& f) {
  // A split found here ends the lookup, so the sorting and placing rows below run only for keys
  // without one.
  f.answer = merge_trailing_particle_split(f.ctx);
  return false;
}
TkxRowExit raw_particle_split_exit(R& f) { return exit_when(f.answer, u"rawshortparticledictfast=1"); }
// Turns a pass that takes the context and the list into a row step at compile time, so the table
// can name the pass directly and needs no function written for each.
template <auto pass>
bool raw_list_pass_row(R& f) {
  pass(f.ctx, f.list);
  return false;
}
TkxRowExit raw_prefix_exit(R& f) {
  // Noted in the exit and not in a step, so the marker is set only for a lookup that ends here.
  road_state(f.ctx).last_lookup.note_route_marker(TkxRouteMarker::short_prefix_raw);
  return exit_when(true, u"shortprefixraw=1");
}
void raw_prefix_finish(R& f, const std::u16string& marker) {
  try_prefix_partial_fast_path(f.ctx, six_flag_summary(f.ctx, marker), false, false, true);
}

// Apart from the first, all rows wait for the filled list, and the last exit has no condition. A
// key with a raw list therefore ends its lookup in this sequence, at the attached particle, at the
// particle split or at the placed list.
constexpr TkxRawPrefixRow kx_raw_prefix_rows[] = {
    // The raw list with the erhua word and the apostrophe heads in front; a
    // trailing particle attached to it ends the lookup.
    {.name = "raw-list-fill", .run = raw_list_fill_row},
    {.name = "raw-erhua", .run = raw_erhua_row, .guard = raw_list_filled},
    {.name = "raw-apostrophe-heads", .run = raw_apostrophe_heads_row, .guard = raw_list_filled},
    {.name = "raw-list",
     .run = raw_trailing_particles_row,
     .guard = raw_list_filled,
     .exit = raw_list_exit,
     .finish = finish_raw_particle},
    // The leading prefix partials and the character pairs; a trailing
    // particle split of the key ends the lookup.
    {.name = "raw-leading-prefix-partials", .run = raw_leading_prefix_partials_row, .guard = raw_list_filled},
    {.name = "raw-fixed-head-tail", .run = raw_fixed_head_tail_row, .guard = raw_list_filled},
    {.name = "raw-particle-split",
     .run = raw_particle_split_row,
     .guard = raw_list_filled,
     .exit = raw_particle_split_exit,
     .finish = finish_raw_particle},
    // The placed raw prefix list.
    {.name = "raw-prefix-sort", .run = raw_list_pass_row<sort_candidates_lightweight>, .guard = raw_list_filled},
    {.name = "raw-prefix-window", .run = raw_list_pass_row<tidy_partial_window>, .guard = raw_list_filled},
    {.name = "raw-prefix-first-syllable-char",
     .run = raw_list_pass_row<place_first_syllable_char_partial>,
     .guard = raw_list_filled},
    {.name = "raw-prefix-leading-prefixes",
     .run = raw_list_pass_row<complete_leading_prefix_candidates>,
     .guard = raw_list_filled},
    {.name = "raw-prefix",
     .run = raw_list_pass_row<rerank_full_candidates_by_segment_path>,
     .guard = raw_list_filled,
     .exit = raw_prefix_exit,
     .finish = raw_prefix_finish},
};
// A row without its own finisher would pass on the bare marker, since the summary around it is
// built in the finishers; the check stops that at compile time.
static_assert(std::ranges::none_of(kx_raw_prefix_rows, [](const TkxRawPrefixRow& r) { return r.exit && !r.finish; }),
              "every exit row of the raw prefix names its finisher");

}  // namespace

bool row_three_syllable_raw_prefix(TkxCandidateBuildContext& ctx) {
  // A key with a full-length exact or user entry does not need raw prefixes and is left to other
  // rows.
  if (!has_provider(ctx) || !ctx.multi_syllable || ctx.syllable_count != 3 || !plain_shape(ctx) ||
      has_full_key_exact_or_user_entry(ctx, 1))
    return false;
  TkxRawPrefixFrame frame{ctx, road_state(ctx).candidates.m_candidates};
  TkxRoadTrace rows;
  return run_road_rows(kx_raw_prefix_rows, std::size(kx_raw_prefix_rows), rows, frame) != nullptr;
}

namespace {

// The rows of the four-syllable raw prefix share the lookup, the list and
// what the rows found: a strong exact entry of the first syllable, the
// trailing particle split and the prefix list.
struct TkxFourRawPrefixFrame {
  TkxCandidateBuildContext& ctx;
  TkxCandidateList& list;
  bool strong_exact = false;    // the first syllable has a strong exact or user entry
  bool particle_split = false;  // the key splits before a trailing particle
  // Decides twice: the partials are tried while it is false, and the placing rows run once it is
  // true.
  bool prefix_found = false;    // the working list holds the prefix list
};
using P = TkxFourRawPrefixFrame;
using TkxFourRawPrefixRow = TkxRoadRow<P>;

// The lookup of the four-syllable raw prefix's rows, for their stage times.
TkxCandidateBuildContext& row_context(P& f) { return f.ctx; }

bool strong_exact_row(P& f) {
  // When this is true the guards of all the rows below fail, so the sequence passes without
  // touching the candidate list.
  f.strong_exact = has_full_key_exact_or_user_entry(f.ctx, 1);
  return false;
}
bool no_strong_exact(P& f) { return !f.strong_exact; }
bool particle_split_row(P& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // Cleared here for the row that follows, since exact_prefix_row adds to the list without
  // clearing it itself.
  ctx.working_list.clear();
  std::u16string particle_key, particle_char, head_key;
  // Only the answer counts; the three texts the split hands back are not used by the later rows.
  f.particle_split = ctx.particle_last_syllable &&
                     split_trailing_particle(road_state(ctx), ctx.lookup_key, particle_key, particle_char, head_key);
  return false;
}
bool split_before_particle(P& f) { return !f.strong_exact && f.particle_split; }
bool exact_prefix_row(P& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // Runs for keys that split before a particle. For other keys prefix_found stays false and the
  // partials are the first source tried.
  f.prefix_found =
      lookup_exact_leading_prefix_candidates(ctx, ctx.lookup_key, ctx.working_list) && !ctx.working_list.empty();
  return false;
}
bool no_prefix_yet(P& f) { return !f.strong_exact && !f.prefix_found; }
bool raw_prefix_row(P& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // The exact lookup may have been tried before and found nothing, so the list is emptied again
  // before the partials go in.
  ctx.working_list.clear();
  f.prefix_found = build_leading_syllables_partials(ctx, ctx.lookup_key, ctx.working_list) && !ctx.working_list.empty();
  return false;
}
bool prefix_list_found(P& f) { return !f.strong_exact && f.prefix_found; }
bool take_prefix_list_row(P& f) {
  // The candidate list is first written here, so a key for which neither source found anything
  // leaves it alone.
  f.list = f.ctx.working_list;
  return false;
}
// Under fuzzy pinyin the prefix list holds no sentence of the whole key
// (its words are looked up as typed): the strongest light sentences of the
// whole key whose pieces the fuzzy rules read go in front.
constexpr std::size_t kFuzzySentencesKept = 3;
// Tests the found list first, so the sentences are built only when there is a list to put them in
// front of.
bool fuzzy_prefix_list(P& f) { return prefix_list_found(f) && fuzzy_rules_active(f.ctx); }
bool fuzzy_sentences_row(P& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxCandidateList built, kept;
  if (!build_lightweight_sentence_candidates(ctx, ctx.lookup_key, built)) return false;
  // Keeps complete sentences of exactly four characters whose fuzzy cost is above zero; a cost of
  // zero means the typed reading already fits. The first three in the builder's order are taken,
  // so with five that qualify the fourth and fifth are dropped.
  for (const TkxCandidate& c : built)
    if (c.is_complete() && c.fuzzy_cost > 0 && count_text_units(road_state(ctx), trim(c.text)) == ctx.syllable_count &&
        kept.size() < kFuzzySentencesKept)
      kept.push_back(c);
  // Collected first and merged once, so the kept sentences keep the order among themselves.
  if (!kept.empty()) merge_in_front(ctx, kept);
  return false;
}
bool apostrophe_heads_row(P& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxCandidateList apostrophe_heads;
  merge_source_in_front(ctx, apostrophe_heads,
                        [&](TkxCandidateList& out) { return build_apostrophe_head_partial_candidates(ctx, out); });
  return false;
}
bool incomplete_last_row(P& f) {
  // Uses scratch_list, which the next but one row uses again; neither leaves anything there that
  // the other needs.
  merge_incomplete_last_syllable(f.ctx);
  return false;
}
bool fixed_head_tail_row(P& f) {
  merge_fixed_head_tail_in_front(f.ctx);
  return false;
}
// The particle split and the 3+1 partials in front.
bool particle_partials_row(P& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // Both go in front, the split first and the partials second, so the partials stand ahead of the
  // split until the sort in the next row.
  merge_trailing_particle_split(ctx);
  merge_source_in_front(ctx, ctx.scratch_list,
                        [&](TkxCandidateList& out) { return build_three_plus_one_partials(ctx, ctx.lookup_key, out); });
  return false;
}
// The light sort and the partial window.
bool visible_order_row(P& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // The window, the first-syllable character and the completed prefixes are placed in the sorted
  // order, so this sort must not move below them.
  sort_candidates_lightweight(ctx, f.list);
  tidy_partial_window(ctx, f.list);
  place_first_syllable_char_partial(ctx, f.list);
  complete_leading_prefix_candidates(ctx, f.list);
  return false;
}
// The particle tail, the split and partial filters and the segment-path
// rerank.
bool post_filters_row(P& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // The particle tail is secured before the filters drop split and partial entries, and the rerank
  // comes last so that it orders just the entries that are left.
  ensure_sentence_particle_tail_visible(ctx, f.list);
  filter_four_syllable_split_candidates(ctx, f.list);
  drop_unsupported_four_syllable_partials(ctx, f.list);
  rerank_full_candidates_by_segment_path(ctx, f.list);
  return false;
}
TkxRowExit four_raw_prefix_exit(P& f) {
  road_state(f.ctx).last_lookup.note_route_marker(TkxRouteMarker::short4_prefix_raw);
  // Has no condition, so a found prefix list ends the lookup here; a key without one never reaches
  // this exit because of the row's guard.
  return six_flag_summary(f.ctx, u"short4prefixraw=1");
}
void finish_four_raw_prefix(P& f, const std::u16string& summary) { finish_prefix_partial_placed(f.ctx, summary); }

// The four-syllable raw prefix in order: the strong-entry test, the prefix
// list (the exact prefixes of a key split before a trailing particle, else
// the leading syllables' partials), then the list placed stage by stage,
// which ends the lookup.
constexpr TkxFourRawPrefixRow kx_four_raw_prefix_rows[] = {
    {.name = "s4-strong", .run = strong_exact_row, .stage = u"s4strong", .stage_from = TkxStageTick::row_kept},
    {.name = "s4-particle-split", .run = particle_split_row, .guard = no_strong_exact},
    {.name = "s4-exact-prefix",
     .run = exact_prefix_row,
     .guard = split_before_particle,
     .stage = u"s4exactprefix",
     .stage_from = TkxStageTick::row_kept},
    {.name = "s4-raw-prefix",
     .run = raw_prefix_row,
     .guard = no_prefix_yet,
     .stage = u"s4rawprefix",
     .stage_from = TkxStageTick::row_kept},
    {.name = "s4-list", .run = take_prefix_list_row, .guard = prefix_list_found},
    {.name = "s4-fuzzy-sentences",
     .run = fuzzy_sentences_row,
     .guard = fuzzy_prefix_list,
     .stage = u"s4fuzzy",
     .stage_from = TkxStageTick::row_kept},
    {.name = "s4-apostrophe-heads",
     .run = apostrophe_heads_row,
     .guard = prefix_list_found,
     .stage = u"s4apost",
     .stage_from = TkxStageTick::row_kept},
    {.name = "s4-incomplete-last",
     .run = incomplete_last_row,
     .guard = prefix_list_found,
     .stage = u"s4pred",
     .stage_from = TkxStageTick::row_kept},
    {.name = "s4-fixed-head-tail",
     .run = fixed_head_tail_row,
     .guard = prefix_list_found,
     .stage = u"s4fixed",
     .stage_from = TkxStageTick::row_kept},
    {.name = "s4-particle-partials",
     .run = particle_partials_row,
     .guard = prefix_list_found,
     .stage = u"s4part",
     .stage_from = TkxStageTick::row_kept},
    {.name = "s4-visible",
     .run = visible_order_row,
     .guard = prefix_list_found,
     .stage = u"s4visible",
     .stage_from = TkxStageTick::row_kept},
    {.name = "s4-post",
     .run = post_filters_row,
     .guard = prefix_list_found,
     .exit = four_raw_prefix_exit,
     .finish = finish_four_raw_prefix,
     .stage = u"s4post",
     .stage_from = TkxStageTick::row_kept},
};

}  // namespace

bool row_four_syllable_raw_prefix(TkxCandidateBuildContext& ctx) {
  if (!has_provider(ctx) || !ctx.multi_syllable || ctx.syllable_count != 4 || !plain_shape(ctx)) return false;
  const std::u16string& key = ctx.lookup_key;
  // A full-pinyin key ending in a bare initial is refused when it starts with yi, unless the third
  // letter is n. A key starting with yiq is refused and one starting with yin goes on. The size
  // tests keep substr and the index inside the key.
  if (ctx.full_pinyin_plus_initial && key.size() >= 2 && same_text_ascii_ci(key.substr(0, 2), u"yi") &&
      !(key.size() >= 3 && ascii_lower_char(key[2]) == u'n'))
    return false;
  TkxFourRawPrefixFrame frame{ctx, ctx.candidate_list()};
  TkxRoadTrace rows;
  // True means that a row ended the lookup and its finisher has run; false leaves the key to the
  // next row of the cascade.
  return run_road_rows(kx_four_raw_prefix_rows, std::size(kx_four_raw_prefix_rows), rows, frame) != nullptr;
}

TkxRowExit row_two_syllable_raw_prefix(TkxCandidateBuildContext& ctx) {
  if (!has_provider(ctx) || !ctx.multi_syllable || ctx.syllable_count != 2 || !plain_shape(ctx) ||
      has_full_key_exact_or_user_entry(ctx, ctx.syllable_count) || has_full_key_exact_or_user_entry(ctx, 1))
    return std::nullopt;
  // After this line the row ends the lookup whatever the merges below find, since the list has at
  // least one entry.
  if (!fill_raw_prefix_list(ctx)) return std::nullopt;
  ctx.candidate_list() = ctx.working_list;
  // With part of the composition already confirmed, the words for the whole rest of the key go in
  // front of the prefixes. The provider is asked directly here and not through
  // lookup_candidates_cached.
  if (!ctx.confirmed().m_confirmed_text.empty()) {
    ctx.scratch_list.clear();
    if (ctx.provider()->lookup(ctx.lookup_key, ctx.scratch_list)) merge_in_front(ctx, ctx.scratch_list);
  }
  // Reuses scratch_list, whose entries were merged just above. The three merges each go in front,
  // so their order sets only a starting order, which place_and_rerank then sorts.
  merge_incomplete_last_syllable(ctx);
  merge_fixed_head_tail_in_front(ctx);
  merge_trailing_particle_split(ctx);
  place_and_rerank(ctx);
  return six_flag_summary(ctx, u"short2prefixraw=1");
}

TkxRowExit row_short_partial(TkxCandidateBuildContext& ctx) {
  // Two and three syllables pass. Two-syllable keys in segment mode are left out; head_only_seed
  // looks those up whole.
  if (!has_provider(ctx) || !ctx.multi_syllable || ctx.syllable_count > 3 || !plain_shape(ctx) ||
      is_segment_mode_two_syllable_key(ctx) || has_full_key_exact_or_user_entry(ctx, 1))
    return std::nullopt;
  ctx.working_list.clear();
  // Narrow prefixes, the split mode of the lookup.
  if (!build_segment_candidates_timed(ctx, ctx.working_list, false, ctx.zero_initial_split_mode)) return std::nullopt;
  // The segments replace the old list, and everything below is merged into them.
  ctx.candidate_list() = ctx.working_list;
  ctx.scratch_list.clear();
  // Must be merged before the incomplete last syllable is tried, because that step overwrites
  // scratch_list.
  if (build_leading_prefix_partial_candidates(ctx, ctx.lookup_key, ctx.scratch_list) && !ctx.scratch_list.empty())
    merge_into_candidates(ctx, ctx.scratch_list);
  merge_incomplete_last_syllable(ctx);
  merge_fixed_head_tail_in_front(ctx);
  merge_trailing_particle_split(ctx);
  // The same closing steps as in the two-syllable row, so both kinds of short list are ordered
  // alike.
  place_and_rerank(ctx);
  return six_flag_summary(ctx, u"shortpartial=1");
}

}  // namespace kx
