/*
 * Judges the candidates the lookup has already ranked, so that a good whole sentence can stand at
 * the top without a chain being built. Texts are matched to the key syllable by syllable and rated
 * by their inferred segment path, a learned-choice bonus and a place-and-direction bonus. The
 * small character tables supply that last bonus and also reveal a numeral and measure word written
 * with the wrong characters, which blocks both keeping and promoting. Only the promotion changes
 * the list; the other checks just read it.
 */
#include "engine/chain/kx_chain_visible.h"

#include <array>
#include <string_view>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_learned_choice.h"

namespace kx {
namespace {

// Traditional form first, then simplified (empty when alike).
struct TkxTradSimpChar {
  std::u16string_view traditional;
  std::u16string_view simplified;
};

// An empty simplified form falls back to the traditional one, so 家 is returned for both scripts
// while 樓 becomes 楼 in a simplified lookup.
std::u16string_view pick(const TkxChunkChainSearchContext& sc, const TkxTradSimpChar& c) {
  return chain_traditional(sc) || c.simplified.empty() ? c.traditional : c.simplified;
}

constexpr std::array<TkxTradSimpChar, 26> kx_visible_place_suffixes = {{
    {u"家", u""}, {u"店", u""},   {u"屋", u""},   {u"樓", u"楼"}, {u"城", u""},   {u"村", u""}, {u"縣", u"县"},
    {u"市", u""}, {u"校", u""},   {u"院", u""},   {u"廠", u"厂"}, {u"館", u"馆"}, {u"站", u""}, {u"局", u""},
    {u"所", u""}, {u"園", u"园"}, {u"區", u"区"}, {u"圈", u""},   {u"路", u""},   {u"街", u""}, {u"門", u"门"},
    {u"室", u""}, {u"房", u""},   {u"廳", u"厅"}, {u"場", u"场"}, {u"司", u""},
}};
// A direction word is one of these heads followed by one of the sides below, such as 后面; 13 heads
// and 5 sides accept 65 pairs in each script.
constexpr std::array<TkxTradSimpChar, 13> kx_visible_direction_heads = {{
    {u"北", u""},
    {u"南", u""},
    {u"東", u"东"},
    {u"西", u""},
    {u"前", u""},
    {u"後", u"后"},
    {u"上", u""},
    {u"下", u""},
    {u"裡", u"里"},
    {u"內", u"内"},
    {u"外", u""},
    {u"左", u""},
    {u"右", u""},
}};
constexpr std::array<TkxTradSimpChar, 5> kx_visible_direction_sides = {{
    {u"面", u""},
    {u"邊", u"边"},
    {u"側", u"侧"},
    {u"方", u""},
    {u"部", u""},
}};

struct TkxMeasureRow {
  std::u16string_view syllable;
  TkxTradSimpChar ch;
  // False for yi and ba: they have an expected character but do not count as measure words.
  bool measure;
};
constexpr std::array<TkxMeasureRow, 12> kx_visible_numeral_measures = {{
    {u"yi", {u"一", u""}, false},
    {u"ci", {u"次", u""}, true},
    {u"ge", {u"個", u"个"}, true},
    {u"tiao", {u"條", u"条"}, true},
    {u"zhang", {u"張", u"张"}, true},
    {u"ben", {u"本", u""}, true},
    {u"pian", {u"篇", u""}, true},
    {u"bu", {u"部", u""}, true},
    {u"lun", {u"輪", u"轮"}, true},
    {u"hui", {u"回", u""}, true},
    {u"xia", {u"下", u""}, true},
    {u"ba", {u"吧", u""}, false},
}};

// Only the form of the lookup's own script matches, so 楼 is refused in a traditional lookup. The
// size parameter lets tables of different lengths share the scan.
template <std::size_t N>
bool in_set(const TkxChunkChainSearchContext& sc, const std::array<TkxTradSimpChar, N>& set, std::u16string_view text) {
  for (const TkxTradSimpChar& c : set)
    if (pick(sc, c) == text) return true;
  return false;
}

// The syllable is lowered first because the table is in lower case. The pointer refers to the
// constant table and is null for a syllable that is not listed.
const TkxMeasureRow* measure_row(const std::u16string& syllable) {
  const std::u16string s = ascii_lower(syllable);
  for (const TkxMeasureRow& row : kx_visible_numeral_measures)
    if (row.syllable == s) return &row;
  return nullptr;
}

// The key's syllables (normalised) and the text's characters when both have
// the lookup's syllable count; false otherwise.
bool aligned(TkxChunkChainSearchContext& sc, const std::u16string& text, TkxStringArray& syllables,
             TkxStringArray& chars) {
  // Equal counts are what allow callers to use one index for a syllable and its character. The
  // arrays are filled even when the answer is false, and must not be paired then.
  const std::int32_t n = sc.build_context->syllable_count;
  chars = sc.reading().split_text_units(trim(text));
  syllables.clear();
  for (const TkxPinyinSyllable& s : sc.reading().split_syllables(sc.build_context->lookup_key, false))
    syllables.push_back(normalize_lookup_key(s.text));
  return static_cast<std::int32_t>(chars.size()) == n && static_cast<std::int32_t>(syllables.size()) == n;
}

// The segment count is dropped. An empty path means that no reading was found, so callers test the
// path before they rely on the score.
std::int32_t inferred_path(TkxChunkChainSearchContext& sc, const std::u16string& text, std::u16string& path) {
  std::int32_t score = 0;
  std::int32_t segments = 0;
  path = sc.paths.infer_path(sc.build_context->lookup_key, text, score, segments, false);
  return score;
}

}  // namespace

bool is_variant_place_suffix_char(const TkxChunkChainSearchContext& sc, const std::u16string& text) {
  return !text.empty() && in_set(sc, kx_visible_place_suffixes, text);
}

bool is_direction_word(TkxChunkChainSearchContext& sc, const std::u16string& text) {
  const TkxStringArray chars = sc.reading().split_text_units(text);
  return chars.size() == 2 && in_set(sc, kx_visible_direction_heads, chars[0]) &&
         in_set(sc, kx_visible_direction_sides, chars[1]);
}

bool is_measure_word_syllable(const std::u16string& syllable) {
  const TkxMeasureRow* row = measure_row(syllable);
  return row && row->measure;
}

// Also answers for yi and ba, and gives an empty text for a syllable outside the table.
std::u16string numeral_measure_char(const TkxChunkChainSearchContext& sc, const std::u16string& syllable) {
  const TkxMeasureRow* row = measure_row(syllable);
  return row ? std::u16string(pick(sc, row->ch)) : std::u16string();
}

std::int32_t place_direction_de_bonus(TkxChunkChainSearchContext& sc, const std::u16string& text) {
  TkxStringArray syllables;
  TkxStringArray chars;
  if (!aligned(sc, text, syllables, chars)) return 0;
  const std::int32_t n = static_cast<std::int32_t>(chars.size());
  // The index i stands on the direction head: the suffix is at i - 1, the side at i + 1 and de at
  // i + 2, hence the bound n - 3. For 大楼后面的人 with n = 6, i = 2 finds 楼, 后面 and the syllable de.
  // The character written for de is not compared.
  for (std::int32_t i = 1; i <= n - 3; ++i) {
    if (is_variant_place_suffix_char(sc, chars[i - 1]) && syllables[i + 2] == u"de" &&
        is_direction_word(sc, chars[i] + chars[i + 1]))
      return 18000;
  }
  return 0;
}

// A text that does not line up with the key gives false, so false means that no mismatch was
// found, not that the text was checked.
bool has_numeral_measure_mismatch(TkxChunkChainSearchContext& sc, const std::u16string& text) {
  TkxStringArray syllables;
  TkxStringArray chars;
  if (!aligned(sc, text, syllables, chars)) return false;
  const std::int32_t n = static_cast<std::int32_t>(chars.size());
  for (std::int32_t i = 0; i + 1 < n; ++i) {
    // A yi that is not followed by a listed measure syllable says nothing about its character and
    // is skipped.
    if (syllables[i] != u"yi" || !is_measure_word_syllable(syllables[i + 1])) continue;
    std::u16string expected = numeral_measure_char(sc, syllables[i]) + numeral_measure_char(sc, syllables[i + 1]);
    if (!same_text_ascii_ci(chars[i] + chars[i + 1], expected)) return true;
    // Reached only when the first two characters are right: for yi xia ba, 一下罢 passes the pair
    // test and fails here because 一下吧 is expected.
    if (i + 2 < n && syllables[i + 2] == u"ba") {
      expected += u"吧";
      if (!same_text_ascii_ci(chars[i] + chars[i + 1] + chars[i + 2], expected)) return true;
    }
  }
  return false;
}

// The length, key and comment checks come first, so that the path inference runs only for a top
// that could still pass.
bool is_trusted_exact_top(TkxChunkChainSearchContext& sc, const TkxCandidateList& candidates) {
  const TkxCandidateBuildContext& ctx = *sc.build_context;
  const std::int32_t n = ctx.syllable_count;
  if (candidates.empty() || n <= 3 || !sc.reading().is_full_pinyin_key(ctx.lookup_key)) return false;
  const TkxCandidate& top = candidates.front();
  const std::u16string text = trim(top.text);
  if (!trim_view(top.comment).empty() || text.empty() || count_text_units(text) != n) return false;
  // A user word is accepted on its length alone, ahead of the composed and path tests.
  if (top.source == cs_user) return true;
  if (sc.paths.is_char_composed(ctx.lookup_key, top)) return false;
  std::u16string path;
  const std::int32_t score = inferred_path(sc, text, path);
  return !path.empty() && score >= 8192;
}

// On false the list is left as it was. On true the front candidate is a full-length sentence with
// a metric of at least 14000 and no numeral mismatch.
bool keep_or_promote_fast_visible_chain(TkxChunkChainSearchContext& sc) {
  TkxCandidateBuildContext& ctx = *sc.build_context;
  TkxCandidateList& list = *sc.candidates;
  const std::int32_t n = ctx.syllable_count;
  if (n < 6) return false;
  const std::u16string& key = ctx.lookup_key;

  std::int32_t best_index = -1;
  std::int32_t best_metric = kx_chain_missing_score;
  std::u16string best_path;
  const std::size_t window = std::min<std::size_t>(24, list.size());
  for (std::size_t i = 0; i < window; ++i) {
    const TkxCandidate& c = list[i];
    const std::u16string text = trim(c.text);
    // A whole-sentence reading has no comment and one character for each syllable; anything else
    // cannot be chosen, though it still uses up a place in the window.
    if (!trim_view(c.comment).empty() || text.empty() || count_text_units(text) != n) continue;
    std::u16string path;
    const std::int32_t score = inferred_path(sc, text, path);
    if (path.empty()) continue;
    std::int32_t metric = score + learned_query_choice_bonus(ctx, key, text) + place_direction_de_bonus(sc, text);
    // Holds the text alone, so the composed test cannot be swayed by the source or score of the
    // listed candidate.
    TkxCandidate bare;
    bare.text = text;
    // The penalty can change the choice: a composed text at 20000 counts as 18464 and loses to one
    // at 19000.
    if (sc.paths.is_char_composed(key, bare)) metric -= 1536;
    // The strict comparison leaves a tie with the earlier candidate, which keeps the existing
    // ranking.
    if (best_index < 0 || metric > best_metric) {
      best_index = static_cast<std::int32_t>(i);
      best_metric = metric;
      best_path = path;
    }
  }
  if (best_index < 0 || best_metric < 14000) return false;

  const TkxCandidate& top = list.front();
  // A copy, so it does not depend on the list element that a promotion shifts.
  const std::u16string top_text = trim(top.text);
  const bool top_complete = trim_view(top.comment).empty() && count_text_units(top_text) == n;
  // Measured again without the composed penalty, so a composed top defends its place with its full
  // metric. It stays at the missing score if the top is partial or has no path.
  std::int32_t top_metric = kx_chain_missing_score;
  if (top_complete) {
    std::u16string path;
    const std::int32_t score = inferred_path(sc, top_text, path);
    if (!path.empty())
      top_metric = learned_query_choice_bonus(ctx, key, top_text) + score + place_direction_de_bonus(sc, top_text);
  }

  if (best_index == 0) {
    if (top_metric < 14000) return false;
    // The next best candidate is not tried after a mismatch; the function gives up, here and in
    // the promotion below.
    if (has_numeral_measure_mismatch(sc, top_text)) return false;
    chain_debug_note(sc, u" xchain=[fast-visible keep text=" + top_text + u" metric=" + int_to_text(top_metric) + u"]");
    return true;
  }

  const std::u16string best_text = trim(list[best_index].text);
  // After this test a complete top yields only to a lead of more than 1024: against 19000, a
  // metric of 20024 is refused and 20025 is promoted.
  if (has_numeral_measure_mismatch(sc, best_text)) return false;
  // The top's metric may be missing; compare in 64 bits so the margin cannot wrap.
  if (top_complete && static_cast<std::int64_t>(best_metric) <= static_cast<std::int64_t>(top_metric) + 1024)
    return false;
  // Copied out before the erase, which shifts the later elements. Erase and insert keep the other
  // candidates in their order, where a swap would send the old top down the list.
  TkxCandidate moved = list[best_index];
  list.erase(list.begin() + best_index);
  list.insert(list.begin(), std::move(moved));
  const std::u16string new_top = trim(list.front().text);
  // Stores the path that won the comparison for the promoted text. The candidate's own score is
  // left alone, so the front may score lower than the entries behind it.
  if (!best_path.empty()) sc.paths.remember(new_top, u"", best_path, list.front().score);
  chain_debug_note(sc,
                   u" xchain=[fast-visible promote text=" + new_top + u" metric=" + int_to_text(best_metric) + u"]");
  return true;
}

}  // namespace kx
