/*
 * Answers whether exact dictionary entries cover the lookup key or its tail, and whether the key's
 * last syllable could still grow. The entry tests fetch rows through the lookup caches, drop
 * partial ones and then compare length, strength and dictionary membership. The growth tests
 * append each letter a to z and parse again. Two of those keep their answer in the context's
 * memos, so the key, syllable count and flags must be set up before the first call in a lookup.
 */
#include "engine/kit/kx_kit_exact_entries.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"

namespace kx {
namespace {

// The syllables of the lookup key (standard parse), each normalised.
TkxStringArray key_syllable_texts(TkxCandidateBuildContext& ctx, const std::u16string& key) {
  TkxStringArray out;
  for (const TkxPinyinSyllable& s : key_reading(ctx).split_syllables(key, false))
    out.push_back(normalize_lookup_key(s.text));
  return out;
}

// An exact entry of n characters for the full-pinyin key.
bool has_exact_entry_of_length(TkxCandidateBuildContext& ctx, const std::u16string& key, std::int32_t n) {
  const TkxRankingServices e = ranking_services(ctx);
  if (!e.provider || key.empty() || n <= 0 || !e.is_full_pinyin_key(key)) return false;
  TkxCandidateList list;
  if (!lookup_exact_candidates_cached(ctx, key, list)) return false;
  for (const TkxCandidate& c : list) {
    // A comment that is not blank marks a row that covers only part of the key, so it cannot count
    // as complete.
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string text = trim(c.text);
    if (!text.empty() && e.count_text_units(text) == n) return true;
  }
  return false;
}

}  // namespace

std::int32_t direction_compound_bonus(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  return is_direction_compound_word(ctx, text) ? 180 : 0;
}

bool has_exact_complete_entry(TkxCandidateBuildContext& ctx) {
  return has_exact_entry_of_length(ctx, ctx.lookup_key, ctx.syllable_count);
}

bool has_strong_exact_complete_entry(TkxCandidateBuildContext& ctx) {
  // Any key, full pinyin or not; the entry must be one the base or the user
  // dictionary holds for the key, whatever source the lookup gave it.
  const TkxRankingServices e = ranking_services(ctx);
  const std::u16string& key = ctx.lookup_key;
  TkxDictionaryProvider* provider = e.provider;
  if (!provider || key.empty()) return false;
  TkxCandidateList scratch;
  const TkxCandidateList& list = exact_full_pinyin_cached_entries(ctx, key, scratch);
  for (const TkxCandidate& c : list) {
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string text = trim(c.text);
    // Length and strength are checked before the dictionaries are asked. For nihao, 你好 at 700 goes
    // on to the membership test, while 你好 at 699 or 你好吗 at any weight stops here.
    if (text.empty() || e.count_text_units(text) != ctx.syllable_count || c.weight() < 700) continue;
    if (provider->is_base_entry(key, text) || provider->is_user_entry(key, text)) return true;
  }
  return false;
}

bool has_strong_exact_suffix_word(TkxCandidateBuildContext& ctx, std::int32_t n) {
  const TkxRankingServices e = ranking_services(ctx);
  TkxDictionaryProvider* provider = e.provider;
  if (!provider || n < 2 || !e.is_full_pinyin_key(ctx.lookup_key)) return false;
  const TkxStringArray syllables = key_syllable_texts(ctx, ctx.lookup_key);
  // Needed before the loop below: with fewer than n syllables the unsigned start index would wrap
  // around.
  if (static_cast<std::int32_t>(syllables.size()) < n) return false;
  std::u16string tail;
  // For nihaoma and n = 2 the loop starts at syllable 1 and joins "hao" and "ma" into the tail key
  // haoma.
  for (std::size_t i = syllables.size() - static_cast<std::size_t>(n); i < syllables.size(); ++i) tail += syllables[i];
  if (tail.empty()) return false;
  TkxCandidateList scratch;
  const TkxCandidateList& list = exact_full_pinyin_cached_entries(ctx, tail, scratch);
  for (const TkxCandidate& c : list) {
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string text = trim(c.text);
    if (text.empty() || e.count_text_units(text) != n) continue;
    // The dictionaries must hold the word for the tail, whatever source the
    // row has, and a text spelled character by character is no word.
    if (!provider->is_base_entry(tail, text) && !provider->is_user_entry(tail, text)) continue;
    if (e.is_char_composed_candidate(tail, c)) continue;
    if (c.weight() >= 700) return true;
  }
  return false;
}

bool last_syllable_extends_in_place(TkxCandidateBuildContext& ctx, const std::u16string& key) {
  const TkxRankingServices e = ranking_services(ctx);
  if (key.empty() || !e.is_full_pinyin_key(key)) return false;
  const TkxPinyinParseResult parse = e.split_query_syllables(key, false);
  if (parse.empty()) return false;
  const std::u16string last = normalize_lookup_key(parse.back().text);
  if (last.empty()) return false;
  // Only the last syllable is tried, cut off from the rest of the key: xi grows to xia, while no
  // letter keeps hao one syllable. The grown text must be full pinyin as well as count as one
  // syllable.
  for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
    const std::u16string grown = last + letter;
    if (e.is_full_pinyin_key(grown) && e.count_key_syllables(grown, false) == 1) return true;
  }
  return false;
}

bool key_has_extendable_tail_cached(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                    std::int32_t syllable_count) {
  TkxExtendableTailMemo& memo = ctx.memos.extendable_tail;
  if (memo.valid && same_text_ascii_ci(memo.key, key) && memo.count == syllable_count) return memo.result;
  // The memo is filled with false before any early return, so a refused key or count is remembered
  // as well. The key and the count are stored together because the same key can have different
  // answers for different counts.
  memo.valid = true;
  memo.key = key;
  memo.count = syllable_count;
  memo.result = false;
  if (key.empty() || syllable_count < 4) return false;
  const TkxKeyReading e = key_reading(ctx);
  for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
    // The whole key is counted again and compared with the count passed in, which need not be the
    // key's own. For womenzoulu, count 4 holds through lu + o = luo, and count 5 holds because lu
    // + a splits in two.
    if (e.count_key_syllables(key + letter, false) == syllable_count) {
      memo.result = true;
      return true;
    }
  }
  return false;
}

bool current_key_has_open_tail(TkxCandidateBuildContext& ctx) {
  TkxOpenTailMemo& memo = ctx.memos.open_tail;
  if (memo.cached) return memo.open;
  // Marked as answered up front, so each early return below leaves a remembered "closed". A later
  // change to has_initial_tail is not seen until the memos are reset.
  memo.cached = true;
  memo.open = false;
  // This flag is read before the full-pinyin test, because a key that ends in a bare initial, such
  // as womenzoux, would fail that test and be taken as closed.
  if (ctx.has_initial_tail) {
    memo.open = true;
    return true;
  }
  const TkxRankingServices e = ranking_services(ctx);
  const std::u16string& key = ctx.lookup_key;
  if (key.empty() || !e.is_full_pinyin_key(key)) return false;
  const TkxPinyinParseResult parse = e.split_query_syllables(key, false);
  if (parse.empty()) return false;
  // Three letters or more count as settled even when another would fit: wohenhan is closed
  // although hang is one syllable, while wohenha stays open.
  if (normalize_lookup_key(parse.back().text).size() > 2) return false;
  const std::int32_t n = static_cast<std::int32_t>(parse.size());
  for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
    if (e.count_key_syllables(key + letter, false) == n) {
      memo.open = true;
      return true;
    }
  }
  return false;
}

}  // namespace kx
