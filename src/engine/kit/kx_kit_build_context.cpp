// The set-up of every lookup: the per-lookup reset, the lookup key with its
// repairs, and the key facts every later path and pass reads; plus the
// summary and timing lines the paths share.
#include "engine/kit/kx_kit_build_context.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_learned_evidence.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_pending_commit.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_path_services.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

// The syllable-walking key tests below share this parse, so they agree on two points: letters are
// lowered first, and the merge makes zh, ch or sh count as one bare initial instead of two.
TkxPinyinParseResult parse_lowered(std::u16string_view text) {
  TkxPinyinParseResult parse = TkxPinyinParser().parse(ascii_lower(text));
  merge_retroflex_initial_pieces(parse);
  return parse;
}

bool is_bare_initial(const TkxPinyinSyllable& syllable) { return is_pinyin_initial(syllable.text); }

// The second condition keeps a piece that both tables accept from counting as full and bare at
// once.
bool is_full_syllable(const TkxPinyinSyllable& syllable) {
  return is_pinyin_syllable(syllable.text) && !is_pinyin_initial(syllable.text);
}

// v is refused along with the vowels: pinyin typing uses it for ü, and it starts no syllable.
bool is_initial_letter(char16_t c) {
  const char16_t l = ascii_lower_char(c);
  if (l < u'a' || l > u'z') return false;
  return l != u'a' && l != u'e' && l != u'i' && l != u'o' && l != u'u' && l != u'v';
}

}  // namespace

std::uint64_t lookup_tick() { return current_clock().now_ms(); }

// The list is cleared before the early return, so a missing provider or an empty key leaves it
// empty instead of holding words of another key. set_up_lookup_key calls this before the swap
// repair, so there the words are looked up for the unrepaired key.
void load_literal_user_words(TkxCandidateBuildContext& ctx) {
  ctx.literal_user_words.clear();
  if (!ctx.provider() || ctx.lookup_key.empty()) return;
  const std::uint64_t begin = lookup_tick();
  ctx.provider()->lookup_literal_user_words(ctx.lookup_key, ctx.literal_user_words);
  ctx.provider_ms += lookup_tick() - begin;
}

// The context can be const although text is written: last_lookup() hands out a reference to the
// engine's state, not to a member of the context.
void append_full_path_note(const TkxCandidateBuildContext& ctx, std::u16string_view note) {
  if (ctx.mode().debug_mode) ctx.last_lookup().m_last_full_path_debug_info += note;
}

void append_stage_time(TkxCandidateBuildContext& ctx, std::u16string_view stage, std::uint64_t since) {
  if (!ctx.mode().debug_mode) return;
  std::u16string& info = ctx.last_lookup().m_last_full_path_debug_info;
  info += u' ';
  info += stage;
  info += u'=';
  info += int_to_text(static_cast<std::int64_t>(lookup_tick() - since));
}

std::int32_t count_syllables(const TkxCandidateBuildContext& ctx, std::u16string_view text, bool zero_initial_splits) {
  return key_reading(ctx).count_key_syllables(std::u16string(text), zero_initial_splits);
}

// Tests single letters without a parse, so zh counts as two towards min_length. With a min_length
// of 0 an empty key would pass.
bool is_all_initial_letters_key(std::u16string_view key, std::size_t min_length) {
  if (key.size() < min_length) return false;
  for (char16_t c : key)
    if (!is_initial_letter(c)) return false;
  return true;
}

// --- Key tests -----------------------------------------------------------------------

bool key_has_initial_tail(TkxCandidateBuildContext& ctx, std::u16string_view composition) {
  const std::u16string lowered = ascii_lower(composition);
  if (lowered.empty() || key_reading(ctx).is_full_pinyin_key(lowered)) return false;
  const TkxPinyinParseResult parse = parse_lowered(lowered);
  // Counts bare initials from the end and stops at 2. For the pieces ni, h, m, l it stops after l
  // and m, and the loop below then meets the bare h and answers false; for ni, h, m the answer is
  // true.
  std::size_t bare = 0;
  while (bare < parse.size() && bare < 2 && is_bare_initial(parse[parse.size() - 1 - bare])) ++bare;
  // With no bare ending there is no tail, and with bare pieces alone there is no full syllable for
  // a tail to follow. An empty parse leaves bare at 0 and ends here too.
  if (bare == 0 || bare == parse.size()) return false;
  for (std::size_t i = 0; i + bare < parse.size(); ++i)
    if (!is_full_syllable(parse[i])) return false;
  return true;
}

bool key_has_inner_initial_syllable(TkxCandidateBuildContext&, std::u16string_view composition) {
  const TkxPinyinParseResult parse = parse_lowered(composition);
  if (parse.size() < 2) return false;
  bool all_bare = true;
  for (const TkxPinyinSyllable& syllable : parse) all_bare = all_bare && is_bare_initial(syllable);
  // Two to four bare pieces are refused here. From five on, the loop below finds the first piece
  // bare, so such a key passes this test and is_all_initials_key alike.
  if (all_bare && parse.size() < 5) return false;
  // The last piece is left out, because a bare initial at the very end is a tail and not an inner
  // one: ni, h answers false, while n, hao answers true.
  for (std::size_t i = 0; i + 1 < parse.size(); ++i)
    if (is_bare_initial(parse[i])) return true;
  return false;
}

bool key_is_full_pinyin_plus_initial(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                     std::int32_t syllable_count) {
  // A key that parses as full pinyin ends in a final, not in a bare initial.
  if (key.size() < 3 || key_reading(ctx).is_full_pinyin_key(key)) return false;
  const char16_t last = ascii_lower_char(key.back());
  if (!is_initial_letter(last) || !is_pinyin_initial(std::u16string(1, last))) return false;
  const std::u16string rest = key.substr(0, key.size() - 1);
  if (key_reading(ctx).is_full_pinyin_key(rest)) return true;
  // A rest that is not full pinyin still qualifies when the last letter accounts for exactly one
  // syllable: with syllable_count 3 the rest must count 2. The caller therefore has to settle the
  // count before it asks.
  return key_reading(ctx).count_key_syllables(rest, false) == syllable_count - 1;
}

// Counts parsed pieces, unlike is_all_initial_letters_key, which counts letters: zhbdf has five
// letters but only the four pieces zh, b, d, f, so it is refused.
bool is_all_initials_key(TkxCandidateBuildContext&, std::u16string_view composition) {
  const TkxPinyinParseResult parse = parse_lowered(composition);
  if (parse.size() < 5) return false;
  for (const TkxPinyinSyllable& syllable : parse)
    if (!is_bare_initial(syllable)) return false;
  return true;
}

// --- Reset -----------------------------------------------------------------------------

void reset_lookup(TkxCandidateBuildContext& ctx, TkxLookupCarryOver carried) {
  // The key facts are not assigned here; the set-up steps below do that, so they are not valid for
  // the new lookup right after this reset. The later total time is measured from this tick.
  ctx.start_tick = lookup_tick();
  ctx.stage_tick = ctx.start_tick;
  ctx.cache_hits = 0;
  ctx.cache_misses = 0;
  ctx.provider_ms = 0;
  ctx.segment_ms = 0;
  ctx.path_ms = 0;
  ctx.runtime_ms = 0;
  ctx.post_ms = 0;
  ctx.sort_ms = 0;
  // Replacing the whole struct also covers a memo added to it later. A memo that outlived its
  // lookup would answer for another key.
  ctx.memos = TkxLookupPassMemos{};
  ctx.road_trace.clear();
  ctx.ended_at_stage = nullptr;
  ctx.ended_at_main_road_step = nullptr;
  // carried was taken by value and is used up here, so the texts and candidate lists are moved
  // into the context without another copy.
  ctx.previous_short_three_exact_pair_query = std::move(carried.previous_short_three_exact_pair_query);
  ctx.previous_short_three_exact_pair_texts = std::move(carried.previous_short_three_exact_pair_texts);
  ctx.previous_visible_candidates = std::move(carried.previous_visible_candidates);
  ctx.previous_lookup_key = std::move(carried.previous_lookup_key);
  ctx.previous_candidates = std::move(carried.previous_candidates);
  ctx.numeral_measure_used = false;
}

// --- Set-up of the key -------------------------------------------------------------------

bool set_up_lookup_key(TkxCandidateBuildContext& ctx) {
  TkxLastLookupState& last = ctx.last_lookup();
  const std::u16string& composition = ctx.composition().m_composition_text;
  const TkxKeyReading reading = key_reading(ctx);
  ctx.segment_candidates_added = false;
  ctx.seeded = false;
  ctx.seed_from_lookup = false;
  ctx.lookup_key = normalize_lookup_key(composition);
  last.m_last_lookup_key = ctx.lookup_key;
  load_literal_user_words(ctx);
  ctx.has_initial_tail = key_has_initial_tail(ctx, composition);

  // A key that already reads as full pinyin, or as full syllables with a bare tail, stays as
  // typed. Only a key with neither reading is a case for the swap repair.
  if (!ctx.has_initial_tail && !reading.is_full_pinyin_key(ctx.lookup_key)) {
    bool mixed_words = false;
    if (ctx.provider()) {
      ctx.mixed_abbreviation_words.clear();
      const std::uint64_t begin = lookup_tick();
      mixed_words = ctx.provider()->lookup_mixed_abbreviation_words(ctx.lookup_key, ctx.mixed_abbreviation_words);
      ctx.provider_ms += lookup_tick() - begin;
    }
    // Words found for the key as it stands take precedence over rewriting it. Without a provider
    // mixed_words stays false, so the repair is still tried.
    if (!mixed_words) {
      // The emptiness test keeps an unset swap key from matching an empty lookup key.
      const bool allow_short = !last.m_partial_tail_swap_key.empty() && last.m_partial_tail_swap_key == ctx.lookup_key;
      const std::u16string repaired = repair_swapped_letters(reading, ctx.lookup_key, allow_short);
      // key_repaired() answers by whether m_last_lookup_normalized_from holds text, so it is
      // written only for a real change. An empty repair, or one that differs in letter case alone,
      // leaves the key counted as typed.
      if (!repaired.empty() && !same_text_ascii_ci(repaired, ctx.lookup_key)) {
        last.m_last_lookup_normalized_from = ctx.lookup_key;
        ctx.lookup_key = repaired;
      }
    }
  }
  last.m_last_lookup_key = ctx.lookup_key;
  // Judged on the final key, after any repair. An all-initials key of seven letters answers false
  // and goes on through the rest of the set-up.
  return is_all_initial_letters_key(ctx.lookup_key, 8);
}

void set_up_key_facts(TkxCandidateBuildContext& ctx) {
  // Needs set_up_lookup_key to have run. The answer decides below whether syllable texts and
  // counts come from the repaired key or from the composition, which still holds the swapped
  // letters.
  const bool repaired = ctx.key_repaired();
  const std::u16string& composition = ctx.composition().m_composition_text;

  ctx.has_apostrophe = composition.find(u'\'') != std::u16string::npos;
  ctx.apostrophe_key.clear();
  if (ctx.has_apostrophe) ctx.apostrophe_key = ascii_lower(normalize_umlaut_spelling(trim(composition)));

  // Syllable texts under one parse: the repaired key when there is one, else
  // the composition as typed, falling back to the normalized key.
  const auto syllable_text = [&](bool zero_initial) {
    if (repaired) return join_key_syllables(ctx.lookup_key, zero_initial);
    std::u16string text = join_key_syllables(composition, zero_initial);
    if (text.empty()) text = join_key_syllables(ctx.lookup_key, zero_initial);
    return text;
  };
  ctx.key_syllable_text = syllable_text(false);
  ctx.zero_initial_split_mode = false;
  // Follows from the joined text, not from syllable_count, which is counted separately further
  // down.
  ctx.multi_syllable = !ctx.key_syllable_text.empty();
  ctx.zero_initial_syllable_text = syllable_text(true);
  ctx.zero_initial_parse_differs = !ctx.zero_initial_syllable_text.empty() &&
                                   !same_text_ascii_ci(ctx.zero_initial_syllable_text, ctx.key_syllable_text);
  ctx.zero_initial_resplit = false;
  if (ctx.zero_initial_parse_differs) {
    ctx.zero_initial_resplit = has_zero_initial_resplit(composition);
    // The normalized key gets a second try only when it differs from the composition; for equal
    // texts the answer would be the same.
    if (!ctx.zero_initial_resplit && ctx.lookup_key != composition)
      ctx.zero_initial_resplit = has_zero_initial_resplit(ctx.lookup_key);
  }

  ctx.has_dangling_initial = !ctx.has_initial_tail && key_has_inner_initial_syllable(ctx, composition);
  ctx.all_initials = is_all_initials_key(ctx, composition);
  // A repaired key without a tail counts as dangling whatever the parse of its composition said.
  // The full_pinyin_plus_initial rule below can still withdraw this.
  if (repaired && !ctx.has_initial_tail) ctx.has_dangling_initial = true;

  if (repaired) {
    ctx.syllable_count = count_syllables(ctx, ctx.lookup_key, false);
  } else {
    ctx.syllable_count = count_syllables(ctx, composition, false);
    if (ctx.syllable_count < 1) ctx.syllable_count = count_syllables(ctx, ctx.lookup_key, false);
  }

  // Must come after the count, which the key test takes as an argument; a tail found earlier
  // settles the matter without that test. From here on full_pinyin_plus_initial and
  // has_dangling_initial are never both true.
  ctx.full_pinyin_plus_initial =
      ctx.has_initial_tail || key_is_full_pinyin_plus_initial(ctx, ctx.lookup_key, ctx.syllable_count);
  if (ctx.full_pinyin_plus_initial) ctx.has_dangling_initial = false;

  if (repaired && !ctx.full_pinyin_plus_initial && key_reading(ctx).is_full_pinyin_key(ctx.lookup_key)) {
    ctx.syllable_count = count_syllables(ctx, ctx.lookup_key, false);
    // When the repair leaves a single syllable, multi_syllable is withdrawn together with the
    // joined texts. The mixed, short and long shapes, repaired_dangling_key and head_only all
    // require it, so they stay off for such a key.
    if (ctx.syllable_count <= 1) {
      ctx.multi_syllable = false;
      ctx.key_syllable_text.clear();
      ctx.zero_initial_syllable_text.clear();
    }
  }
  ctx.last_lookup().m_last_lookup_syllable_count = ctx.syllable_count;
}

void set_up_short_key_facts(TkxCandidateBuildContext& ctx) {
  const TkxKeyReading reading = key_reading(ctx);
  const std::int32_t n = ctx.syllable_count;
  ctx.particle_last_syllable = false;
  ctx.key_syllables.clear();
  ctx.last_syllable.clear();
  // Only four-syllable keys get their syllables split out; for other counts key_syllables and
  // last_syllable stay empty.
  if (n == 4) {
    ctx.key_syllables = reading.split_syllables(normalize_lookup_key(ctx.lookup_key), false);
    // The split may yield another number of pieces than the count did, so index 3 is read only
    // after this check.
    if (ctx.key_syllables.size() == 4) {
      ctx.last_syllable = normalize_lookup_key(ctx.key_syllables[3].text);
      static const char16_t* const particles[] = {u"de", u"le", u"zhe", u"la", u"ba", u"ma", u"a"};
      for (const char16_t* particle : particles)
        if (ctx.last_syllable == particle) ctx.particle_last_syllable = true;
    }
  }
  const bool full_pinyin = reading.is_full_pinyin_key(ctx.lookup_key);
  // A full-pinyin key qualifies only when it was repaired. A repaired full-pinyin key of six
  // syllables is thus mixed and, by the next rule, not short, although its length would fit.
  ctx.mixed_abbreviation = ctx.multi_syllable && ctx.has_dangling_initial && n <= 8 && !ctx.full_pinyin_plus_initial &&
                           (ctx.key_repaired() || !full_pinyin);
  ctx.short_full_pinyin = ctx.multi_syllable && n >= 2 && n <= 8 && full_pinyin && !ctx.mixed_abbreviation;
  // Full-pinyin keys of 9 to 11 syllables are neither short nor long: n = 10 leaves both flags
  // false, n = 12 sets this one.
  ctx.long_full_pinyin = ctx.multi_syllable && n > 11 && full_pinyin;
}

void set_up_init_stage(TkxCandidateBuildContext& ctx) {
  const TkxEngineConfig& config = ctx.mode();
  const std::int32_t n = ctx.syllable_count;
  const bool full_pinyin = key_reading(ctx).is_full_pinyin_key(ctx.lookup_key);

  ctx.delayed_segment_key = is_delayed_segment_key(ctx);
  ctx.repaired_dangling_key =
      ctx.multi_syllable && ctx.key_repaired() && ctx.has_dangling_initial && full_pinyin && n > 4;
  ctx.reduplicated_key = is_reduplicated_syllable_key(ctx, ctx.lookup_key);

  // Starts at 2 for a reduplicated key and at 1 otherwise; a multi-syllable full-pinyin key then
  // gets 2 at four or five syllables and 3 from six on. A reduplicated key with n = 3 keeps 2, and
  // one with n = 6 gets 3.
  ctx.single_char_partial_slot = ctx.reduplicated_key ? 2 : 1;
  if (ctx.multi_syllable && full_pinyin) {
    if (n > 5) {
      if (ctx.single_char_partial_slot < 4) ctx.single_char_partial_slot = 3;
    } else if (n == 4 || n == 5) {
      if (ctx.single_char_partial_slot < 3) ctx.single_char_partial_slot = 2;
    }
  }
  // Measured from the start of the lookup, so the figure includes the key set-up and its provider
  // calls, not this stage alone.
  append_stage_time(ctx, u"tinit", ctx.start_tick);

  ctx.runtime_pattern_found = false;
  ctx.redup_found = false;
  ctx.full_query_exact_seed = false;
  ctx.direct_path_found = false;
  ctx.dictionary_chain_pending = false;
  ctx.lightweight_mode = false;
  ctx.safe_fragment_candidate = TkxCandidate{};
  ctx.alternate_candidate = TkxCandidate{};
  ctx.alternate_candidate_path.clear();
  ctx.latest_choice_text.clear();
  // Emptied a second time after reset_lookup, which drops an answer stored between the reset and
  // this point.
  ctx.memos.safe_initial_fragment = TkxSafeInitialFragmentMemo{};
  ctx.ultrafast = false;
  ctx.runtime_pattern_seed = false;
  ctx.segment_structure = false;
  ctx.subquery_result = false;
  ctx.subquery_skipped = false;
  ctx.lookup_limit = 0;
  ctx.partial_room = 0;
  ctx.scratch_list.clear();
  ctx.main_road_choice = TkxMainRoadChoice::none;

  // Reads short_full_pinyin, so set_up_short_key_facts has to run before this stage. An
  // all-initials key does not need segment_head_only_multi_syllable; a two-syllable key does.
  ctx.head_only = config.enable_segment_candidates && ctx.multi_syllable && !ctx.short_full_pinyin &&
                  (ctx.all_initials || (config.segment_head_only_multi_syllable && !ctx.has_dangling_initial && n < 3));
}

// --- Summary and timing lines --------------------------------------------------------------

std::u16string six_flag_head(const TkxCandidateBuildContext& ctx) {
  const auto flag = [](bool b) { return b ? u"1" : u"0"; };
  // The flags are read at the moment of the call, so a pass that sets one later does not show.
  // With only multi_syllable set the line is "multi=1 seg=0 dangling=0 head_only=0 runtime=0
  // redup=0".
  std::u16string line = u"multi=";
  line += flag(ctx.multi_syllable);
  line += u" seg=";
  line += flag(ctx.segment_candidates_added);
  line += u" dangling=";
  line += flag(ctx.has_dangling_initial);
  line += u" head_only=";
  line += flag(ctx.head_only);
  line += u" runtime=";
  line += flag(ctx.runtime_pattern_found);
  line += u" redup=";
  line += flag(ctx.redup_found);
  return line;
}

std::u16string six_flag_summary(const TkxCandidateBuildContext& ctx, std::u16string_view marker) {
  const auto flag = [](bool b) { return b ? u"1" : u"0"; };
  std::u16string line = six_flag_head(ctx);
  line += u" ";
  // The marker goes in unchanged, and summary_marks_prefix_partial searches for its markers as
  // plain text, so a caller that wants one recognised must spell it exactly.
  line += marker;
  line += u" allinit=";
  line += flag(ctx.all_initials);
  return line;
}

void write_full_perf_line(TkxCandidateBuildContext& ctx) {
  const auto num = [](std::uint64_t v) { return int_to_text(static_cast<std::int64_t>(v)); };
  // The stage figures are sums collected in the context, while total is taken from the clock now,
  // so the stages need not add up to it.
  ctx.last_lookup().m_last_lookup_timing_info =
      u"perf=[lk=" + num(ctx.provider_ms) + u" seg=" + num(ctx.segment_ms) + u" path=" + num(ctx.path_ms) + u" rt=" +
      num(ctx.runtime_ms) + u" post=" + num(ctx.post_ms) + u" sort=" + num(ctx.sort_ms) + u" cache=" +
      int_to_text(ctx.cache_hits) + u"/" + int_to_text(ctx.cache_misses) + u" total=" +
      num(lookup_tick() - ctx.start_tick) + u"]";
}

void write_short_perf_line(TkxCandidateBuildContext& ctx) {
  ctx.last_lookup().m_last_lookup_timing_info =
      u"perf=[lk=" + int_to_text(static_cast<std::int64_t>(ctx.provider_ms)) +
      u" seg=0 path=0 rt=0 post=0 sort=0 cache=" + int_to_text(ctx.cache_hits) + u"/" + int_to_text(ctx.cache_misses) +
      u" total=" + int_to_text(static_cast<std::int64_t>(lookup_tick() - ctx.start_tick)) + u"]";
}

std::u16string top_list_debug(TkxCandidateBuildContext& ctx) {
  const TkxCandidateList& list = ctx.candidate_list();
  // front() on an empty list is undefined behaviour, so the empty case has to leave first.
  if (list.empty()) return {};
  return learned_evidence(ctx).describe_top(list.front());
}

std::u16string top_list_note(TkxCandidateBuildContext& ctx) {
  const std::u16string top = top_list_debug(ctx);
  return top.empty() ? top : u" " + top;
}

bool summary_marks_prefix_partial(std::u16string_view summary) {
  // All three spellings are needed: the digit in short2prefixraw=1 and short4prefixraw=1 keeps the
  // plain shortprefixraw=1 from matching inside them. The marker may stand anywhere in the line.
  for (std::u16string_view marker : {u"shortprefixraw=1", u"short2prefixraw=1", u"short4prefixraw=1"})
    if (summary.find(marker) != std::u16string_view::npos) return true;
  return false;
}

void mark_list_not_extendable(TkxCandidateBuildContext& ctx) {
  // Flag, key and path are cleared together, so no ranked key or path of an earlier list stays
  // behind beside a list marked as not reusable.
  TkxLastLookupState& last = ctx.last_lookup();
  last.m_last_candidates_incrementally_reusable = false;
  last.m_last_ranked_query_key.clear();
  last.m_last_ranked_top_path.clear();
}

void set_forced_visible_top(TkxCandidateBuildContext& ctx, const TkxCandidate& cand, bool from_incremental_lm_prefix) {
  TkxVisibleCacheState& visible = ctx.visible();
  visible.m_has_forced_visible_top_candidate = true;
  visible.m_forced_visible_top_from_incremental_lm_prefix = from_incremental_lm_prefix;
  visible.m_forced_visible_top_candidate = cand;
  // The composition and key are stored beside the candidate, so the forced top can be matched to
  // the input it was made for. The key is the one set_up_lookup_key stored last, in its repaired
  // form if there was a repair.
  visible.m_forced_visible_top_composition_text = ctx.composition().m_composition_text;
  visible.m_forced_visible_top_lookup_key = ctx.last_lookup().m_last_lookup_key;
}

}  // namespace kx
