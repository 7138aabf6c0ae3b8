// The order of the lookup cascade lives in one table below: the set-up
// stages, the fast-path rows, the seed stage and the main road, each run in
// turn until one of them ends the lookup. The rows themselves live in the
// kx_lookup_early_* units, one per group of rows.
#include "engine/roads/kx_roads_cascade.h"
#include "engine/roads/kx_roads_state.h"

#include <algorithm>
#include <iterator>

#include "common/kx_text.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/roads/kx_roads_early_ranked.h"
#include "engine/roads/kx_roads_early_reuse.h"
#include "engine/roads/kx_roads_early_seeds.h"
#include "engine/roads/kx_roads_early_steps.h"
#include "engine/roads/kx_roads_early_short.h"
#include "engine/roads/kx_roads_early_typo.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_row_runner.h"
#include "engine/roads/kx_roads_main_road.h"
#include "engine/finishing/kx_finishing_finishers.h"
#include "engine/finishing/kx_finishing_passes.h"

namespace kx {
namespace {

// Keys of at least this many initial consonants take the all-initials row.
constexpr std::size_t kx_all_initials_min_letters = 8;

// Candidates without a comment get the given comment.
void comment_complete_entries(TkxCandidateList& list, const std::u16string& comment) {
  // The comment is tested after trimming, so one made only of spaces counts as none and is
  // replaced. A candidate with a real comment keeps it unchanged.
  for (TkxCandidate& c : list)
    if (trim_view(c.comment).empty()) c.comment = comment;
}

// Closing steps of finish_inline, run after its passes and its debug line. finish_reuse does not
// come through here: it updates the top path and resets the page itself, and runs no penalty
// filter.
void close_segment_paths_and_page(TkxEngineState& e) {
  // The filter goes before the top path update, so the path is taken from the list as the filter
  // leaves it. With the two swapped, the path could describe a candidate that is no longer on top.
  filter_penalized_candidates(e);
  update_last_ranked_top_path(e);
  // Page and selection are indexes into the list of the previous lookup. They go back to 0 because
  // the new list may be shorter or ordered differently.
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
}

// --- Stages of the cascade; each answers true when it ended the lookup -------------------

bool stage_lookup_key(TkxCandidateBuildContext& ctx) {
  // A false answer from the key set-up means an ordinary key, and the cascade goes on to the key
  // facts. A true answer sends the key to the all-initials row, which finishes the lookup itself,
  // so the stage must then answer true. Answering false there would let later rows work over a
  // finished list.
  if (!set_up_lookup_key(ctx)) return false;
  run_all_initials_row(ctx);
  return true;
}

// The set-up stages do their work through ctx and answer false, so the runner moves on to the next
// row. Their place in the table matters: a row above a stage runs before that stage has filled in
// its facts.
bool stage_key_facts(TkxCandidateBuildContext& ctx) {
  set_up_key_facts(ctx);
  return false;
}

// Placed after the two rows that can reuse the previous list, so a lookup that ends in one of them
// never pays for these facts.
bool stage_short_key_facts(TkxCandidateBuildContext& ctx) {
  set_up_short_key_facts(ctx);
  return false;
}

// Comes well down the table, after the short exact word, incremental tail and prefix rows. A row
// moved from below this stage to above it would run without what set_up_init_stage prepares.
bool stage_init(TkxCandidateBuildContext& ctx) {
  set_up_init_stage(ctx);
  return false;
}

// The cascade in order. The first row that ends the lookup is the last one
// run: a stage that answers true has handed the lookup on (the key set-up to
// the all-initials row, the main road to its sub-roads), and a row whose exit
// answers a summary line ends it through the finisher beside it. A row named
// after a marker is the row that writes it.
constexpr TkxCascadeRow kx_cascade_stages[] = {
    {"lookup-key", stage_lookup_key},  // ends with the all-initials row for 8+ initials
    {"key-facts", stage_key_facts},
    // Reuse of the previous keystroke's list.
    {"incremental-prefix-top", row_incremental_prefix_top},
    {.name = "longincompletetailreuse", .exit = row_long_tail_partial_reuse, .finish = finish_reuse},
    {"short-key-facts", stage_short_key_facts},
    {.name = "earlysafeinitialfrag",
     .run = build_function_word_fragment,
     .guard = early_function_word_fragment_key,
     .exit = row_early_function_word_fragment,
     .finish = finish_prefix_partial_placed,
     .stage = u"tearlysafeinitfrag",
     .stage_from = TkxStageTick::row_kept},
    {.name = "incrementalpartialearly", .exit = row_pronoun_connector_early, .finish = finish_reuse},
    {.name = "pronounconnectorpredictivefast", .exit = row_pronoun_connector_predictive, .finish = finish_reuse},
    {.name = "pronounconnectortailfast", .exit = row_pronoun_connector_tail, .finish = finish_reuse},
    // Short exact word, incremental tails, the four-syllable head, prefixes.
    {.name = "shortexactfast",
     .exit = row_short_exact_word,
     .finish = finish_exact_word_line,
     .exit_perf_time = &TkxCandidateBuildContext::sort_ms},
    {.name = "incrementalsingletailfast",
     .exit = row_incremental_single_tail,
     .finish = finish_preserved_alternate_closed},
    {.name = "directionalpreviousfast", .exit = row_directional_previous, .finish = finish_preserved_alternate},
    {.name = "incrementaltailfast", .exit = row_incremental_tail, .finish = finish_preserved_alternate},
    {.name = "stabletailfast", .exit = row_stable_tail, .finish = finish_preserved_alternate},
    {.name = "short3tailreuse", .exit = row_four_syllable_head_short_tail, .finish = finish_inline_line},
    {.name = "predictprefix", .exit = row_predicted_prefix, .finish = finish_direct_lite_lookup},
    {.name = "singleprefix",
     .exit = row_single_syllable_prefix,
     .finish = finish_prefix_fast_path,
     .exit_perf_time = &TkxCandidateBuildContext::sort_ms},
    {.name = "short2singleprefix", .exit = row_two_syllable_single_head, .finish = finish_prefix_partial_uncompleted},
    {"init", stage_init},
    // Typo, apostrophe and dangling-initial rows.
    {.name = "repeatedinit",
     .exit = row_repeated_initial,
     .finish = finish_preserved_forced_top,
     .exit_perf_time = &TkxCandidateBuildContext::sort_ms},
    {.name = "explicitapostrophe", .exit = row_explicit_apostrophe, .finish = finish_final_forced_top},
    {.name = "fixedheadtailprefast", .exit = row_fixed_head_tail_early, .finish = finish_preserved_top},
    {.name = "typorelaxedprefix", .exit = row_typo_relaxed_prefix, .finish = finish_prefix_partial_full},
    {.name = "typoshortprefixfast", .exit = row_typo_short_prefix, .finish = finish_prefix_partial_placed},
    {.name = "typoexact", .exit = row_typo_exact, .finish = finish_direct_lite_lookup},
    {"direct-phrase-path", row_direct_phrase_path},
    {.name = "typostable", .exit = row_typo_stable_prefix, .finish = finish_prefix_partial_full},
    {.name = "typoprefixfast", .exit = row_typo_prefix, .finish = finish_prefix_partial_placed},
    {.name = "typoswapprefixfast", .exit = row_swapped_typo_prefix, .finish = finish_prefix_partial_placed},
    {.name = "trailingprefixfast3", .exit = row_trailing_initial_prefix_three, .finish = finish_prefix_partial_placed},
    {.name = "trailingprefixfast", .exit = row_trailing_initial_prefix, .finish = finish_trailing_initial_prefix},
    {.name = "danglingprefixfast", .exit = row_dangling_prefix_long, .finish = finish_inline_line},
    {.name = "shortdanglingfast", .exit = row_dangling_prefix_short, .finish = finish_inline_line},
    {.name = "swapprefixfast", .exit = row_swapped_letters, .finish = finish_prefix_partial_placed},
    // Short compositions and raw short prefixes.
    {.name = "short312head", .exit = row_single_plus_word, .finish = finish_preserved_head_composed},
    {.name = "short321fast", .exit = row_word_plus_single, .finish = finish_preserved_composed},
    {.name = "strongexact5", .exit = row_five_syllable_exact_split, .finish = finish_preserved_chain_compound},
    {"short321tailfast", row_exact_pieces_reused_tail},
    {.name = "shortparticletailfast",
     .exit = row_three_syllable_particle_tail,
     .finish = finish_particle_line_with_path},
    {.name = "short4particledictfast", .exit = row_four_syllable_particle_word, .finish = finish_particle_line},
    {"shortprefixraw", row_three_syllable_raw_prefix},
    {"short4prefixraw", row_four_syllable_raw_prefix},
    {.name = "short2prefixraw", .exit = row_two_syllable_raw_prefix, .finish = finish_prefix_partial_placed},
    {.name = "shortpartial", .exit = row_short_partial, .finish = finish_prefix_partial_placed},
    // Ranked, chain and fragment rows.
    {.name = "rankedearlysafefast", .exit = row_early_ranked_path, .finish = finish_direct_lite_lookup},
    {.name = "exactchainprefast",
     .run = build_dictionary_chain_before_light,
     .guard = dictionary_chain_before_light_key,
     .exit = row_dictionary_chain_before_light,
     .finish = finish_preserved_chain,
     .stage = u"tdchainpre",
     .stage_from = TkxStageTick::row_kept},
    {"rankedvalidatedfast", row_ranked_direction_check},
    {.name = "prelightfastdp", .run = row_prelight_chain_search, .guard = prelight_chain_key},
    {.name = "safeinitialfast", .exit = row_safe_initial_fragment, .finish = finish_preserved_top},
    {.name = "safeinitialfrag",
     .run = build_function_word_fragment,
     .guard = function_word_fragment_key,
     .exit = row_function_word_fragment,
     .finish = finish_function_word_fragment,
     .stage = u"tsafeinitfrag",
     .stage_from = TkxStageTick::row_kept},
    {.name = "rankedtailprefixfast", .exit = row_ranked_tail_prefix, .finish = finish_preserved_top},
    {.name = "extendabletailcachefast", .exit = row_extendable_tail_ranked, .finish = finish_preserved_top},
    {.name = "extendabletailstablefast", .exit = row_extendable_tail_stable, .finish = finish_preserved_top},
    {"lightchain", row_extendable_prefix_and_light_chain},
    {.name = "stableprefixearly", .exit = row_stable_prefix_early, .finish = finish_preserved_complete_top_or_fragment},
    {.name = "fragmentprefix",
     .run = build_function_word_fragment,
     .guard = function_word_fragment_prefix_key,
     .exit = row_function_word_fragment_prefix,
     .finish = finish_fragment_prefix,
     .stage = u"tfrag",
     .stage_from = TkxStageTick::row_kept},
    {.name = "headpartialfast", .exit = row_head_partial, .finish = finish_partial_top_fast_path},
    {.name = "rankedprefixearly", .exit = row_ranked_prefix_early, .finish = finish_preserved_top},
    {"exactchain", row_dictionary_chain},
    {.name = "rankedprefixfast", .exit = row_ranked_prefix, .finish = finish_preserved_top},
    // Prefix seeds and the seeding of the main road.
    {.name = "shortprefixseed", .exit = row_head_split_prefix_seed, .finish = finish_prefix_partial_full},
    {"longprefixseed", row_long_key_prefix_seed},
    {"seed", stage_seed_main_road},
    {"main-road", run_main_road},
};

}  // namespace

// Turns the syllable count into the wanted candidate length and leaves the choice to
// pick_best_complete_candidate_of_units. Counts 1, 2 and 3 ask for the same number of units, and 4
// asks for 3. For 0, or for 5 and more, wanted stays 0 and the answer is false with out untouched.
bool pick_best_short_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list,
                                        TkxCandidate& out) {
  const std::int32_t n = ctx.syllable_count;
  std::int32_t wanted = 0;
  if (n >= 1 && n <= 3) wanted = n;
  if (n == 4) wanted = 3;
  if (wanted == 0) return false;
  return pick_best_complete_candidate_of_units(ctx, list, wanted, out);
}

// Works as a chain of sources, each tried only while the list is still empty: previous list, short
// complete word, words of the first letter, raw key. The two dictionary steps are skipped when no
// dictionary is set. The key must not be empty, since the first-letter step calls substr(1), which
// throws on an empty string.
void run_all_initials_row(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  const std::u16string& key = ctx.lookup_key;
  // Cleared first because the later steps test this list for emptiness to decide whether they run.
  // A leftover entry would block them.
  e.candidates.m_candidates.clear();

  // The previous list of a shorter all-initials key, extended by the letters
  // typed since. Only a list this row built is extended: the list of a
  // seven-letter key came from another road (the typed letters as the one
  // fallback candidate) and means nothing for the longer key.
  if (!ctx.previous_lookup_key.empty() && !ctx.previous_candidates.empty() &&
      is_all_initial_letters_key(ctx.previous_lookup_key, kx_all_initials_min_letters) &&
      key.size() >= ctx.previous_lookup_key.size() &&
      same_text_ascii_ci(std::u16string_view(key).substr(0, ctx.previous_lookup_key.size()), ctx.previous_lookup_key)) {
    // A copy, so the comment edits below leave ctx.previous_candidates as it was.
    e.candidates.m_candidates = ctx.previous_candidates;
    // The letters added since the previous key. From "bcdfghjk" to "bcdfghjkl" this is "l"; for
    // the same key again it is empty and existing comments stay as they are.
    const std::u16string rest = key.substr(ctx.previous_lookup_key.size());
    const std::int32_t letters = static_cast<std::int32_t>(key.size());
    for (TkxCandidate& c : e.candidates.m_candidates) {
      // A comment holds the letters the text does not cover yet, so new letters go at its end:
      // "cdfghjk" plus "l" gives "cdfghjkl", just what the first-letter step would write for the
      // longer key. A candidate without a comment gets the new letters only if its text has fewer
      // units than the key has letters. With nine letters, a text of eight units gets "l" and one
      // of nine units stays complete.
      if (!trim_view(c.comment).empty())
        c.comment += rest;
      else if (count_text_units(e, trim(c.text)) < letters)
        c.comment = rest;
    }
  }

  // The result of the prefix lookup is not checked, because the pick below decides whether
  // anything usable was found. The pick reads ctx.syllable_count as it stood before this row; the
  // key length is stored there only near the end.
  if (e.candidates.m_candidates.empty() && e.dictionary.m_dictionary) {
    ctx.working_list.clear();
    timed_provider_call(ctx,
                        [&](TkxDictionaryProvider& d) { return d.lookup_full_pinyin_prefix(key, ctx.working_list); });
    TkxCandidate best;
    if (pick_best_short_complete_candidate(ctx, ctx.working_list, best))
      e.candidates.m_candidates.push_back(std::move(best));
  }

  // For "bcdfghjk" this looks up "b" and shows "cdfghjk" as the comment, the part of the key still
  // to be converted.
  if (e.candidates.m_candidates.empty() && e.dictionary.m_dictionary) {
    const std::u16string first = key.substr(0, 1);
    const std::u16string rest = key.substr(1);
    TkxCandidateList list;
    bool found = timed_provider_call(ctx, [&](TkxDictionaryProvider& d) { return d.lookup(first, list); });
    if (!found) {
      // Drops whatever the failed exact lookup may have left, so the list holds prefix results
      // only. If the prefix lookup finds nothing either, the list stays empty and the raw key step
      // takes over.
      list.clear();
      timed_provider_call(ctx, [&](TkxDictionaryProvider& d) { return d.lookup_full_pinyin_prefix(first, list); });
    }
    // Entries that bring their own comment from the dictionary keep it, so rest appears only on
    // those without one.
    comment_complete_entries(list, rest);
    e.candidates.m_candidates = std::move(list);
  }

  // Looks at the front candidate only: if its text is blank, the whole list is replaced by the
  // key, even when later entries have text. This gives the finisher a list with at least one
  // entry.
  if (e.candidates.m_candidates.empty() || trim_view(e.candidates.m_candidates.front().text).empty()) {
    TkxCandidate raw;
    raw.text = key;
    e.candidates.m_candidates.assign(1, raw);
  }

  // Each initial counts as one syllable, so an eight-letter key has a count of 8. It is set before
  // the finisher runs, so ctx, the last-lookup record and the len= field of the summary agree.
  ctx.syllable_count = static_cast<std::int32_t>(key.size());
  e.last_lookup.m_last_lookup_syllable_count = ctx.syllable_count;
  finish_all_initial_fast_path(
      ctx, u"multi=1 seg=0 dangling=0 head_only=1 runtime=0 redup=0 allinitfast=1 allearly=1 allinit=1 len=" +
               int_to_text(ctx.syllable_count));
}

// The passes run first, so the debug line describes the list they produced. That line is built
// before the closing steps, so its top list shows the candidates as they were before the penalty
// filter.
void finish_inline(TkxCandidateBuildContext& ctx, const std::u16string& summary, std::u16string_view note_before_top) {
  TkxEngineState& e = road_state(ctx);
  finish_lookup_passes(ctx);
  if (e.settings.m_config.debug_mode) {
    e.last_lookup.m_last_lookup_debug_extra = summary;
    if (!e.candidates.m_candidates.empty()) {
      std::u16string& extra = e.last_lookup.m_last_lookup_debug_extra;
      // The note is joined directly to the summary and must bring its own leading space; the space
      // before the top list is added here. A summary "len=8" with the note " x=1" gives "len=8 x=1
      // " and then the list. For an empty list the note is dropped too.
      extra += note_before_top;
      extra += u' ';
      extra += top_list_debug(ctx);
    }
  }
  close_segment_paths_and_page(e);
}

// Unlike finish_inline, this adds the top list to the debug line without testing for an empty
// list, and it leaves the candidates themselves as the row set them.
void finish_reuse(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  TkxEngineState& e = road_state(ctx);
  // Emptied before the top path update further down, so that no path stored for an earlier list is
  // present when it runs.
  e.segment_paths.m_candidate_segment_paths.clear();
  write_short_perf_line(ctx);
  if (e.settings.m_config.debug_mode) {
    std::u16string& extra = e.last_lookup.m_last_lookup_debug_extra;
    extra = summary;
    extra += u' ';
    extra += top_list_debug(ctx);
  }
  update_last_ranked_top_path(e);
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
}

// A linear search with an exact, case-sensitive comparison, where the first match wins. It
// compares row names, not stage labels: "exactchainprefast" finds its row while "tdchainpre" does
// not. The pointer refers to the constant table, so it stays valid and the caller must not free
// it.
const TkxCascadeRow* find_cascade_row(std::string_view name) {
  for (const TkxCascadeRow& row : kx_cascade_stages)
    if (name == row.name) return &row;
  return nullptr;
}

// The engine state is reset first and the result is handed to reset_lookup, so both resets are
// done before the composition is examined. An empty composition therefore also drops the results
// of the previous lookup.
void run_lookup_cascade(TkxCandidateBuildContext& ctx) {
  reset_lookup(ctx, reset_state_for_lookup(road_state(ctx)));
  if (ctx.composition().m_composition_text.empty()) {
    // On this early return no row runs and no ending row is recorded here. The swap key is cleared
    // by hand so that it does not carry over into the next composition.
    ctx.last_lookup().m_partial_tail_swap_key.clear();
    return;
  }
  // Runs the table from top to bottom and keeps what the runner reports as the ending row, both in
  // ctx and in the last-lookup record. Since the first row to end the lookup wins, reordering the
  // table can change the candidates for a key that several rows accept.
  ctx.ended_at_stage = run_road_rows(kx_cascade_stages, std::size(kx_cascade_stages), ctx.road_trace, ctx);
  ctx.last_lookup().m_last_lookup_ending_row = ctx.ended_at_stage;
}

}  // namespace kx
