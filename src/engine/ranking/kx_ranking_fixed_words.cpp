/*
 * Edits the display list for a few fixed query shapes, using the listed rows and the exact entries
 * of the provider. The three passes do not depend on each other, and each returns without touching
 * the list when its shape or evidence is absent. A call makes at most one edit: it promotes a row
 * that is already listed, or, in the two composing passes, inserts a new one when the text is not
 * listed. Both kinds of edit go through the shared list helpers, which also take the frame.
 */
#include "engine/ranking/kx_ranking_fixed_words.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_composition_scores.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "engine/kit/kx_kit_candidate_terms.h"

namespace kx {
namespace {

// Signed, to match the int32 row indices; an empty list gives 0 and the scans do not run.
std::int32_t window(const TkxCandidateList& list, std::size_t rows) {
  return static_cast<std::int32_t>(std::min(list.size(), rows));
}

struct TkxNaerRow {
  std::u16string_view key;
  bool with_qu;
};
// Keys are compared whole, so "nar" matches nothing. "ner" and "qner" build the same words as
// "naer" and "qunaer".
constexpr TkxNaerRow kNaerRows[] = {{u"naer", false}, {u"ner", false}, {u"qunaer", true}, {u"qner", true}};

}  // namespace

void promote_zhe_partial(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  // The size test precedes front(), so an empty parse is never read.
  if ((n != 2 && n != 3) || static_cast<std::int32_t>(frame.query_parse.size()) != n ||
      normalize_lookup_key(frame.query_parse.front().text) != u"zhe")
    return;
  const std::u16string zhe = e.traditional() ? u"這" : u"这";
  const std::u16string rest = query_span_key(frame, 1, n - 1);
  if (rest.empty()) return;
  const TkxCandidateList& list = e.list;
  const std::int32_t limit = window(e.list, 9);
  // A longer head that accounts for the whole query blocks the promotion: for zhegeren, 这个 with
  // "ren" gives 2 + 1 = 3. With two syllables no such head fits, since two characters and one more
  // syllable already make three.
  if (n == 3) {
    for (std::int32_t i = 0; i < limit; ++i) {
      const TkxCandidate& c = list[static_cast<std::size_t>(i)];
      const std::u16string t = trim(c.text);
      const std::int32_t chars = e.count_text_units(t);
      if (chars < 2 || e.split_text_units(t).front() != zhe) continue;
      const std::int32_t syllables = e.count_key_syllables(normalize_lookup_key(trim_view(c.comment)), false);
      if (syllables >= 1 && chars + syllables == n) return;
    }
  }
  for (std::int32_t i = 0; i < limit; ++i) {
    const TkxCandidate& c = list[static_cast<std::size_t>(i)];
    // The comment must cover all the rest ("geren" for zhegeren), not just its start.
    if (trim(c.text) == zhe && normalize_lookup_key(trim_view(c.comment)) == rest) {
      promote_display_candidate(e, frame, i);
      return;
    }
  }
}

void ensure_naer_compositions(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (!e.provider) return;
  const TkxNaerRow* row = nullptr;
  for (const TkxNaerRow& r : kNaerRows)
    if (frame.query_key == r.key) row = &r;
  if (!row) return;
  const std::u16string er = e.traditional() ? u"兒" : u"儿";
  std::vector<std::pair<std::u16string, std::u16string>> parts;
  if (row->with_qu) parts.emplace_back(u"qu", u"去");
  parts.emplace_back(u"na", u"哪");
  parts.emplace_back(u"er", er);
  std::int64_t sum = 0;
  std::u16string composed;
  // Every character needs a complete entry under its own syllable; if one is missing, the pass
  // ends before any edit.
  for (const auto& [syllable, character] : parts) {
    TkxCandidateList entries;
    if (!e.provider->lookup_exact_full_pinyin(syllable, entries)) return;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const TkxCandidate& entry) {
      return trim(entry.text) == character && entry.is_complete();
    });
    if (it == entries.end()) return;
    sum += it->score;
    composed += character;
  }
  const auto count = static_cast<std::int64_t>(parts.size());
  // A listed word moves up with its own score, and no duplicate is added.
  if (const std::int32_t at = find_display_candidate(e, composed, u""); at >= 0) {
    promote_display_candidate(e, frame, at);
    return;
  }
  // With 去 100, 哪 600 and 儿 400 the sum is 1100: score 2200 + 120 + 560 = 2880, weight 1100 / 3 =
  // 366, rounded down.
  const TkxCandidate word =
      weighted_rule_candidate(composed, saturate_int32(2 * sum + 40 * count + 560), saturate_int32(sum / count));
  insert_display_candidate(e, frame, word, composed, 0);
}

// Tries every weak pair in the first six rows and keeps the respelling with the highest total; the
// edit waits until the scan is over, unless a listed respelling wins outright.
void respell_weak_two_char_word_as_single_chars(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (!e.provider || n < 5 || static_cast<std::int32_t>(frame.query_parse.size()) != n) return;
  std::int64_t best_total = std::numeric_limits<std::int64_t>::min();
  std::u16string best_text, best_path;
  std::int32_t insert_at = 0;
  const std::int32_t rows = window(e.list, 6);
  for (std::int32_t i = 0; i < rows; ++i) {
    const TkxCandidate row = e.list[static_cast<std::size_t>(i)];
    if (!row.is_complete()) continue;
    const TkxStringArray c = e.split_text_units(trim(row.text));
    // One character per syllable lets the same index address both the text and the parse.
    if (static_cast<std::int32_t>(c.size()) != n) continue;
    // Stopping at n - 4 leaves at least two syllables after the pair for the following word.
    for (std::int32_t p = 0; p <= n - 4; ++p) {
      const auto at = static_cast<std::size_t>(p);
      const std::u16string pair = c[at] + c[at + 1];
      if (!exact_lookup_has_text(e, query_span_key(frame, p, 2), pair)) continue;
      std::u16string strong;
      std::int32_t strong_weight = 0;
      // A pair stays as it is only when it is the best word of its span and weighs 700 or more.
      if (best_exact_span_word(e, frame, p, 2, strong, strong_weight) && same_text_ascii_ci(strong, pair) &&
          strong_weight >= 700)
        continue;
      std::u16string s1, s2;
      std::int32_t w1 = 0, w2 = 0;
      if (!best_grammar_single_char_entry(e.provider, normalize_lookup_key(frame.query_parse[at].text), s1, w1) ||
          !best_grammar_single_char_entry(e.provider, normalize_lookup_key(frame.query_parse[at + 1].text), s2, w2) ||
          same_text_ascii_ci(s1 + s2, pair))
        continue;
      for (std::int32_t j = 2; j <= std::min(n - p - 2, 4); ++j) {
        std::u16string w;
        std::int32_t ww = 0;
        if (!best_exact_span_word(e, frame, p + 2, j, w, ww)) continue;
        const TkxStringArray wu = e.split_text_units(w);
        // The word must equal the row's own next characters, so that only the pair changes.
        if (static_cast<std::int32_t>(wu.size()) != j ||
            !std::equal(wu.begin(), wu.end(), c.begin() + p + 2,
                        [](const std::u16string& a, const std::u16string& b) { return same_text_ascii_ci(a, b); }))
          continue;
        TkxStringArray variant_units = c;
        variant_units[at] = s1;
        variant_units[at + 1] = s2;
        const std::u16string variant = join_text(variant_units, u"");
        if (same_text_ascii_ci(variant, trim_view(row.text))) continue;
        if (const std::int32_t b = find_display_candidate(e, variant, u""); b >= 0) {
          // A listed respelling needs a lead of 1024, for example 2024 over 1000. With less it is
          // skipped, never inserted twice.
          if (static_cast<std::int64_t>(e.list[static_cast<std::size_t>(b)].score) >=
              static_cast<std::int64_t>(row.score) + 1024) {
            promote_display_candidate(e, frame, b);
            return;
          }
          continue;
        }
        const std::int64_t total = static_cast<std::int64_t>(row.score) + w1 + w2 + ww;
        // On equal totals the first one found stays.
        if (total <= best_total) continue;
        best_total = total;
        best_text = variant;
        // The path keeps the two characters apart and the word whole: 他, 会, 吃饭, 了.
        TkxStringArray segments(c.begin(), c.begin() + p);
        segments.push_back(s1);
        segments.push_back(s2);
        segments.push_back(w);
        segments.insert(segments.end(), c.begin() + p + 2 + j, c.end());
        best_path = join_display_path(segments);
        insert_at = i == 0 ? 0 : 1;
      }
    }
  }
  if (best_text.empty()) return;
  TkxCandidate variant;
  variant.text = best_text;
  // Row 1000 and weights 800, 700 and 900 total 3400, so the score is 7496, capped to int32.
  variant.score = saturate_int32(best_total + 4096);
  variant.source = cs_rule;
  insert_display_candidate(e, frame, variant, best_path, insert_at);
}

}  // namespace kx
