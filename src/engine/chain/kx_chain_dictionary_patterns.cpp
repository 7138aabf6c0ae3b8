/*
 * Recognises short local patterns at a given syllable of a run and scores them: a place noun with
 * li before a motion syllable, a character before wan, and a two-syllable word with the key's last
 * syllable. The pattern functions clear their outputs first and check the index against run.count,
 * so a failed match leaves empty text. Characters come from cached exact lookups, largely through
 * best_single_char_for_syllable. Two-part results also carry a path with a separator, which keeps
 * the pieces apart for context scoring.
 */
#include "engine/chain/kx_chain_dictionary_patterns.h"

#include <algorithm>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "engine/chain/kx_chain_dictionary_span_words.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_learned_choice.h"

namespace kx::dictionary_chain {
namespace {

// On success t holds the trimmed text. It can also be filled when the result is false, for example
// by a two-character word, so callers must test the result before using t.
bool is_one_char_complete(const TkxDictionaryChainRun& run, const TkxCandidate& item, std::u16string& t) {
  if (!is_complete_item(item)) return false;
  t = trim(item.text);
  return !t.empty() && char_count(run, t) == 1;
}

std::u16string pair_path(const std::u16string& a, const std::u16string& b) { return a + kx_chain_path_separator + b; }

}  // namespace

// Yields 0 without a provider or when either side is blank. The last piece of a chain therefore
// gets no bonus, because the path after it is empty.
std::int32_t chain_context_bonus(TkxDictionaryChainRun& run, const std::u16string& left, const std::u16string& path) {
  TkxDictionaryProvider* provider = run.provider();
  if (!provider || trim_view(left).empty() || trim_view(path).empty()) return 0;
  const std::u16string first = dictionary_chain_first_segment(path);
  if (first.empty()) return 0;
  return provider->get_context_bonus(left, first);
}

// Ranks by weight plus the learned bonus for this key and character. On equal scores the earlier
// item stays; on failure text is empty and score is 0.
bool best_single_char_for_syllable(TkxDictionaryChainRun& run, const std::u16string& syllable_key, std::u16string& text,
                                   std::int32_t& score) {
  text.clear();
  score = 0;
  if (syllable_key.empty()) return false;
  TkxCandidateList items;
  if (!lookup_exact_candidates_cached(*run.ctx, syllable_key, items)) return false;
  bool taken = false;
  const std::size_t limit = chain_items_to_scan(run, items);
  for (std::size_t k = 0; k < limit; ++k) {
    std::u16string t;
    if (!is_one_char_complete(run, items[k], t)) continue;
    const std::int32_t value = clamp_score(static_cast<std::int64_t>(items[k].weight()) +
                                           learned_query_choice_bonus(*run.ctx, syllable_key, t));
    // The taken flag lets the first match win even when its value is zero or negative, which a
    // bare comparison with the initial 0 would reject.
    if (!taken || value > score) {
      text = t;
      score = value;
      taken = true;
    }
  }
  return taken;
}

// Covers two syllables but also needs a motion syllable after li, so it fails when li ends the
// key. For jia li qu, 加 at 9000 is no place character, so 家 at 500 wins with 500 + 3600 = 4100.
bool place_li_word(TkxDictionaryChainRun& run, std::int32_t index, std::u16string& text, std::int32_t& score) {
  text.clear();
  score = 0;
  if (index < 0 || index + 2 >= run.count) return false;
  if (run.syllable(index + 1) != u"li" || !is_motion_syllable(run.syllable(index + 2))) return false;
  TkxCandidateList items;
  if (!lookup_exact_candidates_cached(*run.ctx, run.syllable(index), items)) return false;
  bool taken = false;
  std::u16string place;
  const std::size_t limit = chain_items_to_scan(run, items);
  for (std::size_t k = 0; k < limit; ++k) {
    std::u16string t;
    if (!is_one_char_complete(run, items[k], t) || !is_chain_place_suffix_char(run, t)) continue;
    const std::int32_t value = clamp_score(static_cast<std::int64_t>(items[k].weight()) + 3600);
    if (!taken || value > score) {
      place = t;
      score = value;
      taken = true;
    }
  }
  if (!taken) return false;
  text = place + (run.traditional() ? u"裡" : u"里");
  return true;
}

// Extends place_li_word by the motion character and adds 480 and the context bonus. With 家 at 500
// and 去 at 300 the score is 4100 + 300 + 480 = 4880, before context.
bool place_li_motion_pair(TkxDictionaryChainRun& run, std::int32_t index, std::u16string& text, std::u16string& path,
                          std::int32_t& score) {
  text.clear();
  path.clear();
  score = 0;
  if (index < 0 || index + 2 >= run.count) return false;
  std::u16string w1;
  std::int32_t s1 = 0;
  if (!place_li_word(run, index, w1, s1)) return false;
  const std::u16string m = run.syllable(index + 2);
  const std::u16string p = run.syllable(index - 1);
  std::u16string c = function_word_char_for_syllable(run, m);
  // A second qu right after the place phrase reads as fetching when a qu also stands before it: in
  // qu dian li qu with index 1, 取 is wanted even if 去 weighs more.
  if (m == u"qu" && p == u"qu") c = u"取";
  std::u16string character;
  std::int32_t v = 0;
  bool found = false;
  // The preferred character counts only if the scanned items list it, and then with its plain
  // weight. Otherwise the best single character is taken, where learned choices do count.
  if (!c.empty()) {
    TkxCandidateList items;
    if (lookup_exact_candidates_cached(*run.ctx, m, items)) {
      const std::size_t limit = chain_items_to_scan(run, items);
      for (std::size_t k = 0; k < limit; ++k) {
        std::u16string t;
        if (is_one_char_complete(run, items[k], t) && t == c) {
          character = t;
          v = items[k].weight();
          found = true;
          break;
        }
      }
    }
  }
  if (!found && !best_single_char_for_syllable(run, m, character, v)) return false;
  text = w1 + character;
  path = pair_path(w1, character);
  score = clamp_score(static_cast<std::int64_t>(s1) + v + 480 + chain_context_bonus(run, w1, character));
  return true;
}

// Any single character may precede 完; the code does not check that it is a verb. With 吃 at 600 the
// score is 600 + 3600 = 4200, before context.
bool char_wan_pair(TkxDictionaryChainRun& run, std::int32_t index, std::u16string& text, std::u16string& path,
                   std::int32_t& score) {
  text.clear();
  path.clear();
  score = 0;
  if (index < 0 || index + 1 >= run.count || run.syllable(index + 1) != u"wan") return false;
  std::u16string character;
  std::int32_t v = 0;
  if (!best_single_char_for_syllable(run, run.syllable(index), character, v)) return false;
  text = character + u"完";
  path = pair_path(character, u"完");
  score = clamp_score(static_cast<std::int64_t>(v) + 3600 + chain_context_bonus(run, character, u"完"));
  return true;
}

// The index must be the third syllable from the end, and run.n at most 8. With 喜欢 at 900 and 你 at
// 700 the score is 1600 plus the context bonus.
bool final_word_char_pair(TkxDictionaryChainRun& run, std::int32_t index, std::u16string& text, std::u16string& path,
                          std::int32_t& score) {
  text.clear();
  path.clear();
  score = 0;
  if (run.n > 8 || index < 0 || index + 2 != run.count - 1) return false;
  std::u16string w;
  std::int32_t s = 0;
  bool ambiguous = false;
  if (!choose_span_word(run, dictionary_chain_span_key(run, index, 2), 2, std::u16string(), index, w, s, ambiguous))
    return false;
  // In keys up to 6 a close rival word rejects the pair; at 7 and 8 the best word is accepted
  // despite the rival.
  if (ambiguous && run.n <= 6) return false;
  std::u16string c;
  std::int32_t v = 0;
  if (!best_single_char_for_syllable(run, dictionary_chain_span_key(run, index + 2, 1), c, v)) return false;
  std::int64_t total = static_cast<std::int64_t>(s) + v;
  if (TkxDictionaryProvider* provider = run.provider()) total += provider->get_context_bonus(w, c);
  text = w + c;
  path = pair_path(w, c);
  score = clamp_score(total);
  return true;
}

// Runs the full match and drops its outputs, so the answer agrees with final_word_char_pair by
// construction.
bool key_ends_with_word_char_pair(TkxDictionaryChainRun& run) {
  if (run.count < 3) return false;
  std::u16string text;
  std::u16string path;
  std::int32_t score = 0;
  return final_word_char_pair(run, run.count - 3, text, path, score);
}

}  // namespace kx::dictionary_chain
