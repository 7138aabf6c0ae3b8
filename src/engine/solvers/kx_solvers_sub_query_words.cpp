/*
 * Finds and scores short readings for the sub-query solver: single characters, two-character
 * words, pairs of single characters, and a two-character head with a one-character tail. Readings
 * come from cached dictionary lookups and are weighed with learned choices, context, popularity
 * and exact-word evidence. A table ties certain syllables to one function-word character, which
 * serves as a filter, a penalty and a fallback. Sums are built in 64 bits and clamped when stored.
 * Ranked lists from the single-character collector feed the pair search, and the solver context
 * holds the function characters of all syllables.
 */
#include "engine/solvers/kx_solvers_sub_query_words.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "engine/chain/kx_chain_head_tail_probe.h"
#include "engine/chain/kx_chain_probes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/spans/kx_spans_solver.h"

namespace kx {

namespace {

// Each entry gives a syllable, its simplified and its traditional character. An entry also
// restricts: span_agrees_with_function_words rejects a text with another character at that
// syllable, so adding one here removes readings elsewhere.
constexpr std::array<TkxSyllableChar, 26> kFunctionChars = {{
    {u"dan", u"但", u"但"},  {u"sui", u"虽", u"雖"},  {u"er", u"而", u"而"},    {u"wo", u"我", u"我"},
    {u"ni", u"你", u"你"},   {u"he", u"和", u"和"},   {u"qu", u"去", u"去"},    {u"shi", u"是", u"是"},
    {u"ye", u"也", u"也"},   {u"yu", u"于", u"於"},   {u"hui", u"会", u"會"},   {u"ba", u"把", u"把"},
    {u"de", u"的", u"的"},   {u"zai", u"在", u"在"},  {u"zhe", u"这", u"這"},   {u"que", u"却", u"卻"},
    {u"bing", u"并", u"並"}, {u"qie", u"且", u"且"},  {u"jiang", u"将", u"將"}, {u"rang", u"让", u"讓"},
    {u"dui", u"对", u"對"},  {u"dao", u"到", u"到"},  {u"cong", u"从", u"從"},  {u"you", u"由", u"由"},
    {u"le", u"了", u"了"},   {u"liao", u"了", u"了"},
}};

// The syllables whose function character costs points. Seven table entries are left out, among
// them wo, ni and le, so 我, 你 and 了 carry no penalty.
constexpr std::array<std::u16string_view, 19> kPenalised = {u"shi", u"ye",   u"yu",   u"hui", u"ba",    u"de",   u"zai",
                                                            u"zhe", u"que",  u"bing", u"qie", u"jiang", u"rang", u"dui",
                                                            u"dao", u"cong", u"you",  u"er",  u"he"};

// Clears ok for an empty key, a missing provider or a failed lookup, so a caller can tell "no
// answer" from an answer and choose its own fallback. The provider is tested before the lookup
// runs.
TkxCandidateList exact_list(TkxSubquerySolverContext& sq, const std::u16string& key, bool& ok) {
  TkxCandidateList list;
  ok = !key.empty() && sq.provider() && lookup_exact_full_pinyin_cached(sq.ctx, key, list);
  return list;
}

// A position outside the split gives an empty key, which exact_list reports as a failed lookup.
std::u16string syllable_key(TkxSubquerySolverContext& sq, std::int32_t i) {
  if (i < 0 || i >= static_cast<std::int32_t>(sq.sc.syllables.size())) return {};
  return normalize_lookup_key(sq.sc.syllables[static_cast<std::size_t>(i)].text);
}

std::u16string function_char_at(TkxSubquerySolverContext& sq, std::int32_t i) {
  const std::size_t count = sq.sc.syllables.size();
  // Positions outside the split must leave here, before the array is indexed; the empty key is
  // simply looked up in the table.
  if (i < 0 || static_cast<std::size_t>(i) >= count) return subquery_function_char((*sq.sc.mode), syllable_key(sq, i));
  // Every syllable's character is read at the first ask: the split and the
  // script stay as they are for the whole run.
  if (sq.function_chars.size() != count) {
    // The array counts as filled when it has one entry per syllable, empty entries included, so
    // syllables without a function word are not looked up again.
    sq.function_chars.clear();
    for (std::size_t k = 0; k < count; ++k)
      sq.function_chars.push_back(
          subquery_function_char((*sq.sc.mode), syllable_key(sq, static_cast<std::int32_t>(k))));
  }
  return sq.function_chars[static_cast<std::size_t>(i)];
}

// The support of a join: context bonus, popularity hint and exact-word
// bonus; unsupported when none is positive.
struct TkxJoinSupport {
  std::int32_t context = 0;
  std::int32_t popularity = 0;
  std::int32_t exact = 0;
  bool unsupported() const { return context <= 0 && popularity <= 0 && exact <= 0; }
  // The logarithm keeps large counts from swamping the other terms: a popularity of 1 gives 177
  // points and 1000 gives 1769.
  std::int64_t popularity_term() const {
    return popularity > 0 ? round_half_even(std::log(static_cast<double>(popularity) + 1.0) * 256.0) : 0;
  }
};

// The key must cover both parts, because the exact-word bonus looks for the joined text under it.
// Popularity is read from the SQLite dictionary; with another provider it stays 0 and the join
// depends on the other two.
TkxJoinSupport join_support(TkxSubquerySolverContext& sq, const std::u16string& key, const std::u16string& left,
                            const std::u16string& right) {
  TkxJoinSupport s;
  TkxDictionaryProvider* p = sq.provider();
  const std::u16string joined = left + right;
  if (p) {
    s.context = p->get_context_bonus(left, right);
    if (auto* sqlite = dynamic_cast<TkxSqliteDictionary*>(p)) s.popularity = sqlite->get_prefix_popularity_hint(joined);
  }
  s.exact = exact_word_bonus(sq, key, joined);
  return s;
}

// Shows the first UTF-16 unit in hex for the debug note, such as 6211 for 我, and 0 for an empty
// text. A unit has at most four digits, so the buffer suffices.
std::u16string hex_unit(const std::u16string& text) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%X", text.empty() ? 0u : static_cast<unsigned>(text[0]));
  return u16(buf);
}

}  // namespace

void insert_ranked_text(TkxRankedTexts& list, const std::u16string& text, std::int32_t score, std::int32_t cap) {
  if (text.empty()) return;
  for (std::size_t i = 0; i < list.texts.size(); ++i) {
    if (compare_chain_text(list.texts[i], text) == 0) {
      list.scores[i] = std::max(list.scores[i], score);
      return;
    }
  }
  list.texts.push_back(text);
  list.scores.push_back(score);
  // A new text climbs past strictly lower scores, so among equal scores the earlier one stays
  // ahead.
  for (std::size_t i = list.texts.size() - 1; i > 0 && list.scores[i - 1] < list.scores[i]; --i) {
    std::swap(list.texts[i], list.texts[i - 1]);
    std::swap(list.scores[i], list.scores[i - 1]);
  }
  // A cap of zero or less means no limit. Both arrays are cut together because a text and its
  // score share an index.
  if (cap > 0 && list.texts.size() > static_cast<std::size_t>(cap)) {
    list.texts.resize(static_cast<std::size_t>(cap));
    list.scores.resize(static_cast<std::size_t>(cap));
  }
}

std::u16string subquery_function_char(const TkxEngineConfig& mode, const std::u16string& syllable) {
  return syllable_table_char(kFunctionChars, normalize_lookup_key(syllable), mode.traditional_script());
}

bool span_has_function_word(TkxSubquerySolverContext& sq, std::int32_t start, std::int32_t len) {
  if (start < 0 || len <= 0 || start + len > sq.n) return false;
  for (std::int32_t i = start; i < start + len; ++i)
    if (!function_char_at(sq, i).empty()) return true;
  return false;
}

// Requires the function-word character at each syllable that has one: for wo men, 我们 agrees and 握们
// does not. If the text does not have one character per syllable, positions cannot be matched, so
// it passes only when the span holds no function word.
bool span_agrees_with_function_words(TkxSubquerySolverContext& sq, std::int32_t start, std::int32_t len,
                                     const std::u16string& text) {
  if (start < 0 || len <= 0 || start + len > sq.n) return false;
  const TkxStringArray chars = sq.sc.services.reading.split_text_units(trim(text));
  if (static_cast<std::int32_t>(chars.size()) != len) return !span_has_function_word(sq, start, len);
  for (std::int32_t k = 0; k < len; ++k) {
    const std::u16string f = function_char_at(sq, start + k);
    if (!f.empty() && compare_chain_text(chars[static_cast<std::size_t>(k)], f) != 0) return false;
  }
  return true;
}

// Charges 1600 when the text is the function character of a penalised syllable: 是 for shi pays, 时
// for shi and 我 for wo do not.
std::int32_t subquery_function_char_penalty(const TkxEngineConfig& mode, const std::u16string& key,
                                            const std::u16string& text) {
  const std::u16string k = normalize_lookup_key(key);
  if (count_text_units(text) != 1 || k.empty()) return 0;
  const std::u16string f = subquery_function_char(mode, k);
  if (f.empty() || compare_chain_text(f, text) != 0) return 0;
  return std::find(kPenalised.begin(), kPenalised.end(), k) != kPenalised.end() ? 1600 : 0;
}

// Doubles the single-character penalty for a word of two or more syllables that ends in its
// function character: ending in 的 for de costs 3200, ending in 了 for le costs nothing. The text
// must have one character per syllable, or the last character could not be matched to the last
// syllable.
std::int32_t trailing_function_word_penalty(TkxSubquerySolverContext& sq, const std::u16string& key,
                                            const std::u16string& text) {
  if (key.empty() || text.empty()) return 0;
  const TkxPinyinParseResult split = sq.sc.services.reading.split_syllables(key, false);
  const TkxStringArray chars = sq.sc.services.reading.split_text_units(text);
  if (split.size() < 2 || chars.size() != split.size()) return 0;
  const std::u16string last = normalize_lookup_key(split.back().text);
  const std::u16string& tail = chars.back();
  if (compare_chain_text(tail, subquery_function_char((*sq.sc.mode), last)) != 0) return 0;
  return 2 * subquery_function_char_penalty((*sq.sc.mode), last, tail);
}

// Looks at the first twelve rows. A partial row uses up one of the twelve but cannot match, since
// its text covers just a part of the key.
bool is_listed_exact_word(TkxSubquerySolverContext& sq, const std::u16string& key, const std::u16string& text) {
  if (text.empty()) return false;
  bool ok = false;
  const TkxCandidateList list = exact_list(sq, key, ok);
  if (!ok) return false;
  const std::u16string t = trim(text);
  for (std::size_t i = 0; i < list.size() && i < 12; ++i)
    if (list[i].is_complete() && compare_chain_text(trim(list[i].text), t) == 0) return true;
  return false;
}

// A flat bonus: the rank and weight of the matching row do not change it.
std::int32_t exact_word_bonus(TkxSubquerySolverContext& sq, const std::u16string& key, const std::u16string& text) {
  return is_listed_exact_word(sq, key, text) ? 3072 : 0;
}

// True when the dictionary lists full-length words for the key and the text is not among them. The
// three-syllable search uses it to drop a made-up join where known words exist. A positive choice
// bonus for the text overrides the list and gives false.
bool key_has_other_exact_words(TkxSubquerySolverContext& sq, const std::u16string& key, const std::u16string& text) {
  TkxDictionaryProvider* p = sq.provider();
  const std::u16string t = trim(text);
  if (!p || key.empty() || t.empty() || p->get_query_choice_bonus(key, text) > 0) return false;
  const std::int32_t m = static_cast<std::int32_t>(sq.sc.services.reading.split_syllables(key, false).size());
  if (m <= 0) return false;
  bool ok = false;
  const TkxCandidateList list = exact_list(sq, key, ok);
  if (!ok) return false;
  bool differs = false;
  // A differing word does not end the loop, because the text itself may still follow within the
  // first twelve rows and turns the answer to false.
  for (std::size_t i = 0; i < list.size() && i < 12; ++i) {
    if (!list[i].is_complete()) continue;
    const std::u16string w = trim(list[i].text);
    if (sq.sc.services.reading.count_text_units(w) != m) continue;
    if (compare_chain_text(w, t) == 0) return false;
    differs = true;
  }
  return differs;
}

// Prefers the function character of the syllable without forcing it. With a weight of 900, 是 for
// shi gets 900 - 1600 + 1800 = 1100 and 我 for wo gets 2700, so a heavier character can still win.
// Only the first four rows are considered.
bool best_single_char_at(TkxSubquerySolverContext& sq, std::int32_t i, std::u16string& text, std::int32_t& score) {
  text.clear();
  score = 0;
  const std::u16string f = function_char_at(sq, i);
  const std::u16string key = syllable_key(sq, i);
  // Used when the lookup fails or yields no complete single character: the function character with
  // a fixed 1500, or failure if the syllable has none.
  const auto fallback = [&] {
    if (f.empty()) return false;
    text = f;
    score = 1500;
    return true;
  };
  bool ok = false;
  const TkxCandidateList list = exact_list(sq, key, ok);
  if (!ok) return fallback();
  bool found = false;
  for (std::size_t x = 0; x < list.size() && x < 4; ++x) {
    if (!list[x].is_complete()) continue;
    const std::u16string c = trim(list[x].text);
    if (sq.sc.services.reading.count_text_units(c) != 1) continue;
    std::int64_t s =
        static_cast<std::int64_t>(list[x].weight()) - subquery_function_char_penalty((*sq.sc.mode), key, c);
    if (!f.empty() && compare_chain_text(c, f) == 0) s += 1800;
    if (!found || s > score) {
      found = true;
      text = c;
      score = saturate_int32(s);
    }
  }
  return found ? true : fallback();
}

namespace {

// Shared by the best-character and the collecting function, so both score alike. Unlike
// best_single_char_at it reads twelve rows, adds learned choices, gives no extra points to the
// function character and has no fallback.
template <class F>
void for_each_single_char(TkxSubquerySolverContext& sq, const std::u16string& key, F&& take) {
  bool ok = false;
  const TkxCandidateList list = exact_list(sq, key, ok);
  if (!ok) return;
  for (std::size_t x = 0; x < list.size() && x < 12; ++x) {
    if (!list[x].is_complete()) continue;
    const std::u16string c = trim(list[x].text);
    if (!is_cjk_text_of_length(c, 1)) continue;
    const std::int64_t s = static_cast<std::int64_t>(list[x].weight()) + learned_query_choice_bonus(sq.ctx, key, c) -
                           subquery_function_char_penalty((*sq.sc.mode), key, c);
    take(c, saturate_int32(s));
  }
}

}  // namespace

// The found flag marks the first hit, not the score, so a character at 900 - 1600 = -700 can still
// be returned. On equal scores the earlier row stays.
bool best_single_char_for_key(TkxSubquerySolverContext& sq, const std::u16string& key, std::u16string& text,
                              std::int32_t& score) {
  text.clear();
  score = 0;
  bool found = false;
  for_each_single_char(sq, key, [&](const std::u16string& c, std::int32_t s) {
    if (found && s <= score) return;
    found = true;
    text = c;
    score = s;
  });
  return found;
}

// Keeps the six best, which limits the pair search built on these lists to 36 combinations.
bool collect_single_chars_for_key(TkxSubquerySolverContext& sq, const std::u16string& key, TkxRankedTexts& out) {
  out = {};
  for_each_single_char(sq, key, [&](const std::u16string& c, std::int32_t s) { insert_ranked_text(out, c, s, 6); });
  return !out.empty();
}

bool best_two_char_word_at(TkxSubquerySolverContext& sq, std::int32_t i, std::u16string& word, std::int32_t& score) {
  word.clear();
  score = 0;
  if (i < 0 || i + 1 > sq.n - 1 || !sq.provider()) return false;
  const std::u16string key = syllable_span_key(sq.sc, i, 2);
  bool ok = false;
  const TkxCandidateList list = exact_list(sq, key, ok);
  if (!ok) return false;
  // Starts at 0, so a word whose weight and learned bonus add up to zero or less is not returned,
  // unlike in the single-character search.
  std::int64_t best = 0;
  for (std::size_t x = 0; x < list.size() && x < 4; ++x) {
    if (!list[x].is_complete()) continue;
    const std::u16string w = trim(list[x].text);
    if (!is_cjk_text_of_length(w, 2)) continue;
    const std::int64_t s = static_cast<std::int64_t>(list[x].weight()) + learned_query_choice_bonus(sq.ctx, key, w);
    if (s > best) {
      best = s;
      word = w;
    }
  }
  score = saturate_int32(best);
  return !word.empty();
}

namespace {

// Combines the ranked characters of two neighbouring syllables and passes each acceptable pair on.
// The key must be that of both syllables together, as it is used to look up the joined text. True
// means that both character lists had entries, not that a pair was taken, so the callers judge by
// their own result.
template <class F>
bool for_each_single_char_pair(TkxSubquerySolverContext& sq, std::int32_t i, const std::u16string& key, F&& take) {
  if (i < 0 || i + 1 > sq.n - 1 || key.empty() || !sq.provider()) return false;
  const std::u16string a = syllable_span_key(sq.sc, i, 1);
  const std::u16string b = syllable_span_key(sq.sc, i + 1, 1);
  if (a.empty() || b.empty()) return false;
  TkxRankedTexts first;
  TkxRankedTexts second;
  if (!collect_single_chars_for_key(sq, a, first) || !collect_single_chars_for_key(sq, b, second)) return false;
  const std::u16string fb = subquery_function_char((*sq.sc.mode), b);
  for (std::size_t x = 0; x < first.size(); ++x) {
    for (std::size_t y = 0; y < second.size(); ++y) {
      const std::u16string p = first.texts[x] + second.texts[y];
      if (!is_cjk_text_of_length(p, 2) || !span_agrees_with_function_words(sq, i, 2, p)) continue;
      const TkxJoinSupport s = join_support(sq, key, first.texts[x], second.texts[y]);
      // Without context, popularity or an exact entry, a pair ending in the second syllable's
      // function character is dropped altogether; other unsupported pairs merely lose 192 below.
      if (s.unsupported() && compare_chain_text(second.texts[y], fb) == 0) continue;
      // Two characters of 900 each with a context bonus of 100 and an exact entry give 1800 + 400
      // - 64 + 3072 = 5208, before popularity and learned choices. With no evidence and a context
      // of 0 the same pair gets 1800 - 64 - 192 = 1544.
      std::int64_t v = static_cast<std::int64_t>(first.scores[x]) + second.scores[y] + 4LL * s.context - 64 +
                       s.popularity_term() + s.exact + learned_query_choice_bonus(sq.ctx, key, p);
      if (s.unsupported()) v -= 192;
      take(p, saturate_int32(v));
    }
  }
  return true;
}

}  // namespace

// Takes the first of equally scored pairs. The flag lets a pair with a negative score count as a
// result.
bool best_single_char_pair(TkxSubquerySolverContext& sq, std::int32_t i, const std::u16string& key,
                           std::u16string& text, std::int32_t& score) {
  text.clear();
  score = 0;
  bool found = false;
  for_each_single_char_pair(sq, i, key, [&](const std::u16string& p, std::int32_t v) {
    if (found && v <= score) return;
    found = true;
    text = p;
    score = v;
  });
  return found;
}

// Same pairs and scores as best_single_char_pair, but ranked, with the eight best kept.
bool collect_single_char_pairs(TkxSubquerySolverContext& sq, std::int32_t i, const std::u16string& key,
                               TkxRankedTexts& out) {
  out = {};
  for_each_single_char_pair(sq, i, key,
                            [&](const std::u16string& p, std::int32_t v) { insert_ranked_text(out, p, v, 8); });
  return !out.empty();
}

// Reads three syllables as a two-character head plus a one-character tail and returns the best
// join. All three syllables must lie inside the query, and the key must be the one for the whole
// span. On failure the text is empty and the score 0.
bool solve_two_plus_one_span(TkxSubquerySolverContext& sq, std::int32_t i, const std::u16string& key,
                             std::u16string& text, std::int32_t& score) {
  text.clear();
  score = 0;
  if (i < 0 || i + 2 > sq.n - 1 || key.empty() || !sq.provider()) return false;
  const std::u16string head_key = syllable_span_key(sq.sc, i, 2);
  const std::u16string tail_key = syllable_span_key(sq.sc, i + 2, 1);
  if (head_key.empty() || tail_key.empty()) return false;

  TkxRankedTexts heads;
  // A two-character reading from the span solver becomes the sole head. Otherwise up to six heads
  // are ranked from the first twelve rows of a general lookup.
  if (const TkxResolvedSpan span = resolved_query_span(sq.ctx, i, 2);
      span.found && is_cjk_text_of_length(span.text, 2)) {
    insert_ranked_text(heads, trim(span.text), saturate_int32(anchored_span_value(span)), 6);
  } else {
    TkxCandidateList general;
    // The return value is not needed: a lookup without usable rows leaves the heads empty, which
    // ends the search below.
    lookup_candidates_cached(sq.ctx, head_key, general);
    for (std::size_t x = 0; x < general.size() && x < 12; ++x) {
      const std::u16string w = trim(general[x].text);
      if (!is_cjk_text_of_length(w, 2)) continue;
      insert_ranked_text(heads, w,
                         saturate_int32(static_cast<std::int64_t>(general[x].weight()) +
                                        learned_query_choice_bonus(sq.ctx, head_key, w)),
                         6);
    }
  }
  if (heads.empty()) return false;
  TkxCandidateList tails;
  if (!lookup_candidates_cached(sq.ctx, tail_key, tails)) return false;
  const std::u16string tail_function = subquery_function_char((*sq.sc.mode), tail_key);
  std::u16string buffer;
  bool found = false;
  std::int64_t best = INT64_MIN;
  for (std::size_t x = 0; x < tails.size() && x < 16; ++x) {
    const std::u16string c = trim(tails[x].text);
    bool strong = false;
    // The tail must be a valid reading of its syllable. The same call sets the strong flag, which
    // earns 96 points further down.
    if (!is_cjk_text_of_length(c, 1) || !sq.sc.services.reading.single_char_matches_key(tail_key, c, strong)) continue;
    for (std::size_t h = 0; h < heads.size(); ++h) {
      const std::u16string joined = heads.texts[h] + c;
      if (key_has_other_exact_words(sq, key, joined)) continue;
      const TkxJoinSupport s = join_support(sq, key, heads.texts[h], c);
      const bool is_function = compare_chain_text(c, tail_function) == 0;
      if (s.unsupported()) {
        // The length is tested before appending, so an entry may run past the limit but no further
        // one follows. These entries stop at 256 characters and the score entries at 512, which
        // leaves room for scores.
        if (sq.debug() && buffer.size() < 256)
          buffer += u" [" + hex_unit(c) + u" c=" + int_to_text(s.context) + u" p=" + int_to_text(s.popularity) +
                    u" e=" + int_to_text(s.exact) + u" b=" + int_to_text(is_function ? 1 : 0) + u"]";
        // An unsupported function-word tail is refused; any other unsupported tail stays in the
        // race at a cost of 384.
        if (is_function) continue;
      }
      std::int64_t v = static_cast<std::int64_t>(tails[x].weight()) + 4LL * s.context + s.popularity_term() + s.exact +
                       learned_query_choice_bonus(sq.ctx, key, joined);
      if (s.unsupported()) v -= 384;
      if (strong) v += 96;
      if (sq.debug() && buffer.size() < 512) buffer += u" [" + hex_unit(c) + u" s=" + int_to_text(v) + u"]";
      // Added after the debug entry, so the noted value leaves out the head. The 1152 is the same
      // for each join: it lifts the returned score without changing which join wins here.
      v += static_cast<std::int64_t>(heads.scores[h]) + 1152;
      // Function words are checked over all three syllables, the head included. The strict
      // comparison keeps the earlier join on a tie, and the low start value lets a negative total
      // win.
      if (span_agrees_with_function_words(sq, i, 3, joined) && v > best) {
        best = v;
        found = true;
        text = joined;
        score = saturate_int32(v);
      }
    }
  }
  if (found) return true;
  // Written only when no join was accepted, with the evidence gathered on the rejected tails.
  sq.note(u" t321=[notail head=" + head_key + u" tail=" + tail_key + u" dbg=" + buffer + u"]");
  return false;
}

}  // namespace kx
