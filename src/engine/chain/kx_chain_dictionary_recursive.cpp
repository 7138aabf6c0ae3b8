/*
 * Finds the best chain of words and single function characters from a syllable position to the end
 * of the key. At each position it tries spans from the longest down to two syllables, then a
 * single function character, and solves the remainder by calling itself. Candidates compete
 * through offer, and store writes the winner to the run's memo tables, which all positions share.
 * The memo is indexed by position alone, so its contents hold for one run and key.
 */
#include "engine/chain/kx_chain_dictionary_recursive.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_dictionary_patterns.h"
#include "engine/chain/kx_chain_dictionary_span_words.h"
#include "engine/core/kx_engine_lookup_caches.h"

namespace kx::dictionary_chain {
namespace {

// Empty text means nothing was offered. The lowest score together with -1 phrases lets the first
// offer win even if its total is the lowest possible value.
struct TkxRecursiveChain {
  std::u16string text;
  std::u16string path;
  std::int32_t score = std::numeric_limits<std::int32_t>::min();
  std::int32_t phrases = -1;
};

// On equal totals the chain with more phrases wins; if that is equal too, the earlier offer stays,
// which favours longer spans.
void offer(TkxRecursiveChain& best, const std::u16string& text, const std::u16string& path, std::int32_t total,
           std::int32_t phrases) {
  if (total > best.score || (total == best.score && phrases > best.phrases)) {
    best.text = text;
    best.path = path;
    best.score = total;
    best.phrases = phrases;
  }
}

// A failure is recorded as well, so later calls for this position return false without searching
// again. The outputs are then left as the caller cleared them.
bool store(TkxDictionaryChainRun& run, std::int32_t pos, const TkxRecursiveChain& best, std::u16string& text,
           std::u16string& path, std::int32_t& score, std::int32_t& phrase_count) {
  const std::size_t at = static_cast<std::size_t>(pos);
  run.memo_ok[at] = !best.text.empty();
  if (!run.memo_ok[at]) return false;
  run.memo_text[at] = best.text;
  run.memo_path[at] = best.path;
  run.memo_score[at] = best.score;
  run.memo_phrases[at] = best.phrases;
  text = best.text;
  path = best.path;
  score = best.score;
  phrase_count = best.phrases;
  return true;
}

std::int32_t first_segment_chars(TkxDictionaryChainRun& run, const std::u16string& path) {
  return char_count(run, dictionary_chain_first_segment(path));
}

}  // namespace

bool solve_chain_recursive(TkxDictionaryChainRun& run, std::int32_t pos, std::u16string& text, std::u16string& path,
                           std::int32_t& score, std::int32_t& phrase_count) {
  text.clear();
  path.clear();
  score = 0;
  phrase_count = 0;
  // Past the last syllable there is nothing left to spell, which counts as success with an empty
  // chain. Without this no chain could end.
  if (pos >= run.count) return true;
  const std::size_t at = static_cast<std::size_t>(pos);
  if (run.memo_visited[at]) {
    if (!run.memo_ok[at]) return false;
    text = run.memo_text[at];
    path = run.memo_path[at];
    score = run.memo_score[at];
    phrase_count = run.memo_phrases[at];
    return true;
  }
  // Marking before the search is harmless because the recursion only moves to higher positions and
  // cannot meet this unfinished entry.
  run.memo_visited[at] = true;
  TkxRecursiveChain best;
  const std::int32_t longest = std::min(chain_max_word_syllables(run), run.count - pos);

  for (std::int32_t len = longest; len >= 2; --len) {
    // A span of three or more syllables that ends in a function syllable must end in its
    // character, for example 了 for le.
    const std::u16string required =
        len >= 3 ? function_word_char_for_syllable(run, run.syllable(pos + len - 1)) : std::u16string();
    const std::u16string key = dictionary_chain_span_key(run, pos, len);
    std::u16string option_text;
    std::u16string option_path;
    std::int32_t option_score = 0;
    bool ambiguous = false;
    std::u16string pair_text;
    std::u16string pair_path;
    std::int32_t pair_score = 0;
    if (choose_span_word(run, key, len, required, pos, option_text, option_score, ambiguous)) {
      option_path = option_text;
      // A listed three-syllable word loses to the place pattern only on a strictly higher score.
      // The word with a final character is tried only when no listed word was chosen.
      if (len == 3 && place_li_motion_pair(run, pos, pair_text, pair_path, pair_score) && pair_score > option_score) {
        option_text = pair_text;
        option_path = pair_path;
        option_score = pair_score;
        ambiguous = false;
      }
    } else if (len == 3 && (place_li_motion_pair(run, pos, pair_text, pair_path, pair_score) ||
                            final_word_char_pair(run, pos, pair_text, pair_path, pair_score))) {
      option_text = pair_text;
      option_path = pair_path;
      option_score = pair_score;
      ambiguous = false;
    } else {
      continue;
    }
    if (len == 2) {
      std::u16string place;
      std::int32_t place_score = 0;
      if (place_li_word(run, pos, place, place_score) && place_score > option_score) {
        option_text = place;
        option_path = place;
        option_score = place_score;
        ambiguous = false;
      }
      // A listed word below 700 yields to the 完 pair whatever the pair scores; a stronger one
      // yields only to a higher score.
      if (char_wan_pair(run, pos, pair_text, pair_path, pair_score) &&
          (option_score < 700 || pair_score > option_score)) {
        option_text = pair_text;
        option_path = pair_path;
        option_score = pair_score;
        ambiguous = false;
      }
      // A weak first word gives way to the function character of its first syllable: 握得 at 699 is
      // skipped in favour of 我, at 700 it stays.
      if (pos == 0 && option_score < 700 && !function_word_char_for_syllable(run, run.syllable(0)).empty()) continue;
    }
    std::u16string rest_text;
    std::u16string rest_path;
    std::int32_t rest_score = 0;
    std::int32_t rest_phrases = 0;
    if (!solve_chain_recursive(run, pos + len, rest_text, rest_path, rest_score, rest_phrases)) continue;
    // In short keys an ambiguous word needs a phrase after it, unless it starts later and ends the
    // key. With 喜欢 and 西环 close together, xihuanle fails but wodexihuan succeeds.
    if (ambiguous && run.n < 7 && rest_phrases < 1 && !(pos > 0 && pos + len == run.count)) continue;
    const std::u16string chain_text = option_text + rest_text;
    const std::u16string chain_path = append_path_segment(option_path, rest_path);
    // The 900 per syllable rewards coverage by words: 喜欢 at 900 brings 900 + 1800 = 2700.
    std::int64_t total = static_cast<std::int64_t>(option_score) + 900LL * len + rest_score +
                         chain_context_bonus(run, option_text, rest_path);
    // Evidence is stored for the whole key, so it applies only where the path spans all of it.
    if (pos == 0 && run.provider() && !chain_path.empty()) {
      total += run.sc.evidence.query_path_bonus(run.ctx->lookup_key, chain_path);
      total -= run.sc.evidence.query_path_penalty(run.ctx->lookup_key, chain_path);
    }
    offer(best, chain_text, chain_path, clamp_score(total), rest_phrases + 1);
  }

  const std::u16string h = function_word_char_for_syllable(run, run.syllable(pos));
  if (!h.empty()) {
    // A suppressed single leaves the words found above as the only candidates, possibly none.
    if (suppresses_function_single(run, pos, h)) return store(run, pos, best, text, path, score, phrase_count);
    std::u16string rest_text;
    std::u16string rest_path;
    std::int32_t rest_score = 0;
    std::int32_t rest_phrases = 0;
    if (solve_chain_recursive(run, pos + 1, rest_text, rest_path, rest_score, rest_phrases)) {
      // A single adds 180 and no phrase. A pronoun before a segment of two or more characters adds
      // 6400, so 我 before 喜欢 gives 2700 + 180 + 6400 = 9280. A linking character adds 3200, but
      // not at the start of the key.
      std::int64_t total = static_cast<std::int64_t>(rest_score) + chain_context_bonus(run, h, rest_path) + 180;
      const std::int32_t first_chars = first_segment_chars(run, rest_path);
      if (is_pronoun_syllable(run.syllable(pos)) && first_chars >= 2)
        total += 6400;
      else if (pos > 0 && is_linking_char(run, h) && first_chars >= 2)
        total += 3200;
      offer(best, h + rest_text, append_path_segment(h, rest_path), clamp_score(total), rest_phrases);
    }
  }
  return store(run, pos, best, text, path, score, phrase_count);
}

}  // namespace kx::dictionary_chain
