#pragma once
// The per-lookup state shared by build_candidates_core, run_lookup_cascade
// and every candidate pass of one build. It lives for one lookup: apart from
// the fields carried over from the previous lookup, everything starts empty,
// false or 0. Passes take the context as their first argument and read the
// key facts from it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/kx_types.h"
#include "engine/kit/kx_kit_chain_lookup_memo.h"
#include "engine/core/kx_engine_lookup_reset.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/kit/kx_kit_short_pair_evidence_memo.h"
#include "engine/kit/kx_kit_exact_entries_memo.h"
#include "engine/kit/kx_kit_apostrophe_boundaries_memo.h"
#include "engine/kit/kx_kit_learned_choice_memo.h"
#include "engine/kit/kx_kit_resolved_promotions_memo.h"
#include "engine/kit/kx_kit_safe_fragment_memo.h"
#include "engine/kit/kx_kit_span_solver_memo.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

// The names of the rows a road ran, in order.
using TkxRoadTrace = std::vector<const char*>;

// Memos the candidate passes keep between their calls within one lookup,
// one named struct per pass, declared in the pass's own header. The reset
// gives every memo its initial value at every lookup.
struct TkxLookupPassMemos {
  TkxShortPairEvidenceMemo short_pair_evidence;  // kx_kit_short_pair_evidence_memo.h
  // get_safe_initial_fragment_candidate (kx_repairs_safe_fragment.h);
  // also named safe_fragment_computed/found/candidate.
  TkxSafeInitialFragmentMemo safe_initial_fragment;
  TkxChunkChainLookupMemo chunk_chain;  // kx_kit_chain_lookup_memo.h
  // parse_apostrophe_syllables (kx_repairs_apostrophe_boundaries.h):
  // apostrophe_syllables(_parsed).
  TkxApostropheBoundaryMemo apostrophe_boundaries;
  // is_explicit_apostrophe_key_candidate (kx_repairs_apostrophe.h).
  TkxApostropheLookupMemo apostrophe_lookup;
  // The learned query-choice helpers (kx_kit_learned_choice.h).
  TkxLearnedChoiceMemo learned_choice;
  // resolve_query_span (kx_spans_solver.h): span_cache_ready and
  // the span_* caches.
  TkxSpanSolverMemo span_solver;
  // resolve_full_query_cached (kx_promotions_resolved.h): the
  // resolved_full_query_* fields.
  TkxResolvedFullQueryMemo resolved_full_query;
  // key_has_extendable_tail_cached (kx_kit_exact_entries.h): the
  // extendable_tail_cache_* fields.
  TkxExtendableTailMemo extendable_tail;
  // current_key_has_open_tail (kx_kit_exact_entries.h): open_tail_cached
  // and open_tail.
  TkxOpenTailMemo open_tail;
};

// The later roads of the main lookup road, one of which a lookup takes when
// none of the road's earlier exits ended it.
enum class TkxMainRoadChoice { none, delayed_segment, light, full, fallback };

struct TkxCandidateBuildContext {
  // --- Engine and caches -----------------------------------------------------
  // The parts of the engine the lookup's passes reach (kx_engine_pass_reach.h),
  // made by the road that runs the lookup; read through the accessors below.
  TkxPassReach reach;
  // The engine-wide m_build_lookup_cache itself, kept across lookups.
  TkxStringMap<TkxCandidateList>* build_lookup_cache = nullptr;

  // --- Key facts (set by the set-up, read by every path and pass) ------------
  std::u16string lookup_key;
  std::int32_t syllable_count = 0;
  bool multi_syllable = false;
  std::u16string key_syllable_text;
  std::u16string zero_initial_syllable_text;
  bool zero_initial_parse_differs = false;
  bool zero_initial_resplit = false;
  bool zero_initial_split_mode = false;
  bool has_apostrophe = false;
  std::u16string apostrophe_key;
  bool has_initial_tail = false;
  bool has_dangling_initial = false;
  bool all_initials = false;
  bool full_pinyin_plus_initial = false;
  bool mixed_abbreviation = false;
  bool short_full_pinyin = false;
  bool long_full_pinyin = false;
  bool repaired_dangling_key = false;
  bool particle_last_syllable = false;
  bool reduplicated_key = false;
  TkxPinyinParseResult key_syllables;
  std::u16string last_syllable;
  // Single-character partials the first page must hold
  // (ensure_single_char_partials_in_window).
  std::int32_t single_char_partial_slot = 0;
  // Segment mode (also called segment_mode): segment candidates are on and
  // the key is all initials, or (heads of several syllables only) a key of
  // fewer than 3 syllables without a dangling initial that is not short full
  // pinyin. Set by the init stage.
  bool head_only = false;
  TkxCandidateList literal_user_words;
  TkxCandidateList mixed_abbreviation_words;
  bool delayed_segment_key = false;

  // --- Where the lookup ended: the names of the cascade stage and of the main
  // road's step that ended it (nullptr until one did), for traces and tests.
  // The names of the cascade and main-road rows this lookup ran, in order.
  TkxRoadTrace road_trace;
  const char* ended_at_stage = nullptr;
  const char* ended_at_main_road_step = nullptr;

  // --- Carried over from the previous lookup (copied by the reset) -----------
  std::u16string previous_lookup_key;
  TkxCandidateList previous_candidates;
  TkxCandidateList previous_visible_candidates;
  std::u16string previous_short_three_exact_pair_query;
  TkxStringArray previous_short_three_exact_pair_texts;

  // --- Status flags printed in the summary line -------------------------------
  bool segment_candidates_added = false;  // seg=
  bool runtime_pattern_found = false;     // runtime=
  bool redup_found = false;               // redup= (no path sets it)
  bool full_query_exact_seed = false;     // fqexact=
  bool lightweight_mode = false;          // lightweight=

  // --- Seed flags of the main road ---------------------------------------------
  bool seeded = false;
  bool seed_from_lookup = false;
  bool incomplete_tail_seed = false;
  bool dictionary_chain_pending = false;
  bool direct_path_found = false;

  // --- Working lists and candidate slots ---------------------------------------
  TkxCandidateList working_list;
  // The list one seed builder fills before it is merged into working_list.
  TkxCandidateList scratch_list;
  TkxCandidateList fixed_head_tail_list;
  TkxCandidateList segment_list;
  TkxCandidateList light_chain_candidates;
  TkxStringArray light_chain_paths;

  TkxCandidate alternate_candidate;
  std::u16string alternate_candidate_path;
  TkxCandidate safe_fragment_candidate;
  std::u16string ranked_candidate_path;
  TkxCandidate direct_path_candidate;
  TkxCandidate dictionary_chain_candidate;
  std::u16string dictionary_chain_path;
  // The chain before the light sentences built its candidate (its row's step,
  // for its exit).
  bool dictionary_chain_built = false;
  TkxCandidate head_composed_candidate;
  TkxCandidate composed_candidate;
  TkxCandidate prelight_top;
  // The function-word sentence partial a fragment row's step built, for its
  // exit (build_function_word_fragment).
  TkxCandidate function_word_fragment;
  bool function_word_fragment_built = false;

  std::u16string latest_choice_text;
  bool light_chain_multi = false;
  bool partial_reuse_merged = false;
  bool ranked_direction_revalidated = false;

  // --- Main road fields ---------------------------------------------------------
  bool ultrafast = false;
  bool runtime_pattern_seed = false;
  bool segment_structure = false;
  bool subquery_result = false;
  bool subquery_skipped = false;
  std::int32_t lookup_limit = 0;
  std::int32_t partial_room = 0;

  // --- Full-query pass and strict oracle ----------------------------------------
  // Set by ensure_full_query_exact_complete_candidate_visible once its winner
  // is on top; later runs of the lookup stop while the top still writes the
  // whole query.
  bool full_query_exact_placed = false;
  // prepare_strict_chunk_oracle (kx_kit_list_utilities.h) runs at most
  // once per lookup: strict_oracle_prepared marks the run,
  // strict_oracle_found (also called strict_oracle_ready) its answer and
  // strict_oracle_sentences (strict_oracle_candidates) the sentences.
  bool strict_oracle_prepared = false;
  bool strict_oracle_found = false;
  TkxCandidateList strict_oracle_sentences;

  // --- Pass memos -----------------------------------------------------------------
  TkxLookupPassMemos memos;
  // Set by build_measure_aware_head_partial when a measure word after a
  // numeral took the head slot.
  bool numeral_measure_used = false;

  // --- Timing and counters (millisecond ticks) ----------------------------------
  std::uint64_t start_tick = 0;
  std::uint64_t stage_tick = 0;
  std::uint64_t provider_ms = 0;
  std::int32_t cache_hits = 0;
  std::int32_t cache_misses = 0;
  // While above 0 the exact cached lookup leaves out rows whose dictionary
  // weight is not usable; the chunk-chain search raises it around its inner
  // chain builder (kx_kit_lookup_cache.h).
  std::int32_t exact_filter_depth = 0;
  std::uint64_t segment_ms = 0;
  std::uint64_t path_ms = 0;
  std::uint64_t runtime_ms = 0;
  std::uint64_t post_ms = 0;
  std::uint64_t sort_ms = 0;

  // main road
  // The sub-road the main road chose after its long-key seeding.
  TkxMainRoadChoice main_road_choice = TkxMainRoadChoice::none;

  // early cascade
  // Set once the seed stage has sent the lookup to the main road, so the
  // seed steps after it are skipped.
  bool seed_stage_done = false;

  // The key was swap-repaired by the set-up.
  bool key_repaired() const { return !last_lookup().m_last_lookup_normalized_from.empty(); }

  // --- The parts of the engine a pass reads or writes ---------------------------
  // A pass reaches the engine only through these (or the handles made of the
  // context, kx_kit_key_facts.h, kx_kit_path_services.h, kx_kit_page_services.h),
  // never through the engine itself.
  // The dictionary provider, null while no dictionary is attached.
  TkxDictionaryProvider* provider() const { return reach.dictionary->m_dictionary.get(); }
  // The configuration the lookup runs under.
  const TkxEngineConfig& mode() const { return reach.settings->m_config; }
  // The engine's candidate list, and the candidate state that holds it.
  TkxCandidateList& candidate_list() const { return reach.candidates->m_candidates; }
  TkxCandidateState& candidate_state() const { return *reach.candidates; }
  // The last lookup's facts and notes, which the passes write.
  TkxLastLookupState& last_lookup() const { return *reach.last_lookup; }
  TkxLongSearchRuntime& long_search() const { return *reach.long_search; }
  TkxSegmentPathState& segment_paths() const { return *reach.segment_paths; }
  TkxCompositionState& composition() const { return *reach.composition; }
  TkxShortQueryMemos& short_query() const { return *reach.short_query; }
  TkxConfirmedState& confirmed() const { return *reach.confirmed; }
  TkxPagingState& paging() const { return *reach.paging; }
  TkxLeftContextState& left_context() const { return *reach.left_context; }
  TkxSessionMemoryState& session() const { return *reach.session; }
  TkxSearchBudgetState& search_budget() const { return *reach.search_budget; }
  TkxLookupCacheState& lookup_caches() const { return *reach.lookup_caches; }
  TkxVisibleCacheState& visible() const { return *reach.visible; }
  TkxDebugCaptureState& debug() const { return *reach.debug; }
  TkxShortPhraseState& short_phrase() const { return *reach.short_phrase; }
  const TkxModelAttachment& models() const { return *reach.models; }
};

// The millisecond tick every lookup timing is measured with.
std::uint64_t lookup_tick();

// Clears literal_user_words and, with a provider and a key, fills it with
// the user's literal words for lookup_key (the time goes to provider_ms).
void load_literal_user_words(TkxCandidateBuildContext& ctx);

// In debug mode appends note to m_last_full_path_debug_info; otherwise does
// nothing.
void append_full_path_note(const TkxCandidateBuildContext& ctx, std::u16string_view note);

// In debug mode appends " <stage>=<ms since tick>" to
// m_last_full_path_debug_info; otherwise does nothing.
void append_stage_time(TkxCandidateBuildContext& ctx, std::u16string_view stage, std::uint64_t tick);

// count_key_syllables of the engine for text.
std::int32_t count_syllables(const TkxCandidateBuildContext& ctx, std::u16string_view text, bool zero_initial_splits);

// At least min_length characters, every one an initial-consonant letter
// (b c d f g h j k l m n p q r s t w x y z, either case).
bool is_all_initial_letters_key(std::u16string_view key, std::size_t min_length);

// --- Key tests of the set-up ------------------------------------------------------
// Full syllables followed by a bare initial (zh, ch, sh count as one), or a
// parse ending in one or two bare initials after full syllables; never for a
// full-pinyin text.
bool key_has_initial_tail(TkxCandidateBuildContext& ctx, std::u16string_view composition);
// More than one syllable and a bare initial before the last one (all-initial
// keys of fewer than 5 syllables excluded).
bool key_has_inner_initial_syllable(TkxCandidateBuildContext& ctx, std::u16string_view composition);
// A key of at least 3 letters that is not itself full pinyin, whose last
// letter is an initial and whose rest is full pinyin or one syllable shorter
// than the key.
bool key_is_full_pinyin_plus_initial(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                     std::int32_t syllable_count);
// At least 5 syllables, every one a bare initial.
bool is_all_initials_key(TkxCandidateBuildContext& ctx, std::u16string_view composition);

// --- Stages of the set-up, in the order the cascade runs them -----------------------
// Per-lookup reset of the context: the clock, counters, memos and trace
// start again, and the context takes what the lookup carries over from the one
// before. The road runs the engine state's reset first
// (reset_state_for_lookup, kx_engine_lookup_reset.h) and hands its answer here.
void reset_lookup(TkxCandidateBuildContext& ctx, TkxLookupCarryOver carried);
// The lookup key with the mixed-abbreviation test and the swap repair; true
// when the key is all initials (the all-initials row ends the lookup then).
bool set_up_lookup_key(TkxCandidateBuildContext& ctx);
// Apostrophe key, syllable texts and counts, dangling initials, full pinyin
// plus initial.
void set_up_key_facts(TkxCandidateBuildContext& ctx);
// Particle last syllable and the short, long and mixed-abbreviation shapes.
void set_up_short_key_facts(TkxCandidateBuildContext& ctx);
// Delayed segment key, repaired dangling key, reduplication, the partial
// slot, the "tinit" stage time, the cleared slots of the main road, head_only.
void set_up_init_stage(TkxCandidateBuildContext& ctx);

// Whether the lookup has a dictionary to ask (the provider is attached).
inline bool has_dictionary(const TkxCandidateBuildContext& ctx) { return ctx.provider() != nullptr; }

// --- Summary and timing lines -----------------------------------------------------
// "multi=%d seg=%d dangling=%d head_only=%d runtime=%d redup=%d <marker> allinit=%d".
// Times one direct provider call into provider_ms.
template <class F>
bool timed_provider_call(TkxCandidateBuildContext& ctx, F&& call) {
  const std::uint64_t begin = lookup_tick();
  const bool result = call(*ctx.provider());
  ctx.provider_ms += lookup_tick() - begin;
  return result;
}

// The six flags every summary line starts with: "multi=.. seg=.. dangling=.. head_only=.. runtime=.. redup=..".
std::u16string six_flag_head(const TkxCandidateBuildContext& ctx);
std::u16string six_flag_summary(const TkxCandidateBuildContext& ctx, std::u16string_view marker);
// "perf=[lk=.. seg=.. path=.. rt=.. post=.. sort=.. cache=h/m total=..]" into
// m_last_lookup_timing_info, in every mode.
void write_full_perf_line(TkxCandidateBuildContext& ctx);
// The same with seg, path, rt, post and sort printed as 0 (reuse rows).
void write_short_perf_line(TkxCandidateBuildContext& ctx);
// The debug line of the list's first candidate, empty for an empty list.
std::u16string top_list_debug(TkxCandidateBuildContext& ctx);
// The same behind a blank, to append to a debug line; empty for an empty list.
std::u16string top_list_note(TkxCandidateBuildContext& ctx);
// Whether a summary line carries one of the raw prefix markers
// ("shortprefixraw=1", "short2prefixraw=1", "short4prefixraw=1") that make
// the prefix-partial finisher set m_last_lookup_prefix_partial_fast. Summary
// lines are formatted in every mode, so the flag does not depend on debug mode.
bool summary_marks_prefix_partial(std::u16string_view summary);
// For a list the next keystroke must not extend: clears
// m_last_candidates_incrementally_reusable and the last ranked query and path.
void mark_list_not_extendable(TkxCandidateBuildContext& ctx);
// Fixes cand as the page's top for this composition and key.
void set_forced_visible_top(TkxCandidateBuildContext& ctx, const TkxCandidate& cand, bool from_incremental_lm_prefix);

}  // namespace kx
