/*
 * Decides what kind of key is being looked up, so that callers can choose which candidates to
 * build. The tail tests cut the last syllables off the key, look them up as a key of their own and
 * judge the rows or the learned choice found. is_long_unresolved_tail_key combines these with the
 * growth tests of kx_kit_exact_entries.h. The segment tests work from the mode and from the counts
 * and flags of the context, which must be set up first.
 */
#include "engine/kit/kx_kit_key_predicates.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"

namespace kx {

namespace {

// Strength of a dictionary entry: its score, raised to its dictionary weight
// when that is larger.

// The normalized last n syllables of the key's standard split, joined; empty
// when the split is shorter.
std::u16string tail_key(TkxCandidateBuildContext& ctx, std::int32_t n) {
  const TkxPinyinParseResult split = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  // Both checks protect the unsigned start index below, and callers read the empty key as "no such
  // tail".
  if (n <= 0 || static_cast<std::int32_t>(split.size()) < n) return {};
  std::u16string key;
  for (std::size_t i = split.size() - static_cast<std::size_t>(n); i < split.size(); ++i)
    key += normalize_lookup_key(split[i].text);
  return key;
}

// The normalized k syllables that stand right before the last two.
std::u16string head_before_last_two(const TkxPinyinParseResult& split, std::int32_t k) {
  // The end index leaves out the last two syllables. With a split of 5 and k = 2, end is 3 and
  // syllables 1 and 2 are joined; k = 4 would start before the key and gives an empty text.
  const std::int32_t end = static_cast<std::int32_t>(split.size()) - 2;
  if (k <= 0 || end - k < 0) return {};
  return join_syllable_keys(split, end - k, k);
}

}  // namespace

bool is_place_suffix_char(const std::u16string& text) {
  static constexpr std::u16string_view kSuffixes = u"区厂厅县司园圈场城室家局屋市店房所村校楼站街路门院馆";
  return text.size() == 1 && kSuffixes.find(text[0]) != std::u16string_view::npos;
}

bool is_direction_compound_word(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  const TkxStringArray chars = key_reading(ctx).split_text_units(trim(text));
  if (chars.size() != 2) return false;
  const bool traditional = lookup_mode(ctx).traditional_script();
  // Each script has its own sets, so 東邊 passes only in traditional mode and 东边 only in simplified
  // mode, while 上面 is in both.
  const std::u16string_view firsts = traditional ? u"東南西北上下前後裡外左右" : u"东南西北上下前后里外左右";
  const std::u16string_view seconds = traditional ? u"面邊方側部" : u"面边方侧部";
  // A text unit can be a surrogate pair, so each must be one UTF-16 unit before its first unit is
  // compared. The order matters too: 上面 passes, 面上 does not.
  return chars[0].size() == 1 && chars[1].size() == 1 && firsts.find(chars[0][0]) != std::u16string_view::npos &&
         seconds.find(chars[1][0]) != std::u16string_view::npos;
}

bool has_supported_exact_tail_word(TkxCandidateBuildContext& ctx, std::int32_t n) {
  const TkxRankingServices e = ranking_services(ctx);
  if (!e.provider || n < 2 || n > 4 || !e.is_full_pinyin_key(ctx.lookup_key)) return false;
  const std::u16string key = tail_key(ctx, n);
  if (key.empty()) return false;
  TkxCandidateList exact;
  if (!lookup_exact_full_pinyin_cached(ctx, key, exact)) return false;
  for (const TkxCandidate& c : exact) {
    const std::u16string text = trim(c.text);
    if (!trim_view(c.comment).empty() || text.empty() || count_text_units(text) != n) continue;
    // A learned choice can make up for a weak entry: weight 500 with a bonus of 60 reaches 560.
    // The sum is taken in 64 bits so that it cannot wrap. Unlike has_strong_exact_suffix_word,
    // this does not ask whether a dictionary holds the word.
    if (static_cast<std::int64_t>(c.weight()) + learned_query_choice_bonus(ctx, key, text) >= 560) return true;
  }
  return false;
}

// Both halves are required: the last two syllables must have a direction word, and a word ending
// in a place character must stand right before them. For xuexiaodongbian the tail dongbian gives
// 东边 and the head xuexiao gives 学校, which ends in 校.
bool has_direction_or_place_tail_word(TkxCandidateBuildContext& ctx) {
  const TkxRankingServices e = ranking_services(ctx);
  if (!e.provider || !e.is_full_pinyin_key(ctx.lookup_key)) return false;
  const TkxPinyinParseResult split = e.split_query_syllables(ctx.lookup_key, false);
  if (split.size() <= 2) return false;
  // Only the first eight rows of a list are looked at, so a fitting word further down does not
  // count.
  const auto first_eight = [](const TkxCandidateList& list) { return std::min<std::size_t>(list.size(), 8); };
  TkxCandidateList tail;
  if (!lookup_exact_full_pinyin_cached(ctx, tail_key(ctx, 2), tail)) return false;
  bool direction = false;
  for (std::size_t i = 0; i < first_eight(tail) && !direction; ++i) {
    const std::u16string text = trim(tail[i].text);
    direction =
        trim_view(tail[i].comment).empty() && count_text_units(text) == 2 && is_direction_compound_word(ctx, text);
  }
  if (!direction) return false;
  // Heads of one to four syllables are tried, shortest first, and never more than the key has
  // before its tail: a split of 4 allows 2, a split of 7 allows 4. A head need not reach back to
  // the start of the key.
  const std::int32_t heads = std::min<std::int32_t>(4, static_cast<std::int32_t>(split.size()) - 2);
  for (std::int32_t k = 1; k <= heads; ++k) {
    const std::u16string head = head_before_last_two(split, k);
    TkxCandidateList words;
    if (head.empty() || !lookup_exact_full_pinyin_cached(ctx, head, words) || words.empty()) continue;
    for (std::size_t i = 0; i < first_eight(words); ++i) {
      if (!trim_view(words[i].comment).empty()) continue;
      const TkxStringArray chars = e.split_text_units(trim(words[i].text));
      if (!chars.empty() && is_place_suffix_char(chars.back())) return true;
    }
  }
  return false;
}

bool has_learned_tail_choice(TkxCandidateBuildContext& ctx, std::int32_t n) {
  if (n < 2 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key)) return false;
  const std::u16string key = tail_key(ctx, n);
  if (key.empty()) return false;
  std::u16string text;
  std::int32_t bonus = 0;
  // The learned text must have one character per tail syllable; a choice of another length does
  // not settle the tail.
  return lookup_learned_query_choice(ctx, key, text, bonus) &&
         static_cast<std::int32_t>(key_reading(ctx).split_text_units(text).size()) == n;
}

bool is_long_unresolved_tail_key(TkxCandidateBuildContext& ctx) {
  if (!ctx.multi_syllable || ctx.syllable_count < 7 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) ||
      ctx.all_initials || ctx.has_dangling_initial)
    return false;
  // The second test catches what the first leaves out: a last syllable of three letters such as
  // han is not open, yet han + g keeps the syllable count.
  if (!current_key_has_open_tail(ctx) && !key_has_extendable_tail_cached(ctx, ctx.lookup_key, ctx.syllable_count))
    return false;
  // One learned choice or one strong word over the last two or three syllables is enough to settle
  // the tail, and the remaining tests are then skipped.
  return !has_learned_tail_choice(ctx, 2) && !has_strong_exact_suffix_word(ctx, 2) &&
         !has_learned_tail_choice(ctx, 3) && !has_strong_exact_suffix_word(ctx, 3);
}

bool is_repeated_initial_key(TkxCandidateBuildContext& /*ctx*/, const std::u16string& key) {
  return is_repeated_initial_key(key);
}

// True for two or three copies of one initial: bb and bbb pass, bbbb is too long and bp mixes
// letters. Case and outer blanks do not matter.
bool is_repeated_initial_key(const std::u16string& key) {
  const std::u16string t = normalize_lookup_key(trim_view(key));
  if (t.size() < 2 || t.size() > 3) return false;
  if (!is_all_initial_letters_key(t, t.size())) return false;
  return std::all_of(t.begin(), t.end(), [&t](char16_t c) { return ascii_lower_char(c) == ascii_lower_char(t[0]); });
}

bool segment_candidates_allowed(TkxCandidateBuildContext& ctx) {
  return lookup_mode(ctx).enable_segment_candidates && ctx.multi_syllable && ctx.syllable_count >= 3 &&
         !ctx.all_initials && !ctx.has_dangling_initial;
}

bool wide_segment_candidates_wanted(TkxCandidateBuildContext& ctx) {
  if (!lookup_mode(ctx).enable_segment_candidates || !ctx.multi_syllable || ctx.syllable_count <= 4 ||
      ctx.all_initials || ctx.has_dangling_initial)
    return false;
  // Past 9 syllables a tail that can still grow no longer unsettles the key.
  return ctx.syllable_count > 9 || !key_has_extendable_tail_cached(ctx, ctx.lookup_key, ctx.syllable_count);
}

// Starts at 5 syllables and, unlike the two tests above, also refuses a key with an apostrophe.
bool is_delayed_segment_key(TkxCandidateBuildContext& ctx) {
  return lookup_mode(ctx).enable_segment_candidates && ctx.multi_syllable && ctx.syllable_count >= 5 &&
         !ctx.all_initials && !ctx.has_dangling_initial && !ctx.has_apostrophe;
}

bool is_incremental_composition_step(TkxCandidateBuildContext& ctx) {
  const TkxRankingServices e = ranking_services(ctx);
  return e.composition.m_composition_built_incrementally && !e.composition.m_composition_decoded_as_whole;
}

namespace {

// A syllable that holds a vowel; one letter only as a, e or o.
bool is_vowel_syllable(std::u16string_view syllable) {
  const std::u16string s = ascii_lower(syllable);
  // A lone i, u or v is refused, though each counts as a vowel inside a longer syllable.
  if (s.size() == 1) return s == u"a" || s == u"e" || s == u"o";
  return s.find_first_of(u"aeiouv") != std::u16string::npos;
}

}  // namespace

bool is_reduplicated_syllable_key(TkxCandidateBuildContext& /*ctx*/, const std::u16string& key) {
  const TkxPinyinParseResult parse = TkxPinyinParser().parse(key);
  if (parse.size() != 2) return false;
  if (!is_vowel_syllable(parse[0].text) || !is_vowel_syllable(parse[1].text)) return false;
  // The joined syllables must give back the whole key, so mama passes, but ma'ma does not because
  // of its apostrophe.
  return same_text_ascii_ci(parse[0].text + parse[1].text, key) && same_text_ascii_ci(parse[0].text, parse[1].text);
}

// Counts the key's own syllables and leaves the memo alone, so it can differ from
// key_has_extendable_tail_cached. womenzou has three syllables and is refused here, while the
// cached test asked with count 4 accepts it because zou + a splits in two.
bool key_has_extendable_tail(TkxCandidateBuildContext& ctx, const std::u16string& key) {
  if (key.empty()) return false;
  const TkxRankingServices e = ranking_services(ctx);
  const TkxPinyinParseResult parse = e.split_query_syllables(key, false);
  const std::int32_t n = static_cast<std::int32_t>(parse.size());
  // The count is tested first, so back() is never called on an empty parse.
  if (n < 4 || trim_view(parse.back().text).empty()) return false;
  for (char16_t letter = u'a'; letter <= u'z'; ++letter)
    if (e.count_key_syllables(key + letter, false) == n) return true;
  return false;
}

}  // namespace kx
