/*
 * Decides whether a long full-pinyin key, or a candidate for it, can be explained piece by piece.
 * Each test splits the key into syllables and slides windows over them, widest first; an accepted
 * window claims its positions in a TkxCoverage. Syllables from the wider function-word list fill
 * the gaps afterwards, and the number of claimed positions is held against a threshold. The order
 * matters, because a claimed position blocks every later window that would touch it. For a partial
 * only the head is measured, and exact dictionary words count as well.
 */
#include "engine/kit/kx_kit_learned_coverage.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_candidate_predicates.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_list_utilities.h"

namespace kx {

namespace {

// The positions a run has covered so far and their count.
struct TkxCoverage {
  // One flag per position. The count equals the number of set flags as long as cover is called on
  // free positions only.
  std::vector<bool> covered;
  std::int32_t count = 0;
  // Once set it is not cleared again, so one conflicting window rules out the candidate however
  // many positions end up covered.
  bool conflict = false;

  explicit TkxCoverage(std::int32_t n) : covered(static_cast<std::size_t>(std::max(n, 0)), false) {}
  // There is no bounds check: the caller keeps p + w within the size given to the constructor.
  bool window_free(std::int32_t p, std::int32_t w) const {
    for (std::int32_t i = p; i < p + w; ++i)
      if (covered[static_cast<std::size_t>(i)]) return false;
    return true;
  }
  // Adds w without looking at the flags, so a position that is already covered would be counted
  // twice. Callers test window_free or the flag first.
  void cover(std::int32_t p, std::int32_t w) {
    for (std::int32_t i = p; i < p + w; ++i) covered[static_cast<std::size_t>(i)] = true;
    count += w;
  }
};

// Minimum covered positions for n syllables: all up to 8, then 8, then half.
std::int32_t coverage_threshold(std::int32_t n) { return std::min(n, std::max(n / 2, 8)); }

// Only the syllable is normalized, so the items of the set have to be written in normalized form
// already.
bool syllable_in(const std::u16string& syllable, std::initializer_list<const char16_t*> set) {
  const std::u16string s = normalize_lookup_key(syllable);
  for (const char16_t* item : set)
    if (s == item) return true;
  return false;
}

bool is_function_word_syllable(const std::u16string& syllable) {
  return syllable_in(syllable, {u"ni", u"wo", u"ta", u"he", u"qu", u"shi", u"shuo", u"de", u"ba", u"yi", u"yu", u"zai",
                                u"le", u"zhe", u"hui"});
}

// A subset of the list above. These syllables may be covered before the windows run, so no window
// can then reach across one of them.
bool is_core_function_word_syllable(const std::u16string& syllable) {
  return syllable_in(syllable, {u"ni", u"wo", u"he", u"yu", u"de", u"shi", u"shuo", u"zai"});
}

// Covers every free position below limit whose syllable is a function word.
void cover_function_words(TkxCoverage& run, const TkxPinyinParseResult& split, std::int32_t limit) {
  // The limit lets the partial test stop at the end of the head, leaving the syllable of the
  // comment out of the count.
  for (std::int32_t i = 0; i < limit; ++i) {
    if (run.covered[static_cast<std::size_t>(i)]) continue;
    if (!is_function_word_syllable(split[static_cast<std::size_t>(i)].text)) continue;
    run.cover(i, 1);
  }
}

// The learned choice of a window's key against the candidate's window text:
// an equal text covers the window, a different one is a conflict for
// windows over 3 syllables. False when the window key has no choice.
bool learned_window(TkxCandidateBuildContext& ctx, TkxCoverage& run, const std::u16string& key,
                    const std::u16string& text, std::int32_t p, std::int32_t w) {
  std::u16string choice;
  std::int32_t bonus = 0;
  if (!lookup_learned_query_choice(ctx, key, choice, bonus)) return false;
  if (same_text_ascii_ci(trim_view(choice), text)) {
    run.cover(p, w);
  } else if (w > 3) {
    // A different choice for 2 or 3 syllables only leaves the positions open, and narrower windows
    // or function words may still cover them.
    run.conflict = true;
  }
  // True for a differing choice too, which keeps the partial test from turning to the exact
  // entries for this window.
  return true;
}

}  // namespace

bool exact_window_matches_text(TkxCandidateBuildContext& ctx, const std::u16string& key, const std::u16string& text,
                               std::int32_t w) {
  const TkxKeyReading reading = key_reading(ctx);
  if (!pass_services(ctx).provider || key.empty() || text.empty() || w < 2) return false;
  TkxCandidateList list;
  if (!lookup_exact_full_pinyin_cached(ctx, key, list)) return false;
  const std::u16string wanted = trim(text);
  return std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    // An entry with a comment spells only part of the key, so it cannot vouch for the whole
    // window.
    if (!trim_view(c.comment).empty()) return false;
    const std::u16string t = trim(c.text);
    // The entry must have one character per syllable of the window. Two-character words also need
    // the score: 4096 passes and 4095 does not, while longer words pass with any score.
    return same_text_ascii_ci(t, wanted) && reading.count_text_units(t) == w && (w > 2 || c.score >= 4096);
  });
}

bool key_covered_by_learned_choices(TkxCandidateBuildContext& ctx, bool with_function_words) {
  const TkxKeyReading reading = key_reading(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (!reading.is_full_pinyin_key(ctx.lookup_key) || n <= 6) return false;
  const TkxPinyinParseResult split = reading.split_syllables(ctx.lookup_key, false);
  // Positions index the split directly, so a split that disagrees with the syllable count of the
  // context cannot be used.
  if (static_cast<std::int32_t>(split.size()) != n) return false;
  TkxCoverage run(n);
  if (with_function_words) {
    for (std::int32_t i = 0; i < n; ++i)
      if (is_core_function_word_syllable(split[static_cast<std::size_t>(i)].text)) run.cover(i, 1);
  }
  // Going from wide to narrow lets a long choice claim its syllables before shorter ones can break
  // them up.
  for (std::int32_t w = 6; w >= 2; --w) {
    for (std::int32_t p = 0; p + w <= n; ++p) {
      if (!run.window_free(p, w)) continue;
      std::u16string choice;
      std::int32_t bonus = 0;
      if (lookup_learned_query_choice(ctx, join_syllable_keys(split, p, w), choice, bonus)) run.cover(p, w);
    }
  }
  // The wider list comes last so that its extra syllables, such as ta or le, do not block a
  // window.
  if (with_function_words) cover_function_words(run, split, n);
  // Seven syllables need all 7, twelve need max(6, 8) = 8 and twenty need max(10, 8) = 10.
  return run.count >= coverage_threshold(n);
}

bool complete_candidate_covered_by_learned_choices(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  const TkxKeyReading reading = key_reading(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (!is_trusted_complete_candidate(ctx, candidate) || n <= 6) return false;
  const TkxPinyinParseResult split = reading.split_syllables(ctx.lookup_key, false);
  const TkxStringArray units = reading.split_text_units(trim(candidate.text));
  // The same p and w cut both the syllables and the characters, which works only with exactly one
  // character per syllable.
  if (static_cast<std::int32_t>(split.size()) != n || static_cast<std::int32_t>(units.size()) != n) return false;
  TkxCoverage run(n);
  for (std::int32_t w = 6; w >= 2; --w) {
    for (std::int32_t p = 0; p + w <= n; ++p) {
      if (!run.window_free(p, w)) continue;
      // The result is not needed here: a window without a choice just stays open for narrower
      // ones.
      learned_window(ctx, run, join_syllable_keys(split, p, w), join_text_units(units, p, w), p, w);
    }
  }
  cover_function_words(run, split, n);
  return !run.conflict && run.count >= coverage_threshold(n);
}

bool partial_candidate_covered_by_learned_choices(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  const TkxKeyReading reading = key_reading(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (!reading.is_full_pinyin_key(ctx.lookup_key) || n <= 7) return false;
  const std::u16string t = trim(candidate.text);
  const std::u16string k = normalize_lookup_key(trim_view(candidate.comment));
  if (t.empty() || k.empty() || !reading.is_full_pinyin_key(k) || is_sentence_final_particle_syllable(k)) return false;
  const TkxStringArray units = reading.split_text_units(t);
  const std::int32_t m = static_cast<std::int32_t>(units.size());
  const std::int32_t b = reading.count_key_syllables(k, false);
  const TkxPinyinParseResult split = reading.split_syllables(ctx.lookup_key, false);
  // The head and the single comment syllable must make up the whole key, for example 8 characters
  // and 1 syllable for a key of 9.
  if (static_cast<std::int32_t>(split.size()) != n || m <= 2 || b != 1 || m + b != n) return false;
  TkxCoverage run(m);
  for (std::int32_t w = std::min(m, 6); w >= 2; --w) {
    for (std::int32_t p = 0; p + w <= m; ++p) {
      if (!run.window_free(p, w)) continue;
      const std::u16string key = join_syllable_keys(split, p, w);
      const std::u16string text = join_text_units(units, p, w);
      // The exact entries are asked only when the window has no learned choice, so a differing
      // choice is not overruled by the dictionary.
      if (!learned_window(ctx, run, key, text, p, w) && exact_window_matches_text(ctx, key, text, w)) run.cover(p, w);
    }
  }
  cover_function_words(run, split, m);
  // A head of 7 has to be covered completely; from 8 on one position may stay open, so 7 of 8 is
  // enough.
  return !run.conflict && run.count >= (m <= 7 ? m : m - 1);
}

bool top_partial_covered_by_learned_choices(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  return !list.empty() && partial_candidate_covered_by_learned_choices(ctx, list.front());
}

}  // namespace kx
