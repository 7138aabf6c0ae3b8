// The lookup behind the refresh driver. This is its first working road: the
// per-lookup reset and the set-up of the lookup key (with the swapped-letter
// repair and the literal user words) are complete; the cascade of fast paths
// and the main road are reduced to the provider's own ranked list, else the
// raw composition as the fallback candidate; the steps that close every
// lookup (literal user words in front, the penalised-candidate filter and the
// last ranked top path) run as they always will.
#include "common/kx_text.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_pending_commit.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/lookup/kx_lookup_build_context.h"
#include "input/kx_pinyin_parser.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

// Millisecond readings from the clock that append_stage_time also uses, so they can be subtracted
// from each other.
std::uint64_t tick() { return lookup_tick(); }

// Full syllables followed by one or two bare initials (zh, ch, sh count as
// one): the user is starting the next syllable.
bool key_has_initial_tail(std::u16string_view composition) {
  const std::u16string lowered = ascii_lower(composition);
  TkxPinyinParseResult parse = TkxPinyinParser().parse(lowered);
  // Must run before counting, or a trailing zh would be taken for two initials.
  merge_retroflex_initial_pieces(parse);
  // Counts back from the end and stops at two. With pieces wo, m, h, k it stops after k and h, and
  // the check below then rejects the key because m is also a bare initial.
  std::size_t bare = 0;
  while (bare < parse.size() && bare < 2 && is_pinyin_initial(parse[parse.size() - 1 - bare].text)) ++bare;
  // No bare initial means the key ends in a full syllable. If all pieces are bare, there is no
  // full syllable in front and the key is an abbreviation, not a started syllable.
  if (bare == 0 || bare == parse.size()) return false;
  for (std::size_t i = 0; i + bare < parse.size(); ++i)
    if (!is_pinyin_syllable(parse[i].text) || is_pinyin_initial(parse[i].text)) return false;
  return true;
}

// Clears what the last lookup left in the engine, but first hands the parts the new lookup may
// reuse to the context. Each copy has to come before the matching clear, and the two flags have to
// be read before they are overwritten further down.
void reset_lookup(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = *ctx.engine;
  e.m_lookup_context_query_bonus_cache.clear();
  e.m_lookup_context_query_latest_bonus_cache.clear();
  ctx.start_tick = tick();
  ctx.provider_ms = 0;

  e.m_short_two_single_pair_query.clear();
  e.m_short_two_single_pair_texts.clear();
  ctx.previous_short_three_exact_pair_query = e.m_short_three_exact_pair_query;
  ctx.previous_short_three_exact_pair_texts = e.m_short_three_exact_pair_texts;
  // Read before the flag is dropped below; an invalid cache leaves the context's list empty.
  if (e.m_visible_candidates_cache_valid) ctx.previous_visible_candidates = e.m_visible_candidates_cache;
  e.m_short_three_exact_pair_query.clear();
  e.m_short_three_exact_pair_texts.clear();
  e.m_short_three_char_pair_path.clear();
  e.m_short_three_char_pair_evidence = 0;
  e.m_short_exact_lexicon_completion_query.clear();
  e.m_short_exact_lexicon_completion_texts.clear();
  e.m_short_exact_lexicon_completion_candidates.clear();

  // Key and candidates are passed on together, and only if the last lookup left its list reusable.
  // merge_literal_user_words withdraws that, so a list with literal words in front is not taken as
  // a base.
  if (e.m_last_candidates_incrementally_reusable) {
    ctx.previous_lookup_key = e.m_last_lookup_key;
    ctx.previous_candidates = e.m_candidates;
  }

  // Reusable is the starting assumption for each lookup; a later step that changes the list in a
  // special way has to withdraw it.
  e.m_last_candidates_incrementally_reusable = true;
  e.m_visible_candidates_cache_valid = false;
  e.m_long_visible_candidate_pool_cache_valid = false;
  e.m_candidates.clear();
  e.m_page_index = 0;
  e.m_selected_index = 0;
  e.m_candidate_navigation_started = false;
  e.m_candidate_paging_expanded = false;

  e.m_last_lookup_key.clear();
  e.m_last_lookup_normalized_from.clear();
  e.m_last_lookup_syllable_count = 0;
  e.m_last_three_syllable_partial_preference_kind = 0;
  e.m_last_three_syllable_head_exact_text.clear();
  e.m_last_three_syllable_head_strength = 0;
  e.m_last_three_syllable_tail_strength = 0;
  e.m_last_three_syllable_first_single_strength = 0;
  e.m_last_three_syllable_last_single_strength = 0;
  e.m_last_three_syllable_head_path_bonus = 0;
  e.m_last_three_syllable_tail_path_bonus = 0;
  e.m_last_three_syllable_partial_debug_info.clear();
  e.m_last_full_path_debug_info.clear();
  e.m_last_lookup_debug_extra.clear();
  e.m_last_lookup_timing_info.clear();
  e.m_last_lookup_all_initial_fast = false;
  e.m_last_lookup_literal_user_fast = false;
  e.m_last_lookup_prefix_partial_fast = false;
  e.m_last_lookup_short312_head_fast = false;
  e.m_last_lookup_incremental_partial_reuse = false;
  e.m_runtime_chain_text.clear();
  e.m_runtime_common_pattern_text.clear();
  e.m_runtime_redup_text.clear();
  e.m_runtime_long_chain_candidates.clear();
  e.m_runtime_long_complete_pool_candidates.clear();
  e.m_runtime_long_retained_exact_edges.clear();

  reset_segment_path_state(e);
  clear_lookup_caches(e);
}

}  // namespace

// Needs ctx.lookup_key to be set. The list is emptied before the early return, so without a
// provider or a key no words from an earlier load remain.
void load_literal_user_words(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = *ctx.engine;
  ctx.literal_user_words.clear();
  if (!e.m_dictionary || ctx.lookup_key.empty()) return;
  const std::uint64_t begin = tick();
  e.m_dictionary->lookup_literal_user_words(ctx.lookup_key, ctx.literal_user_words);
  ctx.provider_ms += tick() - begin;
}

namespace {

// The lookup key and the facts about it that every later step reads.
void set_up_lookup_key(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = *ctx.engine;
  ctx.lookup_key = normalize_lookup_key(e.m_composition_text);
  e.m_last_lookup_key = ctx.lookup_key;
  // Loaded before the swapped-letter repair, so the words belong to the key as typed. The repair
  // below changes the key but does not load them again.
  load_literal_user_words(ctx);
  ctx.has_initial_tail = key_has_initial_tail(e.m_composition_text);

  // Repair is tried only for a key that is neither full pinyin nor the start of a next syllable,
  // because both of those already make sense as typed.
  if (!ctx.has_initial_tail && !is_full_pinyin_key(e, ctx.lookup_key)) {
    bool mixed_words = false;
    if (e.m_dictionary) {
      ctx.mixed_abbreviation_words.clear();
      const std::uint64_t begin = tick();
      mixed_words = e.m_dictionary->lookup_mixed_abbreviation_words(ctx.lookup_key, ctx.mixed_abbreviation_words);
      ctx.provider_ms += tick() - begin;
    }
    // If the provider knows words for the key as a mixed abbreviation, the odd spelling is
    // intended and must not be rewritten.
    if (!mixed_words) {
      // A short key may be repaired only when it is the very key recorded in
      // m_partial_tail_swap_key.
      const bool allow_short = !e.m_partial_tail_swap_key.empty() && e.m_partial_tail_swap_key == ctx.lookup_key;
      ctx.swap_repaired_key = repair_swapped_letters(e, ctx.lookup_key, allow_short);
      if (!ctx.swap_repaired_key.empty() && !same_text_ascii_ci(ctx.swap_repaired_key, ctx.lookup_key)) {
        // The typed key has to be saved before it is replaced. A filled
        // m_last_lookup_normalized_from also serves below as the sign that a repair took place,
        // which works because reset_lookup emptied it.
        e.m_last_lookup_normalized_from = ctx.lookup_key;
        ctx.lookup_key = ctx.swap_repaired_key;
      }
    }
  }
  // Stored a second time because the repair may have replaced the key since the first store.
  e.m_last_lookup_key = ctx.lookup_key;

  const bool repaired = !e.m_last_lookup_normalized_from.empty();
  ctx.has_apostrophe = e.m_composition_text.find(u'\'') != std::u16string::npos;
  // After a repair the composition still holds the letters as typed, so the syllables must come
  // from the repaired key. Otherwise the composition goes first, and the key is used only when the
  // composition yields nothing.
  if (repaired) {
    ctx.key_syllable_text = join_key_syllables(ctx.lookup_key, false);
  } else {
    ctx.key_syllable_text = join_key_syllables(e.m_composition_text, false);
    if (ctx.key_syllable_text.empty()) ctx.key_syllable_text = join_key_syllables(ctx.lookup_key, false);
  }
  // Depends only on whether any syllable text was produced, not on the syllable count worked out
  // below.
  ctx.multi_syllable = !ctx.key_syllable_text.empty();
  if (repaired && !ctx.has_initial_tail) ctx.has_dangling_initial = true;
  if (repaired) {
    ctx.syllable_count = count_key_syllables(e, ctx.lookup_key, false);
  } else {
    ctx.syllable_count = count_key_syllables(e, e.m_composition_text, false);
    // The same fallback as for the syllable text: a count below 1 from the composition is replaced
    // by the count from the normalized key.
    if (ctx.syllable_count < 1) ctx.syllable_count = count_key_syllables(e, ctx.lookup_key, false);
  }
  e.m_last_lookup_syllable_count = ctx.syllable_count;
}

// The road text is appended straight after redup=0, so it has to bring its own leading space.
std::u16string summary_line(const TkxCandidateBuildContext& ctx, const char16_t* road) {
  return u"multi=" + int_to_text(ctx.multi_syllable ? 1 : 0) + u" seg=0 dangling=" +
         int_to_text(ctx.has_dangling_initial ? 1 : 0) + u" head_only=0 runtime=0 redup=0" + road + u" allinit=0";
}

// lk sums the time spent in provider calls, while total runs from reset_lookup to this point. The
// closing steps of build_candidates_core come later and are in neither figure.
void write_perf_line(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = *ctx.engine;
  e.m_last_lookup_timing_info = u"perf=[lk=" + int_to_text(static_cast<std::int64_t>(ctx.provider_ms)) +
                                u" seg=0 path=0 rt=0 post=0 sort=0 cache=0/0 total=" +
                                int_to_text(static_cast<std::int64_t>(tick() - ctx.start_tick)) + u"]";
}

}  // namespace

void run_lookup_cascade(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = *ctx.engine;
  reset_lookup(ctx);
  // The reset has already emptied the candidates, so an empty composition ends with no candidate
  // at all, not even the fallback.
  if (e.m_composition_text.empty()) {
    e.m_partial_tail_swap_key.clear();
    return;
  }
  set_up_lookup_key(ctx);

  const char16_t* road = u" lookup=1";
  if (e.m_dictionary && !ctx.lookup_key.empty()) {
    const std::uint64_t begin = tick();
    e.m_dictionary->lookup(ctx.lookup_key, e.m_candidates);
    ctx.provider_ms += tick() - begin;
    const std::size_t limit = static_cast<std::size_t>(candidate_lookup_limit(e));
    if (e.m_candidates.size() > limit) e.m_candidates.resize(limit);
  }
  // Reached with no provider, with an empty key or with an empty answer. A non-empty composition
  // therefore leaves this function with at least one candidate.
  if (e.m_candidates.empty()) {
    // Nothing found: the composition itself is the one candidate.
    TkxCandidate fallback;
    fallback.text = e.m_composition_display_text.empty() ? e.m_composition_text : e.m_composition_display_text;
    fallback.comment = ctx.key_syllable_text;
    e.m_candidates.push_back(std::move(fallback));
    road = u" fallback=1";
  }

  write_perf_line(ctx);
  if (e.m_config.debug_mode) e.m_last_lookup_debug_extra = summary_line(ctx, road);
}

namespace {

// Literal user words (text the user entered for exactly this key) go in
// front of every other candidate.
void merge_literal_user_words(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = *ctx.engine;
  if (ctx.literal_user_words.empty()) return;
  // The literal list is passed first, which puts its words in front. Merging can exceed the lookup
  // limit again, so the list is cut once more below, and the cut falls on the end of the list.
  e.m_candidates = merge_candidate_lists(e, ctx.literal_user_words, e.m_candidates, 0);
  const std::int32_t limit = candidate_lookup_limit(e);
  if (limit > 0 && e.m_candidates.size() > static_cast<std::size_t>(limit))
    e.m_candidates.resize(static_cast<std::size_t>(limit));
  e.m_last_lookup_literal_user_fast = true;
  // Paths built for the old order would no longer match the candidates by position. The visible
  // list and its source indices are dropped further down for the same reason.
  e.m_candidate_segment_paths.clear();
  filter_penalized_candidates(e);
  e.m_visible_candidates_cache_valid = false;
  e.m_visible_candidates_cache.clear();
  e.m_visible_candidate_source_indices_cache.clear();
  e.m_page_index = 0;
  e.m_selected_index = 0;
  // Makes the next reset_lookup pass on neither this key nor this list, as the words in front
  // belong to exactly this key.
  e.m_last_candidates_incrementally_reusable = false;
  if (e.m_config.debug_mode) e.m_last_lookup_debug_extra = trim(e.m_last_lookup_debug_extra + u" literaluser=1");
}

}  // namespace

std::uint64_t lookup_tick() { return current_clock().now_ms(); }

// Adds text only in debug mode. The since value has to come from lookup_tick, because the
// difference is taken against that clock.
void append_stage_time(TkxCandidateBuildContext& ctx, std::u16string_view stage, std::uint64_t since) {
  TkxEngineState& e = *ctx.engine;
  if (!e.m_config.debug_mode) return;
  e.m_last_full_path_debug_info += u" " + std::u16string(stage) + u"=" + int_to_text(static_cast<std::int64_t>(lookup_tick() - since));
}

std::int32_t count_syllables(const TkxCandidateBuildContext& ctx, std::u16string_view text, bool zero_initial_splits) {
  return count_key_syllables(*ctx.engine, std::u16string(text), zero_initial_splits);
}

// True when the key consists only of ASCII letters of either case that are not vowels: wm passes
// and wo does not. A digit or an apostrophe also makes it false.
bool is_all_initial_letters_key(std::u16string_view key, std::size_t min_length) {
  if (key.size() < min_length) return false;
  for (char16_t c : key) {
    const char16_t l = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    if (l < u'a' || l > u'z') return false;
    // The letter v is grouped with the vowels because it stands for ü in typed pinyin.
    if (l == u'a' || l == u'e' || l == u'i' || l == u'o' || l == u'u' || l == u'v') return false;
  }
  return true;
}

// Runs one whole lookup: the cascade builds the list, literal user words go in front, penalised
// candidates are dropped, and only then is the top path taken from what is left.
void build_candidates_core(TkxEngineState& e) {
  clear_long_search_debug_state(e);
  // The remembered tail is kept only while the composition is exactly its query. This has to be
  // settled before the lookup starts.
  if (normalize_lookup_key(e.m_composition_text) != e.m_short_exact_pair_tail_query) clear_pair_tail_memo(e);

  TkxCandidateBuildContext ctx;
  ctx.engine = &e;
  // Points to the engine's own cache, so its entries outlive this context, which ends with the
  // call.
  ctx.build_lookup_cache = &e.m_build_lookup_cache;
  run_lookup_cascade(ctx);

  merge_literal_user_words(ctx);
  // Needed here as well, because merge_literal_user_words returns before its own filtering when
  // there are no literal words. It must come before the top path is updated, or a dropped
  // candidate could supply that path.
  filter_penalized_candidates(e);
  update_last_ranked_top_path(e);
  e.m_page_index = 0;
  e.m_selected_index = 0;
}

}  // namespace kx
