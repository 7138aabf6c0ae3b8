// The prefix seeds and the seeding of the main road.
#include "engine/roads/kx_roads_early_seeds.h"
#include "engine/roads/kx_roads_state.h"

#include <iterator>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/roads/kx_roads_frame.h"
#include "engine/roads/kx_roads_cascade.h"
#include "engine/roads/kx_roads_early_steps.h"
#include "engine/roads/kx_roads_early_typo.h"
#include "engine/kit/kx_kit_row_runner.h"
#include "engine/partials/kx_partials_first_syllable.h"
#include "engine/sources/kx_sources_open_tails.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/sources/kx_sources_everyday_phrases.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"
#include "engine/finishing/kx_finishing_finishers.h"
#include "engine/partials/kx_partials_head_tail.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/promotions/kx_promotions_whole_key.h"
#include "engine/repairs/kx_repairs_apostrophe_boundaries.h"
#include "engine/promotions/kx_promotions_exact.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/kit/kx_kit_learned_coverage.h"
#include "engine/finishing/kx_finishing_list_filters.h"
#include "engine/promotions/kx_promotions_path.h"
#include "engine/promotions/kx_promotions_resolved_query.h"
#include "engine/repairs/kx_repairs_safe_fragment.h"
#include "engine/finishing/kx_finishing_list_cleanup.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/kit/kx_kit_lightweight_sort.h"

namespace kx {
namespace {

// The placement both prefix seeds run before their finish test.
void place_prefix_seed(TkxCandidateBuildContext& ctx) {
  tidy_partial_page(ctx, road_state(ctx).candidates.m_candidates);
}

// The segment candidates of the key into list; true when the builder found any.
bool seed_segments(TkxCandidateBuildContext& ctx, TkxCandidateList& list, bool wide, bool zero_initial_split) {
  list.clear();
  // A miss leaves working_list and the seed flags as they were; list itself has been cleared by
  // then, so it must not be one the caller still needs.
  if (!build_segment_candidates_timed(ctx, list, wide, zero_initial_split) || list.empty()) return false;
  // seed_from_lookup is left alone here: a segment seed is no answer of a dictionary lookup, which
  // is what seed_from records.
  ctx.seeded = true;
  ctx.segment_candidates_added = true;
  // A seed that is already there is merged with the segments and not replaced, so head_only_seed
  // can stack a lookup, the plain segments and the zero-initial segments.
  if (ctx.working_list.empty())
    ctx.working_list = list;
  else
    ctx.working_list = merge_candidate_lists(road_state(ctx), ctx.working_list, list, 0);
  return true;
}

// Sets the flags and nothing else; the caller must have put the entries into working_list before.
void seed_from(TkxCandidateBuildContext& ctx) {
  ctx.seeded = true;
  ctx.seed_from_lookup = true;
}

// Step 1 of the remaining seeds: the apostrophe key's list. True when the
// step applied (the road follows, seeded or not).
bool apostrophe_seed(TkxCandidateBuildContext& ctx) {
  if (!ctx.has_apostrophe || !ctx.multi_syllable || ctx.apostrophe_key.empty()) return false;
  ctx.working_list.clear();
  // A miss answers false, so the seeds further down the order still get their turn at the key.
  if (!lookup_candidates_cached(ctx, ctx.apostrophe_key, ctx.working_list) || ctx.working_list.empty()) return false;
  filter_candidates_by_apostrophes(ctx, ctx.working_list, TkxCandidateList{});
  drop_candidates_shorter_than(ctx.working_list, ctx.syllable_count);
  // The two filters can empty the list. The step still answers true then, which ends the seed
  // stage and sends the key to the road unseeded.
  if (!ctx.working_list.empty()) seed_from(ctx);
  return true;
}

// Runs twice for some keys: early in the seed order, and again in unfound_key_seed once the
// zero-initial parse may have changed the syllables.
bool open_tail_seed(TkxCandidateBuildContext& ctx) {
  if (!ctx.multi_syllable || !seed_open_tail_completions(ctx, ctx.working_list, ctx.lookup_key)) return false;
  seed_from(ctx);
  // Tells the road that the words in the seed complete a tail the user has not finished typing.
  ctx.incomplete_tail_seed = true;
  return true;
}

void head_only_seed(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  const bool two_syllable_head = is_segment_mode_two_syllable_key(ctx);
  // Initials-only keys of five or more syllables and two-syllable keys in segment mode are looked
  // up whole before any segments are built.
  if ((ctx.all_initials && n > 4) || two_syllable_head) {
    ctx.working_list.clear();
    if (lookup_candidates_cached(ctx, ctx.lookup_key, ctx.working_list) && !ctx.working_list.empty()) seed_from(ctx);
  }
  // Segments are skipped in three cases: a two-syllable head its lookup already seeded, an
  // initials-only key of five or more syllables whether seeded or not, and a seed that holds an
  // exact complete word. An initials-only key of four syllables is not looked up above and gets
  // its segments here.
  if ((!two_syllable_head || !ctx.seeded) && (!ctx.all_initials || n < 5) &&
      (!ctx.seeded || !has_exact_complete_dictionary_candidate(ctx, ctx.working_list)))
    seed_segments(ctx, ctx.segment_list, false, false);
  if (ctx.zero_initial_parse_differs && ctx.zero_initial_resplit) {
    // A list of its own, because seed_segments clears the one it is given and segment_list has to
    // keep the plain parse's segments.
    TkxCandidateList zero_initial_segments;
    seed_segments(ctx, zero_initial_segments, false, true);
  }
  if (ctx.seeded) merge_lookup_candidates_with_length_boost(ctx, ctx.working_list, ctx.lookup_key);
}

// Nothing was found for the key: the zero-initial parse may take over, then
// the open-tail, apostrophe, leading-prefix and segment seeds.
void unfound_key_seed(TkxCandidateBuildContext& ctx) {
  const std::u16string& composition = ctx.composition().m_composition_text;
  const std::int32_t zero_count = count_syllables(ctx, composition, true);
  // The switch needs an unrepaired key whose zero-initial parse differs, and then one of three
  // reasons: the key was read as a single syllable, it is marked for a resplit, or it has at most
  // four syllables and the split finds more. For xian the plain parse has one syllable and the
  // split has two, xi and an.
  if (!ctx.key_repaired() && ctx.zero_initial_parse_differs &&
      (!ctx.multi_syllable || ctx.zero_initial_resplit ||
       (ctx.syllable_count <= 4 && ctx.syllable_count < zero_count))) {
    ctx.key_syllable_text = ctx.zero_initial_syllable_text;
    ctx.multi_syllable = true;
    ctx.zero_initial_split_mode = true;
    // The count comes from the composition, else from the lookup key, else it is 2, so
    // multi_syllable is not left true beside a count of one or zero.
    std::int32_t n = zero_count;
    if (n <= 1) n = count_syllables(ctx, ctx.lookup_key, true);
    if (n <= 1) n = 2;
    ctx.syllable_count = n;
    // The engine state keeps its own copy of the count, and the two must agree after the switch.
    ctx.last_lookup().m_last_lookup_syllable_count = n;
  }
  ctx.working_list.clear();
  // Asked again on purpose. Both seeds refuse a single-syllable key, so a key such as xian was
  // turned away earlier and can pass now that multi_syllable is set.
  if (open_tail_seed(ctx)) return;
  if (apostrophe_seed(ctx)) return;
  // A delayed segment key stops here unseeded; the leading-prefix and segment seeds below are not
  // for it.
  if (ctx.delayed_segment_key) return;
  const std::int32_t n = ctx.syllable_count;
  // Three or four syllables with an unfinished tail: the words of the finished front are a better
  // seed than segments over the whole key.
  if (ctx.multi_syllable && n > 2 && n <= 4 &&
      (ctx.has_initial_tail || current_key_has_open_tail(ctx) ||
       key_has_extendable_tail_cached(ctx, ctx.lookup_key, n))) {
    ctx.working_list.clear();
    bool found =
        lookup_exact_leading_prefix_candidates(ctx, ctx.lookup_key, ctx.working_list) && !ctx.working_list.empty();
    if (!found) {
      // Cleared between the two sources, so that nothing the failed lookup may have left mixes
      // with the partials.
      ctx.working_list.clear();
      found = build_leading_syllables_partials(ctx, ctx.lookup_key, ctx.working_list) && !ctx.working_list.empty();
    }
    if (found) {
      seed_from(ctx);
      ctx.incomplete_tail_seed = true;
      return;
    }
  }
  const TkxEngineConfig& config = ctx.mode();
  // A multi-syllable key for which segment_candidates_allowed answers true is held to fewer than
  // five syllables, and to fewer than four when it is short full pinyin: three such syllables
  // pass, four do not. A single-syllable key has no such limit.
  if (config.enable_segment_candidates &&
      (!ctx.multi_syllable || !segment_candidates_allowed(ctx) || (n < 5 && (!ctx.short_full_pinyin || n < 4)))) {
    const bool wide = !ctx.all_initials && wide_segment_candidates_wanted(ctx);
    if (seed_segments(ctx, ctx.segment_list, wide, ctx.zero_initial_split_mode)) ctx.working_list = ctx.segment_list;
  }
}

}  // namespace

TkxRowExit row_head_split_prefix_seed(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  // Takes five and six syllables; row_long_key_prefix_seed starts at seven, so no key passes both
  // gates.
  if (!has_provider(ctx) || !ctx.multi_syllable || n <= 4 || n > 6 || !plain_shape(ctx) ||
      key_ends_with_particle_syllable(ctx.lookup_key) || has_learned_tail_choice(ctx, 2))
    return std::nullopt;
  ctx.working_list.clear();
  // Nothing has been flagged yet, so a key that declines here still goes through
  // stage_seed_main_road.
  if (!build_head_split_partials(ctx, ctx.lookup_key, ctx.working_list) || ctx.working_list.empty())
    return std::nullopt;
  seed_from(ctx);
  TkxCandidateList& list = ctx.candidate_list();
  // The list is a copy. working_list stays the untouched seed for the road in case the row does
  // not end the lookup.
  list = ctx.working_list;
  ctx.safe_fragment_candidate = {};
  if (get_safe_initial_fragment_candidate(ctx, ctx.safe_fragment_candidate))
    merge_into_candidates(ctx, TkxCandidateList{ctx.safe_fragment_candidate});
  // The sort comes after both merges so that it sees all the entries. The placement and the
  // leader's promotion come after the sort, which would otherwise move what they placed.
  prefix_merge(ctx);
  sort_candidates_lightweight(ctx, list);
  place_prefix_seed(ctx);
  promote_long_key_structure_leader(ctx, list);
  // Without a promoted partial the lookup goes on with working_list as its seed. seed_stage_done
  // then keeps stage_seed_main_road from clearing that list and seeding anew.
  if (promote_ranked_partial_unless_weak_complete(ctx, list, 2)) return six_flag_summary(ctx, u"shortprefixseed=1");
  ctx.seed_stage_done = true;  // on to the road
  return std::nullopt;
}

namespace {

// A long key's prefix seed once its head partials and leading prefix words
// are in working_list: the list seeded, then either the safe fragment as a
// stable prefix (a key of at most 8 syllables with an open tail, which ends
// the lookup, the fragment noted by the row), or the fragment merged and the
// placed prefix seed, which ends it when a ranked partial leads.
struct TkxPrefixSeedFrame {
  // Held by reference: the rows write straight into the lookup's context, and the frame must not
  // outlive it.
  TkxCandidateBuildContext& ctx;
  bool open_tail = false;
  bool fragment = false;  // the safe initial fragment was found
};
using S = TkxPrefixSeedFrame;
using TkxPrefixSeedRow = TkxRoadRow<S>;

TkxCandidateBuildContext& row_context(S& f) { return f.ctx; }

bool seeded_list_row(S& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  seed_from(ctx);
  ctx.candidate_list() = ctx.working_list;
  ctx.safe_fragment_candidate = {};
  // Stored in the frame because the guards of the stable and the fragment row both decide by it.
  f.fragment = get_safe_initial_fragment_candidate(ctx, ctx.safe_fragment_candidate);
  return false;
}
bool stable_prefix_key(S& f) {
  // The gate has already turned away keys of six syllables or fewer, so this leaves seven and
  // eight.
  return f.fragment && f.ctx.syllable_count < 9 && !key_ends_with_particle_syllable(f.ctx.lookup_key) && f.open_tail;
}
bool stable_prefix_row(S& f) {
  place_stable_prefix(f.ctx, f.ctx.candidate_list(), f.ctx.safe_fragment_candidate);
  return false;
}
std::u16string stable_prefix_note(S& f) {
  return u" stable=[" + f.ctx.safe_fragment_candidate.text + u"/" + f.ctx.ranked_candidate_path + u"]";
}
TkxRowExit stable_prefix_exit(S& f) {
  // There is no empty answer here: once the guard has let the row run, the lookup ends. The first
  // flag is wrapped in a u16string because two character pointers cannot be added; the later
  // pieces are appended to that string.
  const TkxCandidateBuildContext& ctx = f.ctx;
  return u"multi=" + std::u16string(ctx.multi_syllable ? u"1" : u"0") + u" seg=" +
         (ctx.segment_candidates_added ? u"1" : u"0") + u" dangling=" + (ctx.has_dangling_initial ? u"1" : u"0") +
         u" head_only=" + (ctx.head_only ? u"1" : u"0") + u" runtime=" + (ctx.runtime_pattern_found ? u"1" : u"0") +
         u" redup=" + (ctx.redup_found ? u"1" : u"0") + u" lightweight=0 shortstableprefix=1 allinit=" +
         (ctx.all_initials ? u"1" : u"0");
}
bool with_fragment(S& f) { return f.fragment; }
// Reached when the stable row was refused, for example with a fragment found for a key of nine
// syllables.
bool fragment_merge_row(S& f) {
  merge_into_candidates(f.ctx, TkxCandidateList{f.ctx.safe_fragment_candidate});
  return false;
}
bool placed_seed_row(S& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // Sorted first, placed and promoted after, for the same reason as in row_head_split_prefix_seed.
  sort_candidates_lightweight(ctx, ctx.candidate_list());
  place_prefix_seed(ctx);
  promote_long_key_structure_leader(ctx, ctx.candidate_list());
  return false;
}
TkxRowExit ranked_partial_exit(S& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // An empty answer from this last row means no row ended the lookup, and the road goes on with
  // the seed the first row flagged.
  if (!promote_ranked_partial_unless_weak_complete(ctx, ctx.candidate_list(), 2)) return std::nullopt;
  return six_flag_summary(ctx, u"longprefixseed=1");
}
void finish_prefix_seed(S& f, const std::u16string& summary) { finish_prefix_partial_full(f.ctx, summary); }

// The order matters. The first row has to run before the guards that read the fragment flag, and
// the stable prefix gets its chance before the fragment is merged and the list sorted.
constexpr TkxPrefixSeedRow kx_prefix_seed_rows[] = {
    {.name = "long-prefix-seeded", .run = seeded_list_row},
    {.name = "long-prefix-stable",
     .run = stable_prefix_row,
     .guard = stable_prefix_key,
     .exit = stable_prefix_exit,
     .finish = finish_prefix_seed,
     .note_of = stable_prefix_note},
    {.name = "long-prefix-fragment", .run = fragment_merge_row, .guard = with_fragment},
    {.name = "long-prefix-placed", .run = placed_seed_row, .exit = ranked_partial_exit, .finish = finish_prefix_seed},
};

}  // namespace

bool row_long_key_prefix_seed(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  if (ctx.seed_stage_done) return false;
  const std::int32_t n = ctx.syllable_count;
  if (!has_provider(ctx) || !ctx.multi_syllable || n <= 6 || !key_is_full_pinyin(ctx) || !plain_shape(ctx) ||
      key_ends_with_particle_syllable(ctx.lookup_key))
    return false;
  TkxPrefixSeedFrame frame{ctx};
  frame.open_tail = current_key_has_open_tail(ctx) || key_has_extendable_tail_cached(ctx, ctx.lookup_key, n);
  // The last refusal that leaves seed_stage_done unset: a key turned away up to here is still
  // seeded by stage_seed_main_road, a key that gets past is not.
  if (!frame.open_tail || has_learned_tail_choice(ctx, 2) || has_strong_exact_suffix_word(ctx, 2)) return false;
  // Whatever happens below, the road follows.
  ctx.seed_stage_done = true;
  TkxCandidate fragment;
  // The fragment is asked for only to set the flag; the first row fetches it again into
  // ctx.safe_fragment_candidate, where the later rows read it.
  if (get_safe_initial_fragment_candidate(ctx, fragment)) ctx.seeded = true;
  if (key_covered_by_learned_choices(ctx, true) && build_direct_phrase_path_candidate(ctx, ctx.direct_path_candidate))
    ctx.direct_path_found = true;
  ctx.working_list.clear();
  TkxCandidateList found;
  if (build_long_key_head_partials(ctx, ctx.lookup_key, found) && !found.empty())
    ctx.working_list = merge_candidate_lists(e, ctx.working_list, found, 0);
  // Emptied before its second use, so the head partials are not merged twice.
  found.clear();
  if (lookup_exact_leading_prefix_candidates(ctx, ctx.lookup_key, found) && !found.empty())
    ctx.working_list = merge_candidate_lists(e, ctx.working_list, found, 0);
  if (ctx.working_list.empty()) return false;
  TkxRoadTrace rows;
  // A row comes back when it ended the lookup, and null when all of them passed.
  return run_road_rows(kx_prefix_seed_rows, std::size(kx_prefix_seed_rows), rows, frame) != nullptr;
}

namespace {

// The main road's seeds, in order; each answers whether it took the key, and
// the first that does ends the seed stage.
using TkxMainRoadSeed = bool (*)(TkxCandidateBuildContext& ctx);

bool head_only_key_seed(TkxCandidateBuildContext& ctx) {
  if (!ctx.head_only) return false;
  // The key counts as taken even if head_only_seed found nothing, so the later seeds do not run
  // for it.
  head_only_seed(ctx);
  return true;
}
// The key's exact entries as the seed, when it has any.
bool exact_entries_seed(TkxCandidateBuildContext& ctx) {
  ctx.working_list.clear();
  if (!lookup_exact_candidates_cached(ctx, ctx.lookup_key, ctx.working_list) || ctx.working_list.empty()) return false;
  seed_from(ctx);
  return true;
}
// A short full-pinyin key's exact words.
bool short_exact_seed(TkxCandidateBuildContext& ctx) { return ctx.short_full_pinyin && exact_entries_seed(ctx); }
// A long full-pinyin key's exact sentence, which the light road takes.
bool long_exact_seed(TkxCandidateBuildContext& ctx) {
  if (!ctx.long_full_pinyin || !exact_entries_seed(ctx)) return false;
  // Both flags depend on a found exact entry. A long key without one keeps them off and goes on to
  // its whole-key lookup.
  ctx.lightweight_mode = true;
  ctx.full_query_exact_seed = true;
  return true;
}
// The key's own lookup (an apostrophe key's kept to its apostrophes and
// length). A delayed segment key is not looked up whole here; it goes on as a
// key whose lookup found nothing (the zero-initial parse, the open-tail and
// apostrophe seeds still apply to it).
bool whole_key_seed(TkxCandidateBuildContext& ctx) {
  // Looked up into a local list, so a miss leaves working_list to the seed that follows.
  TkxCandidateList found;
  if (ctx.delayed_segment_key || !lookup_candidates_cached(ctx, ctx.lookup_key, found) || found.empty()) return false;
  ctx.working_list = found;
  if (ctx.has_apostrophe && ctx.multi_syllable) {
    filter_candidates_by_apostrophes(ctx, ctx.working_list, TkxCandidateList{});
    drop_candidates_shorter_than(ctx.working_list, ctx.syllable_count);
  }
  // As in apostrophe_seed, filters that empty the list leave the key taken but unseeded, and
  // unfound_seed does not run.
  if (!ctx.working_list.empty()) seed_from(ctx);
  return true;
}
bool unfound_seed(TkxCandidateBuildContext& ctx) {
  unfound_key_seed(ctx);
  return true;
}

// unfound_seed must stay last: it takes whatever reaches it, so a seed placed after it would not
// run. The two exact seeds stand before the whole-key lookup so that exact words win over the
// broader answer.
constexpr TkxMainRoadSeed kx_main_road_seeds[] = {
    head_only_key_seed, open_tail_seed, apostrophe_seed, short_exact_seed,
    long_exact_seed,    whole_key_seed, unfound_seed,
};

}  // namespace

bool stage_seed_main_road(TkxCandidateBuildContext& ctx) {
  if (ctx.seed_stage_done || !has_provider(ctx)) return false;
  // Set before the seeds run, so a key that none of them could seed is not seeded again either.
  ctx.seed_stage_done = true;
  for (const TkxMainRoadSeed seed : kx_main_road_seeds)
    if (seed(ctx)) break;
  return false;
}

}  // namespace kx
