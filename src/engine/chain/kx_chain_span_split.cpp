/*
 * Rebuilds a chain path as a new reading, trying the segment rules at the current segment in a
 * fixed order. The first rule that succeeds appends its piece, skips the segments it used and
 * restarts the cascade behind them; a segment that no rule claims is copied. The segment index and
 * the syllable position advance together, and the regroup and span-rule flags tell the caller
 * which kinds of rule fired.
 */
#include "engine/chain/kx_chain_span_split.h"

#include <vector>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_repair_rules.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {

// The result is reset first and filled during the walk, so after a false return it still holds the
// part before the bad segment and must not be used as a full reading.
bool rewrite_chain_segments(TkxChunkChainSearchContext& sc, const std::u16string& path, TkxSpanSplitResult& result) {
  result = TkxSpanSplitResult{};
  const std::int32_t n = sc.syllable_count;
  std::vector<std::u16string> items;
  for (const std::u16string& part : split_text(path, kx_chain_path_separator)) items.push_back(trim(part));
  std::vector<std::int32_t> units;
  for (const std::u16string& item : items) units.push_back(count_text_units(item));
  const std::size_t count = items.size();
  auto has = [&](std::size_t i) { return i < count; };
  // Reads past the last segment give 0 or an empty text, so the lookahead below needs no bounds
  // checks of its own.
  auto unit = [&](std::size_t i) { return has(i) ? units[i] : 0; };
  auto item = [&](std::size_t i) { return has(i) ? items[i] : std::u16string(); };

  // A reference into the result, so the position is up to date on every return path.
  std::int32_t& pos = result.position;
  // Charged per attempt, whether or not a word is found.
  std::int32_t budget = 8;
  std::size_t i = 0;
  // The syllable count passed in must equal the units of the segments skipped, or later key spans
  // would be cut at the wrong place: 1+2+2+1 takes 6 syllables and 4 segments.
  auto take = [&](const TkxReadingPiece& piece, std::int32_t syllables, std::size_t segments) {
    append_reading_piece(result.reading, piece);
    pos += syllables;
    i += segments;
    ++result.rewrites;
  };
  auto keep = [&]() {
    append_reading_piece(result.reading, one_segment_piece(items[i]));
    pos += units[i];
    ++i;
  };
  while (i < count) {
    const std::u16string s1 = items[i];
    const std::int32_t u1 = units[i];
    if (s1.empty() || u1 < 1 || pos + u1 > n) return false;
    TkxReadingPiece piece;
    if (rewrite_measure_phrase_segment(sc, pos, u1, s1, piece) || split_function_tail_segment(sc, pos, u1, s1, piece)) {
      take(piece, u1, 1);
      continue;
    }
    if (i + 1 == count) {
      keep();
      continue;
    }
    const std::u16string s2 = item(i + 1);
    const std::u16string s3 = item(i + 2);
    const std::u16string s4 = item(i + 3);
    const std::int32_t u2 = unit(i + 1);
    const std::int32_t u3 = unit(i + 2);
    const std::int32_t u4 = unit(i + 3);
    if (has(i + 2) && u1 == 1 && u2 == 2) {
      if (u3 == 1 && regroup_one_two_one(sc, pos, s1, s2, s3, piece)) {
        take(piece, 4, 3);
        result.regroup_fired = true;
        continue;
      }
      // Tried before 1+2+2, which is a prefix of this shape and would leave the last single
      // character on its own.
      if (u3 == 2 && has(i + 3) && u4 == 1 && regroup_one_two_two_one(sc, pos, s1, s2, s3, s4, piece)) {
        take(piece, 6, 4);
        result.regroup_fired = true;
        continue;
      }
      if (u3 == 2 && regroup_one_two_two(sc, pos, s1, s2, s3, piece)) {
        take(piece, 5, 3);
        result.regroup_fired = true;
        continue;
      }
    }
    if (u1 + u2 == 3 || u1 + u2 == 4) {
      // Goes ahead of the pair rules, which would consume the 2+1 and separate it from the second
      // single.
      if (has(i + 2) && u1 == 2 && u2 == 1 && u3 == 1 && regroup_two_one_one(sc, pos, s1, s2, s3, piece)) {
        take(piece, 4, 3);
        result.regroup_fired = true;
        continue;
      }
      if (resplit_two_segments(sc, pos, u1, s1, u2, s2, piece)) {
        take(piece, u1 + u2, 2);
        continue;
      }
      if (rewrite_function_char_span(sc, pos, u1 + u2, s1 + s2, piece)) {
        take(piece, u1 + u2, 2);
        result.span_rule_fired = true;
        continue;
      }
    }
    // Three singles miss the block above because 1 + 1 is 2; here the first two are joined and
    // offered as a 2+1 pair.
    if (has(i + 2) && u1 == 1 && u2 == 1 && u3 == 1) {
      if (resplit_two_segments(sc, pos, 2, s1 + s2, 1, s3, piece)) {
        take(piece, 3, 3);
        continue;
      }
      if (rewrite_function_char_span(sc, pos, 3, s1 + s2 + s3, piece)) {
        take(piece, 3, 3);
        result.span_rule_fired = true;
        continue;
      }
    }
    if (!s2.empty() && u2 > 0 && (u1 == 1 || u2 == 1) && u1 + u2 <= 3 && pos + u1 + u2 <= n) {
      // A spent budget stops dictionary merges but not the walk: the rules above still run on
      // later segments.
      if (budget <= 0) {
        keep();
        continue;
      }
      --budget;
      std::u16string word;
      std::int32_t score = 0;
      // The longer merge goes first and accepts a score from 180, the pair below from 240. Both
      // lookups share one attempt.
      if (u1 == 1 && u2 == 1 && has(i + 2) && !s3.empty() && u3 == 1 && pos + 3 <= n &&
          best_exact_replacement_word(sc, syllable_span_key(sc, pos, 3), 3, s1 + s2 + s3, 180, word, score)) {
        take(one_segment_piece(word), 3, 3);
        continue;
      }
      if (best_exact_replacement_word(sc, syllable_span_key(sc, pos, u1 + u2), u1 + u2, s1 + s2, 240, word, score)) {
        take(one_segment_piece(word), u1 + u2, 2);
        continue;
      }
    }
    // A 2+2 pair costs an attempt although nothing is looked up for it here; the check keeps the
    // budget from going below zero.
    if (!s2.empty() && u1 == 2 && u2 == 2 && pos + 4 <= n && budget > 0) --budget;
    keep();
  }
  // True does not mean that the key is covered: 2+2 segments on a six-syllable key end with
  // position 4, so compare the position with the syllable count.
  return true;
}

}  // namespace kx
