/*
 * Turns the front of a pinyin key into candidates and carries the unconverted rest in each
 * candidate's comment. The key is normalised, cut into a head and a tail, and the head is looked
 * up; surviving entries are copied, rescored, given the tail as comment and sorted. Cuts fall on
 * syllables, on single letters, or inside longer words found by prefix. The two lookup functions
 * store finished lists in a shared map under tagged keys, while the two build functions work
 * afresh on each call. The exact leading-prefix lookup also merges in the heads cut from prefix
 * words.
 */
#include "engine/sources/kx_sources_leading_prefix.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "engine/core/kx_engine_learned_evidence.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/repairs/kx_repairs_apostrophe_boundaries.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"

namespace kx {
namespace {

// Suffixes whose form follows the dictionary variant: simplified, traditional.
constexpr std::array<std::array<std::u16string_view, 2>, 9> kVariantSuffixes = {{
    {u"\u533a", u"\u5340"},  // 区 區
    {u"\u53bf", u"\u7e23"},  // 县 縣
    {u"\u9547", u"\u93ae"},  // 镇 鎮
    {u"\u4e61", u"\u9109"},  // 乡 鄉
    {u"\u5185", u"\u5167"},  // 内 內
    {u"\u540e", u"\u5f8c"},  // 后 後
    {u"\u4e1c", u"\u6771"},  // 东 東
    {u"\u8fb9", u"\u908a"},  // 边 邊
    {u"\u53f7", u"\u865f"},  // 号 號
}};
// Suffixes written alike in both variants: 市 省 路 街 道 下 上 中 外 前 西 南 北 面 版 店.
constexpr std::u16string_view kSharedSuffixes =
    u"\u5e02\u7701\u8def\u8857\u9053\u4e0b\u4e0a\u4e2d\u5916\u524d\u897f\u5357\u5317\u9762\u7248\u5e97";

// The larger of score and, when present, the dictionary weight.

std::u16string seen_key(const std::u16string& text, const std::u16string& tail) {
  // The tab keeps text and tail apart, so "a" with "bc" and "ab" with "c" give different keys.
  // Lowercasing makes entries that differ in ASCII case alone count as duplicates.
  return ascii_lower(text) + u'\t' + ascii_lower(tail);
}

// The composition's apostrophe-separated pieces parsed one by one.
TkxPinyinParseResult apostrophe_piece_syllables(const TkxKeyReading& reading, const std::u16string& composition) {
  TkxPinyinParseResult out;
  // Each piece is split on its own, so its start indexes begin at 0 and are shifted to positions
  // in the composition. For xi'an the second piece gets offset 2 + 1 = 3, the extra one standing
  // for the apostrophe.
  std::int32_t offset = 0;
  for (const std::u16string& piece : split_text(composition, u'\'')) {
    for (TkxPinyinSyllable s : reading.split_syllables(piece, false)) {
      s.start_index += offset;
      out.push_back(s);
    }
    offset += static_cast<std::int32_t>(piece.size()) + 1;
  }
  return out;
}

// The engine-wide lookup map the tagged lists are kept in.
TkxStringMap<TkxCandidateList>* lookup_map(TkxCandidateBuildContext& ctx) {
  // The map attached to the build wins when there is one. The result is never null, which lets
  // callers dereference it directly.
  return ctx.build_lookup_cache ? ctx.build_lookup_cache : &lookup_memos(ctx).m_build_lookup_cache;
}

// The list the lookup map keeps under the tagged key, into out: whether it
// keeps one.
bool kept_lookup_list(const TkxStringMap<TkxCandidateList>& cache, const std::u16string& cache_key,
                      TkxCandidateList& out) {
  const auto it = cache.find(cache_key);
  // A stored empty list still counts as kept, so a key that gave nothing before is answered
  // without asking the dictionary again.
  if (it == cache.end()) return false;
  out = it->second;
  return true;
}

// Shared frame of build_leading_prefix_partial_candidates and its helpers.
struct TkxPrefixHeadFrame {
  std::u16string k;
  TkxPinyinParseResult split;
  TkxCandidateList entries;
  // Heads already emitted, keyed with their tail; it spans both passes of one build, as the
  // counter below does.
  TkxStringMap<bool> seen;
  std::int32_t added = 0;
};

// Limit for both passes together, so heads from the first pass can use up the room of the second.
constexpr std::int32_t kMaxPrefixHeadPartials = 8;

// Takes the first a characters of each prefix word as a head, counting one character per syllable,
// and attaches tail as the unconverted rest. It is called with an empty tail when the head covers
// the whole key.
void add_prefix_head_partials(TkxCandidateBuildContext& ctx, TkxPrefixHeadFrame& f, std::int32_t a,
                              const std::u16string& tail, TkxCandidateList& out) {
  if (a <= 0 || a > static_cast<std::int32_t>(f.split.size())) return;
  for (const TkxCandidate& entry : f.entries) {
    if (f.added >= kMaxPrefixHeadPartials) return;
    if (entry.source == cs_user || !entry.is_complete()) continue;
    const std::u16string text = trim(entry.text);
    if (text.empty()) continue;
    const TkxStringArray chars = key_reading(ctx).split_text_units(text);
    const std::int32_t m = static_cast<std::int32_t>(chars.size());
    // A word with no characters beyond the head has nothing to cut off.
    if (m <= a) continue;
    std::u16string head;
    for (std::int32_t i = 0; i < a; ++i) head += chars[i];
    if (head.empty()) continue;
    // With nothing left to convert, the cut is accepted just where a place or direction suffix
    // follows the head: 北京市 yields 北京, but 北京大学 does not.
    if (tail.empty() && !is_place_direction_suffix_char(ctx, chars, a)) continue;
    // The test uses the whole key even when a tail remains, so a head that is already a base entry
    // for that key is not offered again.
    if (ctx.provider()->is_base_entry(f.k, head)) continue;
    // Recorded after the filters, so a rejected word does not block a later one. The first
    // accepted word decides the score of a repeated head.
    if (!f.seen.emplace(seen_key(head, tail), true).second) continue;
    TkxCandidate c = entry;
    c.text = head;
    c.comment = tail;
    const std::int32_t base = std::max(0, entry.weight());
    // Longer heads gain and each cut character costs 90. For 北京大学 with weight 900 under beijingd,
    // a = 2 and m = 4 give 900 + 520 - 180 + 2100 + 320 = 3660.
    c.score = base + 260 * a - 90 * (m - a) + 2100 + (tail.empty() ? 980 : 320);
    c.has_dict_weight = true;
    // The weight stays that of the source word, floored at zero, without the bonuses that went
    // into the score.
    c.dict_weight = base;
    out.push_back(std::move(c));
    ++f.added;
  }
}

// A two-character text that reads a one-syllable head split before its
// vowel (xian read as xi + an).
bool is_zero_initial_split_pair(TkxCandidateBuildContext& ctx, const std::u16string& head_key,
                                const std::u16string& text) {
  const TkxStringArray chars = key_reading(ctx).split_text_units(trim(text));
  if (chars.size() != 2) return false;
  const TkxPinyinParser parser;
  std::u16string first;
  std::u16string second;
  // Fills first and second with the two halves of the key; a key with no such split cannot form a
  // pair.
  if (!find_zero_initial_split(&parser, head_key, first, second)) return false;
  bool strong = false;
  // Both characters must match their own half in order. The strength flag is filled by the call
  // but plays no part in the answer.
  return key_reading(ctx).single_char_matches_key(first, chars[0], strong) &&
         key_reading(ctx).single_char_matches_key(second, chars[1], strong);
}

// A text whose normalised form is exactly one initial consonant letter.
bool is_one_initial_letter(const std::u16string& text) {
  const std::u16string k = normalize_lookup_key(text);
  // Vowels and v are not in the set, and a two-letter initial such as zh fails the length test.
  return k.size() == 1 && std::u16string_view(u"bcdfghjklmnpqrstwxyz").find(k[0]) != std::u16string_view::npos;
}

// A split of the letter string at s: never through a full syllable of the
// parse (when there is one); the head full pinyin, or else the tail one
// initial letter.
bool is_acceptable_string_split(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& parse, std::int32_t s,
                                const std::u16string& head, const std::u16string& tail) {
  for (const TkxPinyinSyllable& syllable : parse) {
    // Both comparisons are strict, so a split on a syllable's edge passes. With xian at 0 and
    // length 4, s = 2 is refused and s = 4 is allowed. Pieces that are not full syllables block
    // nothing.
    if (syllable.start_index < s && s < syllable.start_index + syllable.length && is_pinyin_syllable(syllable.text))
      return false;
  }
  if (key_reading(ctx).is_full_pinyin_key(head)) return true;
  // A head such as nih is accepted before the tail m, but not before ao.
  return is_one_initial_letter(tail);
}

// Shared frame of build_leading_syllables_partials and its boundary shift.
struct TkxLeadingSyllablesFrame {
  std::u16string k;
  TkxPinyinParseResult parse;
  // Shared by the regular heads and the boundary shift, so the same text with the same tail is
  // added once whichever route finds it first.
  TkxStringMap<bool> seen;
  std::int32_t added = 0;
};

// A four-syllable key cut again with a g or n moved across the 2+2
// boundary: two-character head words of the new head, +1276, when the new
// tail has an exact two-character word.
void add_boundary_shift_pair_partials(TkxCandidateBuildContext& ctx, TkxLeadingSyllablesFrame& f,
                                      TkxCandidateList& out) {
  if (f.parse.size() != 4 || ranking_services(ctx).shuangpin_active()) return;
  // Letter position of the 2+2 boundary. For ge|ren|ai|guo it is 5, so the loop tries gere|naiguo
  // and gerena|iguo; the second is dropped because the moved letter is a.
  const std::int32_t b = static_cast<std::int32_t>(f.parse[0].text.size() + f.parse[1].text.size());
  const std::int32_t letters = static_cast<std::int32_t>(f.k.size());
  for (const std::int32_t d : {-1, +1}) {
    const std::int32_t c = b + d;
    if (c <= 1 || c >= letters) continue;
    const std::u16string& second = f.parse[1].text;
    const std::u16string& third = f.parse[2].text;
    if (second.empty() || third.empty()) continue;
    // Shrinking the head moves the last letter of the second syllable; growing it moves the first
    // letter of the third.
    const char16_t moved = ascii_lower_char(d < 0 ? second.back() : third.front());
    if (moved != u'g' && moved != u'n') continue;
    const std::u16string head = f.k.substr(0, c);
    const std::u16string tail = f.k.substr(c);
    if (!key_reading(ctx).is_full_pinyin_key(head) || !key_reading(ctx).is_full_pinyin_key(tail)) continue;
    // Full pinyin alone is not enough: each side must still split into exactly two syllables, or
    // the new cut is no longer 2+2.
    if (key_reading(ctx).split_syllables(head, false).size() != 2 ||
        key_reading(ctx).split_syllables(tail, false).size() != 2)
      continue;
    TkxCandidateList tail_entries;
    if (!lookup_exact_candidates_cached(ctx, tail, tail_entries)) continue;
    const bool tail_word = std::any_of(tail_entries.begin(), tail_entries.end(), [&](const TkxCandidate& t) {
      return t.comment.empty() && key_reading(ctx).count_text_units(trim(t.text)) == 2;
    });
    if (!tail_word) continue;
    TkxCandidateList entries;
    if (!lookup_exact_candidates_cached(ctx, head, entries)) continue;
    // Must run before the scores are read below, since the bonus is added on top of entry.score.
    learned_evidence(ctx).normalize_prefix_exact_scores(head, entries);
    const std::size_t walk = std::min<std::size_t>(entries.size(), 16);
    for (std::size_t i = 0; i < walk && f.added < 256; ++i) {
      const TkxCandidate& entry = entries[i];
      const std::u16string t = trim(entry.text);
      if (!entry.comment.empty() || key_reading(ctx).count_text_units(t) != 2) continue;
      if (!f.seen.emplace(seen_key(t, tail), true).second) continue;
      TkxCandidate cand = entry;
      cand.comment = tail;
      // 1276 equals what build_leading_syllables_partials adds to a two-syllable head of a
      // four-syllable key: 360 + 220 + 520 + 260 - 84. Shifted and regular pairs therefore compete
      // on their entry scores.
      cand.score = entry.score + 1276;
      out.push_back(std::move(cand));
      ++f.added;
    }
  }
}

}  // namespace

bool parse_key_syllables(TkxCandidateBuildContext& ctx, const std::u16string& key,
                         TkxPinyinParseResult& out_syllables) {
  out_syllables.clear();
  const std::u16string k = normalize_lookup_key(key);
  if (k.empty()) return false;
  const std::u16string& composition = ctx.composition().m_composition_text;
  // The typed apostrophes are used when the key is the composition itself; a key taken from
  // elsewhere, such as a part of it, goes to the plain split below.
  if (ctx.has_apostrophe && normalize_lookup_key(composition) == k && parse_apostrophe_syllables(ctx)) {
    std::u16string joined;
    for (TkxPinyinSyllable s : apostrophe_piece_syllables(key_reading(ctx), composition)) {
      s.text = normalize_lookup_key(s.text);
      joined += s.text;
      out_syllables.push_back(std::move(s));
    }
    // The pieces are accepted if together they spell the whole key; otherwise the plain split
    // overwrites them. On this path start_index counts apostrophes too, while the plain split
    // counts letters of k.
    if (joined == k) return !out_syllables.empty();
  }
  out_syllables = key_reading(ctx).split_syllables(k, false);
  return !out_syllables.empty();
}

bool is_place_direction_suffix_char(TkxCandidateBuildContext& ctx, const TkxStringArray& characters,
                                    std::int32_t index) {
  if (index < 0 || index >= static_cast<std::int32_t>(characters.size())) return false;
  const std::u16string& ch = characters[index];
  // Needed because the shared suffixes are searched as one string: an empty text or a run such as
  // 市省 would otherwise be found in it.
  if (count_text_units(ch) != 1) return false;
  const std::size_t column = lookup_mode(ctx).traditional_script() ? 1 : 0;
  for (const auto& row : kVariantSuffixes)
    if (row[column] == ch) return true;
  return kSharedSuffixes.find(ch) != std::u16string_view::npos;
}

bool build_leading_prefix_partial_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                             TkxCandidateList& out) {
  out.clear();
  TkxPrefixHeadFrame f;
  f.k = normalize_lookup_key(key);
  if (!ctx.provider() || key.empty() || f.k.empty()) return false;
  if (!parse_key_syllables(ctx, key, f.split) || f.split.size() < 2) return false;
  const std::int32_t n = static_cast<std::int32_t>(f.split.size());
  // Syllables covered by the first pass: all n when the last one is complete, else n - 1 with the
  // loose letters as tail.
  std::int32_t h = n;
  std::u16string tail;
  const std::u16string last = joined_syllable_range(f.split, n - 1, n);
  if (!key_reading(ctx).is_full_pinyin_key(last)) {
    h = n - 1;
    tail = last;
  }
  // A key like beij has one complete syllable before the loose letter, too little to cut a word
  // by.
  if (h < 2) return false;
  if (!lookup_prefix_candidates_cached(ctx, f.k, f.entries)) return false;
  add_prefix_head_partials(ctx, f, h, tail, out);
  // Second pass for a complete key, one syllable shorter. For beijing the first pass uses two
  // characters with no tail, this one a single character with the tail jing.
  if (tail.empty()) add_prefix_head_partials(ctx, f, n - 1, last, out);
  sort_candidates_lightweight(ctx, out);
  return !out.empty();
}

bool lookup_exact_leading_prefix_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                            TkxCandidateList& out) {
  out.clear();
  const std::u16string k = normalize_lookup_key(key);
  if (!ctx.provider() || k.empty()) return false;
  const std::u16string cache_key = u"#exactleadingprefix#" + k;
  TkxStringMap<TkxCandidateList>& cache = *lookup_map(ctx);
  if (kept_lookup_list(cache, cache_key, out)) return !out.empty();
  TkxPinyinParseResult split;
  // Returns without storing anything, so a one-syllable key is split again on the next call.
  if (!parse_key_syllables(ctx, key, split) || split.size() < 2) return false;
  const std::int32_t n = static_cast<std::int32_t>(split.size());
  TkxStringMap<bool> seen;
  std::int32_t total = 0;
  constexpr std::int32_t kMaxTotal = 256;
  // Goes from the longest head to the shortest and stops short of the whole key, so a tail remains
  // and longer heads claim the total limit first.
  for (std::int32_t h = std::min(n - 1, 6); h >= 1 && total < kMaxTotal; --h) {
    const std::u16string head = joined_syllable_range(split, 0, h);
    const std::u16string tail = joined_syllable_range(split, h, n);
    if (head.empty() || tail.empty()) continue;
    TkxCandidateList entries;
    if (!lookup_exact_candidates_cached(ctx, head, entries)) {
      // An exact miss ends this head for an SQLite dictionary; other providers are asked through
      // the general lookup.
      if (is_sqlite_dictionary(ctx.provider())) continue;
      if (!lookup_candidates_cached(ctx, head, entries)) continue;
    }
    const bool learned = learned_evidence(ctx).normalize_prefix_exact_scores(head, entries);
    const std::int32_t per_head_limit = h == 1 ? 256 : 16;
    std::int32_t per_head = 0;
    for (const TkxCandidate& entry : entries) {
      if (total >= kMaxTotal || per_head >= per_head_limit) break;
      if (!entry.is_complete()) continue;
      const std::u16string t = trim(entry.text);
      if (t.empty()) continue;
      const std::int32_t c = key_reading(ctx).count_text_units(t);
      // Syllables credited in the score. It differs from h just for a pair such as 西安 under the
      // head xian, which counts as two.
      std::int32_t hl = h;
      if (h == 1) {
        if (c == 2 && is_zero_initial_split_pair(ctx, head, t))
          hl = 2;
        else if (c != 1)
          continue;
      } else if (c < 2) {
        continue;
      }
      if (!seen.emplace(seen_key(t, tail), true).second) continue;
      TkxCandidate cand = entry;
      cand.comment = tail;
      std::int32_t base = 0;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const TkxCandidate& first = entries[i];
        if (!first.is_complete() || !same_text_ascii_ci(trim_view(first.text), t)) continue;
        // The weight comes from the first complete entry with the same text, and the list's
        // leading entry earns 720 more.
        base = first.weight() + (i == 0 ? 720 : 0);
        break;
      }
      std::int32_t score = 180 * hl + base + 220;
      // Heads of two or more syllables get 520, and 260 more for short keys; each syllable left
      // over costs 42. With n = 5, h = 2 and base 700 the score is 360 + 700 + 220 + 520 - 126 =
      // 1674.
      if (hl > 1) score += 520 + (n <= 4 ? 260 : 0);
      score -= 42 * (n - h);
      cand.score = score;
      // An entry's own weight survives only when learned evidence was applied and the entry
      // carries one; otherwise base, including any 720, replaces it.
      if (!learned || !entry.has_dict_weight) {
        cand.has_dict_weight = true;
        cand.dict_weight = base;
      }
      out.push_back(std::move(cand));
      ++total;
      ++per_head;
    }
  }
  TkxCandidateList extra;
  // Runs even if no exact head was found, so prefix words alone can fill the list.
  if (build_leading_prefix_partial_candidates(ctx, key, extra))
    out = merge_candidate_lists(lookup_mode(ctx), out, extra, 0);
  sort_candidates_lightweight(ctx, out);
  // Stored after merging and sorting, empty or not, so later calls need neither step.
  cache[cache_key] = out;
  return !out.empty();
}

bool lookup_string_prefix_exact_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                           TkxCandidateList& out) {
  out.clear();
  const std::u16string k = normalize_lookup_key(key);
  if (!ctx.provider() || k.empty()) return false;
  const std::u16string cache_key = u"#stringprefixexact#" + k;
  TkxStringMap<TkxCandidateList>& cache = *lookup_map(ctx);
  if (kept_lookup_list(cache, cache_key, out)) return !out.empty();
  // With a bare initial at the end of the build's own key, a split may not
  // cut through one of its full syllables.
  TkxPinyinParseResult parse;
  if ((ctx.has_initial_tail || ctx.full_pinyin_plus_initial) && k == ctx.lookup_key)
    parse = key_reading(ctx).split_syllables(k, false);
  constexpr std::int32_t kMaxAdded = 12;
  constexpr std::int32_t kEntriesPerHead = 10;
  TkxStringMap<bool> seen;
  std::int32_t added = 0;
  const std::int32_t letters = static_cast<std::int32_t>(k.size());
  // Tries the longest head first; the limit of 12 can therefore be spent before short heads are
  // reached. A one-letter key never enters the loop and stores an empty list.
  for (std::int32_t s = letters - 1; s >= 1 && added < kMaxAdded; --s) {
    const std::u16string head = k.substr(0, s);
    const std::u16string tail = k.substr(s);
    if (!is_acceptable_string_split(ctx, parse, s, head, tail)) continue;
    TkxCandidateList entries;
    if (!lookup_exact_candidates_cached(ctx, head, entries)) continue;
    const bool learned = learned_evidence(ctx).normalize_prefix_exact_scores(head, entries);
    // Limits entries looked at, not entries added, so skipped ones use up the allowance too.
    const std::size_t walk = std::min<std::size_t>(entries.size(), kEntriesPerHead);
    for (std::size_t i = 0; i < walk && added < kMaxAdded; ++i) {
      const TkxCandidate& entry = entries[i];
      if (!entry.is_complete()) continue;
      const std::u16string t = trim(entry.text);
      if (t.empty()) continue;
      const std::int32_t d = key_reading(ctx).count_text_units(t);
      if (d <= 0) continue;
      if (!seen.emplace(seen_key(t, tail), true).second) continue;
      TkxCandidate cand = entry;
      cand.comment = tail;
      const std::int32_t base = entry.weight();
      // Rewards characters in the head and charges 18 for each letter left. 你 with weight 900 and
      // tail hao gives 260 + 900 - 54 + 760 = 1866.
      cand.score = 260 * d + base - 18 * static_cast<std::int32_t>(tail.size()) + 760;
      if (!learned || !entry.has_dict_weight) {
        cand.has_dict_weight = true;
        cand.dict_weight = base;
      }
      out.push_back(std::move(cand));
      ++added;
    }
  }
  sort_candidates_lightweight(ctx, out);
  cache[cache_key] = out;
  return !out.empty();
}

bool build_leading_syllables_partials(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out) {
  out.clear();
  TkxLeadingSyllablesFrame f;
  f.k = normalize_lookup_key(key);
  if (!ctx.provider() || f.k.empty()) return false;
  const TkxPinyinParser parser;
  // Parses the bare letters, so typed apostrophes have no influence here, unlike in
  // parse_key_syllables.
  f.parse = parser.parse(f.k);
  const std::int32_t n = static_cast<std::int32_t>(f.parse.size());
  if (n < 2) return false;
  constexpr std::int32_t kMaxTotal = 256;
  for (std::int32_t h = std::min(n - 1, 3); h >= 1; --h) {
    // Placed before the single characters, so that the shifted pairs are added first and are not
    // crowded out by the shared limit of 256.
    if (h == 1) add_boundary_shift_pair_partials(ctx, f, out);
    const std::u16string head = joined_syllable_range(f.parse, 0, h);
    const std::u16string tail = joined_syllable_range(f.parse, h, n);
    if (head.empty() || tail.empty()) continue;
    // Skips the case of three syllables followed by a lone initial letter; shorter heads of that
    // key are still tried.
    if (h >= 3 && h == n - 1 && is_one_initial_letter(tail)) continue;
    TkxCandidateList entries;
    if (!lookup_exact_candidates_cached(ctx, head, entries)) continue;
    learned_evidence(ctx).normalize_prefix_exact_scores(head, entries);
    const std::int32_t per_head_limit = h == 1 ? 256 : (n == 4 ? 16 : 4);
    std::int32_t per_head = 0;
    for (const TkxCandidate& entry : entries) {
      if (f.added >= kMaxTotal || per_head >= per_head_limit) break;
      if (!entry.is_complete()) continue;
      const std::u16string t = trim(entry.text);
      if (t.empty()) continue;
      const std::int32_t g = key_reading(ctx).count_text_units(t);
      // One-syllable heads accept single characters, longer heads accept texts of two or more
      // characters. The count need not equal h.
      if (h == 1 ? g != 1 : g < 2) continue;
      if (!f.seen.emplace(seen_key(t, tail), true).second) continue;
      TkxCandidate cand = entry;
      cand.comment = tail;
      // Builds on the entry's score rather than its weight and leaves dict_weight as it was. A
      // score of 500 with h = 2 and n = 3 gives 360 + 500 + 220 + 520 + 260 - 42 = 1818.
      std::int32_t score = 180 * h + entry.score + 220;
      if (h > 1) score += 520 + (n <= 4 ? 260 : 0);
      cand.score = score - 42 * (n - h);
      out.push_back(std::move(cand));
      ++f.added;
      ++per_head;
    }
  }
  sort_candidates_lightweight(ctx, out);
  return !out.empty();
}

}  // namespace kx
