/*
 * Replaces weak characters in the top row of a sentence with function characters. A snapshot of
 * the top, one character per syllable, answers which spans are exact words and which function
 * character reads a syllable best. The stage goes through all two-character spans first and single
 * positions second, and the first replacement found ends it. The new text then reaches row 0,
 * either by moving the row that already holds it or by inserting a modified copy of the old top.
 * The snapshot has to report itself usable before its spans are read.
 */
#include "engine/ranking/kx_ranking_function_char_repair.h"

#include <algorithm>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "common/kx_int_math.h"

namespace kx {

TkxTopSpans::TkxTopSpans(const TkxRankingServices& e, TkxPageFrame& frame)
    : m_e(e), m_frame(frame), m_n(frame.syllable_count) {
  // An early return leaves the character array empty although the syllable count is already set.
  // text() and replaced() index that array by syllable, so usable() must be checked before them.
  const TkxCandidateList& list = e.list;
  if (list.empty() || !trim_view(list.front().comment).empty()) return;
  const std::u16string top = trim(list.front().text);
  if (e.count_text_units(top) != m_n) return;
  m_units = e.split_text_units(top);
  m_usable = static_cast<std::int32_t>(m_units.size()) == m_n;
}

std::u16string TkxTopSpans::text(std::int32_t start, std::int32_t length) const {
  std::u16string t;
  if (start < 0 || length <= 0 || start + length > m_n) return t;
  for (std::int32_t p = start; p < start + length; ++p) t += m_units[static_cast<std::size_t>(p)];
  return t;
}

// The replacement goes in when the loop reaches `start`, so `start` must be a syllable of the
// sentence. Units abcde with start 2, length 2 and XY give abXYe.
std::u16string TkxTopSpans::replaced(std::int32_t start, std::int32_t length, const std::u16string& replacement) const {
  std::u16string t;
  for (std::int32_t p = 0; p < m_n; ++p) {
    if (p == start) t += replacement;
    if (p < start || p >= start + length) t += m_units[static_cast<std::size_t>(p)];
  }
  return t;
}

bool TkxTopSpans::is_exact_word(std::int32_t start, std::int32_t length) const {
  if (length <= 1 || start < 0 || start + length > m_n) return false;
  return exact_lookup_has_text(m_e, query_span_key(m_frame, start, length), text(start, length));
}

bool TkxTopSpans::exact_word_starts_at(std::int32_t a) const {
  if (a < 0 || a >= m_n) return false;
  for (std::int32_t m = 2; m <= std::min(m_n - a, 4); ++m)
    if (is_exact_word(a, m)) return true;
  return false;
}

// `a` is the last syllable of the word, not the one after it: for a = 3 the words tried start at
// 2, 1 and 0. Syllable 0 cannot end a word of two or more.
bool TkxTopSpans::exact_word_ends_at(std::int32_t a) const {
  if (a <= 0 || a >= m_n) return false;
  for (std::int32_t m = 2; m <= std::min(a + 1, 4); ++m)
    if (is_exact_word(a - m + 1, m)) return true;
  return false;
}

bool TkxTopSpans::inside_heavy_exact_word(std::int32_t a, std::int32_t b) const {
  if (b <= 0 || a < 0 || a + b > m_n) return false;
  // Starts at b + 1, so a span that is itself a heavy word does not count as held by one.
  for (std::int32_t m = b + 1; m <= std::min(m_n, 4); ++m) {
    for (std::int32_t s = std::max(0, a - m + 1); s <= std::min(a, m_n - m); ++s) {
      // For a = 2, b = 2 and m = 3, start 0 covers syllables 0 to 2 and misses the span's syllable
      // 3.
      if (s + m < a + b) continue;
      const std::u16string key = query_span_key(m_frame, s, m);
      const std::u16string t = text(s, m);
      std::int32_t w = 0;
      if (!key.empty() && !t.empty() && best_exact_weight_for_text(m_e, key, t, m, w) && w >= 700) return true;
    }
  }
  return false;
}

bool TkxTopSpans::best_function_char(std::int32_t p, bool neighbours_required, std::u16string& character,
                                     std::int32_t& value) const {
  character.clear();
  value = 0;
  const std::u16string k = query_span_key(m_frame, p, 1);
  TkxCandidateList entries;
  if (k.empty() || !lookup_exact_display_cached(m_e, k, entries)) return false;
  // Each side needs a word of at least two syllables, so this can hold only for p from 2 to n - 3.
  const bool neighbours = exact_word_ends_at(p - 1) && exact_word_starts_at(p + 1);
  if (neighbours_required && !neighbours) return false;
  const bool traditional = m_e.mode.traditional_script();
  TkxDictionaryProvider& provider = *m_e.provider;
  bool found = false;
  const std::size_t count = std::min<std::size_t>(entries.size(), 10);
  for (std::size_t i = 0; i < count; ++i) {
    const TkxCandidate& entry = entries[i];
    const std::u16string t = trim(entry.text);
    if (!trim_view(entry.comment).empty() || m_e.count_text_units(t) != 1 || !is_grammar_single_char(t)) continue;
    if (!provider.single_char_matches_pinyin(k, t)) continue;
    std::int64_t v =
        static_cast<std::int64_t>(candidate_rank_weight(m_e, entry)) + (10 - static_cast<std::int64_t>(i)) * 32;
    if (neighbours && (t == (traditional ? u"與" : u"与") || t == u"和")) v += 260;
    const auto clamped = saturate_int32(v);
    // Equal values keep the earlier entry; `found` lets the first one in whatever its value.
    if (found && clamped <= value) continue;
    found = true;
    character = t;
    value = clamped;
  }
  return found;
}

bool TkxTopSpans::function_char_pair_replacement(std::int32_t start, const std::u16string& pair,
                                                 std::u16string& replacement, std::int32_t& value) const {
  replacement.clear();
  value = 0;
  if (start < 0 || start + 2 > m_n) return false;
  // One bordering word, on either side, is enough here, while the single-character pass asks for
  // both.
  if (!exact_word_starts_at(start + 2) && !exact_word_ends_at(start - 1)) return false;
  std::int32_t w = 0;
  // The pair must itself be an exact entry of its syllables. When the lookup fails, the span is
  // left to the single-character pass.
  if (!best_exact_weight_for_text(m_e, query_span_key(m_frame, start, 2), pair, 2, w) || w >= 1100) return false;
  std::u16string f, g;
  std::int32_t x = 0, y = 0;
  if (!best_function_char(start, false, f, x) || !best_function_char(start + 1, false, g, y)) return false;
  if (x < 780 || y < 780) return false;
  const std::u16string r = f + g;
  const std::int64_t v = static_cast<std::int64_t>(x) + y;
  if (r == pair || static_cast<std::int64_t>(w) + 280 >= v) return false;
  replacement = r;
  value = static_cast<std::int32_t>(std::min<std::int64_t>(v, INT32_MAX));
  return true;
}

void apply_top_span_repair(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text,
                           std::int32_t value) {
  TkxCandidateList& list = e.ranked_list();
  if (text.empty() || list.empty() || text == trim(list.front().text)) return;
  if (e.count_text_units(text) != frame.syllable_count) return;
  std::int32_t r = find_display_candidate(e, text, u"");
  if (r >= 0) {
    move_display_candidate(e, r, 0);
    return;
  }
  // Copied before the insertion changes the list. Fields not set below keep the values of the old
  // top.
  TkxCandidate repaired = list.front();
  repaired.text = text;
  repaired.comment.clear();
  repaired.source = cs_rule;
  repaired.has_dict_weight = true;
  const std::int64_t weight = std::max<std::int64_t>(repaired.score, static_cast<std::int64_t>(value) + 52000);
  repaired.score = static_cast<std::int32_t>(std::min<std::int64_t>(weight, INT32_MAX));
  repaired.dict_weight = repaired.score;
  insert_display_candidate(e, frame, repaired, u"", 0);
  // The row is looked up again instead of being assumed to stand at 0; a negative result moves
  // nothing.
  r = find_display_candidate(e, text, u"");
  if (r > 0) move_display_candidate(e, r, 0);
}

void repair_weak_spans_with_function_chars(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  // best_function_char dereferences the provider without a check of its own, so a null one has to
  // stop here.
  if (e.list.empty() || !e.provider || n < 5) return;
  const TkxTopSpans top(e, frame);
  if (!top.usable()) return;
  for (std::int32_t s = 0; s + 2 <= n; ++s) {
    if (top.inside_heavy_exact_word(s, 2)) continue;
    std::u16string r;
    std::int32_t v = 0;
    if (top.function_char_pair_replacement(s, top.text(s, 2), r, v)) {
      apply_top_span_repair(e, frame, top.replaced(s, 2, r), v);
      // Stops after one repair because `top` still holds the characters of the old top, so later
      // spans would be judged on a text that is no longer in row 0.
      return;
    }
  }
  for (std::int32_t s = 0; s < n; ++s) {
    if (top.inside_heavy_exact_word(s, 1)) continue;
    std::u16string r;
    std::int32_t v = 0;
    // When the best character is the one already there, the search goes on to the next position.
    if (!top.best_function_char(s, true, r, v) || r == top.text(s, 1)) continue;
    apply_top_span_repair(e, frame, top.replaced(s, 1, r), v);
    return;
  }
}

}  // namespace kx
