/*
 * Reads one to five query syllables as Chinese text with a score, for a search that joins such
 * spans into a sentence. solve_subquery_span gives one reading: it weighs the span solver's text
 * against built ones and turns to the short-key solver last. collect_subquery_span_options instead
 * pools the sources and keeps the best four. solve_short_subquery_key cuts a key into head and
 * tail and may call itself for a part; a part is strictly shorter than its key, so the recursion
 * ends. The run state sq is shared by them all: it holds the caches and the budget, which once
 * spent makes both solve functions fail.
 */
#include "engine/solvers/kx_solvers_sub_query_spans.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_head_tail_probe.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/spans/kx_spans_solver.h"

namespace kx {

namespace {

// The span solver's reading of the span with its adjusted score; only for
// spans under four syllables or with a positive learned choice (which this
// solver's long queries never have).
struct TkxSpanReading {
  bool found = false;
  std::u16string text;
  std::int32_t score = 0;
  std::int32_t segments = 0;
};

TkxSpanReading span_solver_reading(TkxSubquerySolverContext& sq, std::int32_t i, std::int32_t len,
                                   const std::u16string& key) {
  TkxSpanReading r;
  std::u16string choice;
  std::int32_t bonus = 0;
  // An empty key skips the lookup and leaves bonus at 0, so such a span is read only when it has
  // fewer than four syllables.
  if (!key.empty()) lookup_learned_query_choice(sq.ctx, key, choice, bonus);
  if (!(len < 4 || bonus > 0)) return r;
  const TkxResolvedSpan span = resolved_query_span(sq.ctx, i, len);
  if (!span.found) return r;
  r.found = true;
  r.text = trim(span.text);
  r.score = saturate_int32(anchored_span_value(span));
  r.segments = span.segments;
  return r;
}

// A reading of c characters, 2 <= c <= len, all CJK.
bool is_short_cjk_reading(TkxSubquerySolverContext& sq, const std::u16string& text, std::int32_t len) {
  // The count is taken on trimmed text but the CJK test below gets the text as passed, so callers
  // hand in text that is already trimmed. A three-syllable span may be read by two characters, but
  // not by one or four.
  const std::int32_t c = sq.sc.services.reading.count_text_units(trim(text));
  return c >= 2 && c <= len && is_cjk_text_of_length(text, c);
}

// Heads or tails of a split: single characters for one syllable, else the
// exact words at a known position, else the short-key reading.
TkxRankedTexts split_part(TkxSubquerySolverContext& sq, std::int32_t pos, const std::u16string& key, std::int32_t len) {
  TkxRankedTexts part;
  if (len == 1) {
    collect_single_chars_for_key(sq, key, part);
    return part;
  }
  // A key that was not found in the query has pos -1 and skips this step, because the word filter
  // compares words with the query at that position.
  if (pos >= 0) collect_exact_span_words(sq, pos, key, len, part);
  if (part.empty()) {
    std::u16string text;
    std::int32_t score = 0;
    // This may lead back into for_each_split_join with a smaller len. It adds at most one text, so
    // a part without exact words contributes a single candidate to the joins.
    if (solve_short_subquery_key(sq, key, len, text, score)) insert_ranked_text(part, text, score, 0);
  }
  return part;
}

// The score of the join x of head and tail, whose exact-word bonus is given.
std::int64_t join_score(TkxSubquerySolverContext& sq, const std::u16string& key, const std::u16string& x,
                        std::int32_t exact_bonus, const std::u16string& head, std::int32_t sh,
                        const std::u16string& tail, std::int32_t st) {
  // The sum is widened to 64 bits before the first addition, so large part scores cannot overflow;
  // callers saturate the result when they store it. Each join costs 96: parts of 2000 and 900
  // start at 2804 before the bonuses.
  std::int64_t v = static_cast<std::int64_t>(sh) + st - 96 + learned_query_choice_bonus(sq.ctx, key, x) + exact_bonus;
  if (TkxDictionaryProvider* p = sq.provider()) v += p->get_context_bonus(head, tail);
  std::int32_t ps = 0;
  std::int32_t segs = 0;
  // A join for which a segment path can be inferred gains the path's score plus 320 per segment,
  // so a two-segment path adds 640 on top of its own score.
  if (!sq.sc.paths.infer_path(key, x, ps, segs, false).empty()) v += static_cast<std::int64_t>(ps) + 320LL * segs;
  return v;
}

// Every head-tail join of a key of len syllables; positions are -1 when the
// key is not located in the query (no agreement test then).
template <class Take>
void for_each_split_join(TkxSubquerySolverContext& sq, const std::u16string& key, std::int32_t len, std::int32_t pos,
                         bool agree, const TkxPinyinParseResult& split, Take&& take) {
  // The loop below reads split[0] to split[len - 1], so split must hold at least len syllables.
  // One caller cuts exactly len out of the query, the other compares the sizes first.
  std::vector<std::u16string> syllables;
  syllables.reserve(static_cast<std::size_t>(std::max(len, 0)));
  for (std::int32_t x = 0; x < len; ++x)
    syllables.push_back(normalize_lookup_key(split[static_cast<std::size_t>(x)].text));
  for (std::int32_t k = 1; k < len; ++k) {
    std::u16string head_key;
    std::u16string tail_key;
    // The first k syllables form the head and the rest the tail. Three syllables are thus tried as
    // 1+2 and then 2+1.
    for (std::int32_t x = 0; x < len; ++x) (x < k ? head_key : tail_key) += syllables[static_cast<std::size_t>(x)];
    if (head_key.empty() || tail_key.empty()) continue;
    const TkxRankedTexts heads = split_part(sq, pos, head_key, k);
    if (heads.empty()) continue;
    // The tail starts k syllables after the head. An unknown position has to stay -1, since -1 + k
    // would look like a real place in the query.
    const TkxRankedTexts tails = split_part(sq, pos >= 0 ? pos + k : -1, tail_key, len - k);
    if (tails.empty()) continue;
    const std::u16string head_function = subquery_function_char((*sq.sc.mode), head_key);
    for (std::size_t h = 0; h < heads.size(); ++h) {
      for (std::size_t t = 0; t < tails.size(); ++t) {
        const std::u16string x = heads.texts[h] + tails.texts[t];
        // Parts may have fewer characters than syllables, but the join may not: a two-character
        // tail for three syllables is dropped here.
        if (!is_cjk_text_of_length(x, len)) continue;
        if (agree && !span_agrees_with_function_words(sq, pos, len, x)) continue;
        const std::int32_t exact_bonus = exact_word_bonus(sq, key, x);
        // A single character may lead a join only if the whole join earns an exact-word bonus or
        // the character is the function character of its syllable. This keeps arbitrary leading
        // characters from flooding the result.
        if (k == 1 && exact_bonus == 0 && compare_chain_text(heads.texts[h], head_function) != 0) continue;
        take(x, join_score(sq, key, x, exact_bonus, heads.texts[h], heads.scores[h], tails.texts[t], tails.scores[t]));
      }
    }
  }
}

// What a span of two or three syllables can also be built as (the best
// single-character pair, the two-plus-one span) replaces the reading held so
// far (none while have is false) when it scores higher.
template <class Score>
void take_built_span(TkxSubquerySolverContext& sq, std::int32_t pos, std::int32_t len, const std::u16string& key,
                     bool& have, std::u16string& text, Score& score) {
  std::u16string t;
  std::int32_t s = 0;
  // The call comes before the comparison because s means nothing until it succeeds. While have is
  // false the score is not compared, so even a negative one is accepted; on a tie the reading
  // already held stays.
  if (len == 2 && best_single_char_pair(sq, pos, key, t, s) && (!have || s > score)) {
    have = true;
    text = t;
    score = s;
  }
  if (len == 3 && solve_two_plus_one_span(sq, pos, key, t, s) && (!have || s > score)) {
    have = true;
    text = t;
    score = s;
  }
}

}  // namespace

// A span solver text that is not all CJK (letters or digits the solver kept)
// is dropped here, so the pair, two-plus-one and short-key readings are
// tried as when the span solver finds nothing.
bool solve_subquery_span(TkxSubquerySolverContext& sq, std::int32_t i, std::int32_t len, std::u16string& text,
                         std::int32_t& score) {
  text.clear();
  score = 0;
  if (subquery_budget_exhausted(sq)) return false;
  if (len == 1) return best_single_char_at(sq, i, text, score);
  // Spans over five syllables have no reading here, so the caller must cover them with several
  // shorter spans.
  if (len < 2 || len > 5) return false;
  const std::u16string key = syllable_span_key(sq.sc, i, len);
  bool have = false;
  const TkxSpanReading r = span_solver_reading(sq, i, len, key);
  if (r.found && is_short_cjk_reading(sq, r.text, len)) {
    have = true;
    text = r.text;
    score = r.score;
  }
  take_built_span(sq, i, len, key, have, text, score);
  if (have) return true;
  // Reached only when the sources above gave nothing. Spans of four and five syllables often end
  // here, as take_built_span handles just two and three.
  if (!key.empty() && sq.sc.services.reading.is_full_pinyin_key(key))
    return solve_short_subquery_key(sq, key, len, text, score);
  return false;
}

bool collect_subquery_span_options(TkxSubquerySolverContext& sq, std::int32_t i, std::int32_t len,
                                   TSubquerySolverBeamOptionArray& options) {
  options.clear();
  const std::u16string key = syllable_span_key(sq.sc, i, len);
  if (len <= 0 || key.empty()) return false;
  // The cache is keyed by the span's letters and not by its position, so a repeated span gets the
  // list made for its first occurrence. Status 2 also remembers a failure, which spares a second
  // search.
  if (const auto it = sq.span_option_status.find(key); it != sq.span_option_status.end()) {
    if (it->second != 1) return false;
    options = sq.span_option_cache[key];
    return !options.empty();
  }
  const auto add = [&](const std::u16string& text, std::int32_t score, std::int32_t segments) {
    // The cap of 4 applies at every insertion. A text offered by several sources takes one place,
    // with its better score.
    insert_subquery_beam_option(options, single_chunk_beam_option(text, score, segments), 4);
  };
  if (len == 1) {
    TkxRankedTexts chars;
    collect_single_chars_for_key(sq, key, chars);
    for (std::size_t x = 0; x < chars.size(); ++x) add(chars.texts[x], chars.scores[x], 1);
  } else if (len <= 5) {
    const TkxSpanReading r = span_solver_reading(sq, i, len, key);
    // Segments are raised to at least 1, because the count decides between equal scores and a 0
    // would win unfairly.
    if (r.found && is_short_cjk_reading(sq, r.text, len) && span_agrees_with_function_words(sq, i, len, r.text))
      add(r.text, r.score, std::max(r.segments, 1));
    std::u16string t;
    std::int32_t s = 0;
    if (len == 2) {
      TkxRankedTexts pairs;
      collect_single_char_pairs(sq, i, key, pairs);
      for (std::size_t x = 0; x < pairs.size(); ++x) add(pairs.texts[x], pairs.scores[x], 1);
    }
    if (len == 3 && solve_two_plus_one_span(sq, i, key, t, s)) add(t, s, 1);
    TkxRankedTexts words;
    collect_exact_span_words(sq, i, key, len, words);
    for (std::size_t x = 0; x < words.size(); ++x) add(words.texts[x], words.scores[x], 1);
    if (solve_short_subquery_key(sq, key, len, t, s)) add(t, s, 1);
    // The query's own syllables are copied instead of splitting the key again, so the joins follow
    // the same boundaries as the span.
    const TkxPinyinParseResult split(sq.sc.syllables.begin() + i, sq.sc.syllables.begin() + i + len);
    // The joins are not tested as a whole against the function words here (agree is false), though
    // position i still lets the parts use exact words. They count as 2 segments, so at equal score
    // a one-segment reading ranks first.
    for_each_split_join(sq, key, len, i, false, split,
                        [&](const std::u16string& x, std::int64_t v) { add(x, saturate_int32(v), 2); });
  }
  // A length over five also ends here, since no branch above fills the list for it.
  if (options.empty()) {
    sq.span_option_status[key] = 2;
    return false;
  }
  sq.span_option_status[key] = 1;
  sq.span_option_cache[key] = options;
  return true;
}

std::int32_t locate_key_in_query(TkxSubquerySolverContext& sq, const std::u16string& key, std::int32_t len) {
  const TkxKeyReading& reading = sq.sc.reading();
  if (key.empty() || !reading.is_full_pinyin_key(key) || !reading.is_full_pinyin_key(sq.ctx.lookup_key)) return -1;
  if (len <= 0 || len > sq.n) return -1;
  const TkxPinyinParseResult split = reading.split_syllables(key, false);
  // Both splits must have the expected sizes, or the indexes in the loop below could run past
  // their ends.
  if (static_cast<std::int32_t>(split.size()) != len || static_cast<std::int32_t>(sq.sc.syllables.size()) != sq.n)
    return -1;
  // The comparison goes syllable by syllable, so letters that match across a syllable boundary do
  // not count. With n = 10 and len = 2 the starts 0 to 8 are tried.
  for (std::int32_t s = 0; s + len <= sq.n; ++s) {
    bool match = true;
    for (std::int32_t x = 0; x < len && match; ++x)
      match = compare_chain_text(normalize_lookup_key(sq.sc.syllables[static_cast<std::size_t>(s + x)].text),
                                 normalize_lookup_key(split[static_cast<std::size_t>(x)].text)) == 0;
    if (match) return s;
  }
  return -1;
}

bool collect_exact_span_words(TkxSubquerySolverContext& sq, std::int32_t start, const std::u16string& key,
                              std::int32_t len, TkxRankedTexts& out) {
  out = {};
  TkxCandidateList list;
  if (start < 0 || !sq.provider() || key.empty() || len <= 1 || !lookup_exact_full_pinyin_cached(sq.ctx, key, list))
    return false;
  const std::int32_t cap = len < 3 ? 4 : 2;
  // Only the first 12 rows are looked at, and skipped rows count towards that limit.
  for (std::size_t x = 0; x < list.size() && x < 12; ++x) {
    if (!trim_view(list[x].comment).empty()) continue;
    const std::u16string w = trim(list[x].text);
    const std::int32_t c = sq.sc.services.reading.count_text_units(w);
    // Spans of two or three syllables accept any word of at least two characters that is no longer
    // than the span. From four syllables on, the word needs one character per syllable.
    if (c < 2 || c > len || !is_cjk_text_of_length(w, c) || !(len < 4 || c == len)) continue;
    if (!span_agrees_with_function_words(sq, start, len, w)) continue;
    const std::int64_t v = static_cast<std::int64_t>(list[x].weight()) + learned_query_choice_bonus(sq.ctx, key, w) +
                           3072 - trailing_function_word_penalty(sq, key, w);
    insert_ranked_text(out, w, saturate_int32(v), cap);
  }
  // From three syllables on, a leader at least 512 ahead stands alone: 10000 against 9488 drops
  // the second word, against 9489 keeps it. The 64-bit constant keeps the addition from
  // overflowing near the top of the range.
  if (len >= 3 && out.size() >= 2 && static_cast<std::int64_t>(out.scores[0]) >= out.scores[1] + 512LL) {
    out.texts.resize(1);
    out.scores.resize(1);
  }
  return !out.empty();
}

bool solve_short_subquery_key(TkxSubquerySolverContext& sq, const std::u16string& key, std::int32_t len,
                              std::u16string& text, std::int32_t& score) {
  text.clear();
  score = 0;
  // The budget is asked before the cache, so a cached answer also costs one unit of work and is
  // refused once the budget is spent.
  if (subquery_budget_exhausted(sq)) return false;
  if (key.empty() || !sq.sc.services.reading.is_full_pinyin_key(key) || len < 1 || len > 5) return false;
  if (len == 1) return best_single_char_for_key(sq, key, text, score);
  if (const auto it = sq.short_key_status.find(key); it != sq.short_key_status.end()) {
    if (it->second != 1) return false;
    text = sq.short_key_text[key];
    score = sq.short_key_score[key];
    return !text.empty();
  }

  bool located = false;
  std::u16string located_text;
  std::int64_t located_score = 0;
  const std::int32_t pos = locate_key_in_query(sq, key, len);
  if (pos >= 0) {
    const TkxResolvedSpan span = resolved_query_span(sq.ctx, pos, len);
    // A reading that disagrees with the function words is ignored, but take_built_span below can
    // still supply a located reading.
    if (span.found && span_agrees_with_function_words(sq, pos, len, span.text)) {
      located = true;
      located_text = span.text;
      located_score = static_cast<std::int64_t>(span.score) - trailing_function_word_penalty(sq, key, span.text);
    }
    take_built_span(sq, pos, len, key, located, located_text, located_score);
  }

  bool split_found = false;
  std::u16string split_text_;
  // Scores are compared in 64 bits and only a strictly higher one replaces the holder, so among
  // equal joins the first one tried, with the shortest head, wins.
  std::int64_t split_score = INT32_MIN;
  const TkxPinyinParseResult split = sq.sc.services.reading.split_syllables(key, false);
  if (static_cast<std::int32_t>(split.size()) == len) {
    for_each_split_join(sq, key, len, pos, pos >= 0, split, [&](const std::u16string& x, std::int64_t v) {
      if (v <= split_score) return;
      split_found = true;
      split_text_ = x;
      split_score = v;
    });
  }

  std::u16string chosen = located ? located_text : std::u16string();
  std::int64_t chosen_score = located ? located_score : 0;
  // Joins get a head start over the located reading. Against 5000, a join of two or three
  // syllables wins from 4873, and one of four or five from 4744.
  if (split_found &&
      (!located || split_score > located_score - 128 || (len >= 4 && split_score + 256 >= located_score))) {
    chosen = split_text_;
    chosen_score = split_score;
  }
  if (chosen.empty()) {
    // The failure is stored too, so later splits that contain this key do not repeat the search.
    sq.short_key_status[key] = 2;
    return false;
  }
  sq.short_key_status[key] = 1;
  sq.short_key_text[key] = chosen;
  // The saturated score is stored, the same value as is returned below, so cached and first
  // answers agree.
  sq.short_key_score[key] = saturate_int32(chosen_score);
  text = chosen;
  score = saturate_int32(chosen_score);
  return true;
}

}  // namespace kx
