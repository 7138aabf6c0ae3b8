/*
 * Chooses the dictionary word for a span of syllables and decides whether it has a close rival.
 * choose_span_word looks up the span's key, drops unsuitable and merely composed items, and
 * adjusts each weight by bonuses and penalties before comparing. The helpers supply those
 * adjustments by looking at neighbouring spans: place words before the span, words overlapping its
 * start, and stronger words inside it. Lookups go through the cache in the run's context, so
 * repeated questions about the same span are expected.
 */
#include "engine/chain/kx_chain_dictionary_span_words.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_learned_choice.h"

namespace kx::dictionary_chain {
namespace {

// The highest weight of the span's exact entries that are complete words of
// one character per syllable, among the items the chain scans; 0 when none
// (or none above 0).
std::int32_t span_word_weight(TkxDictionaryChainRun& run, std::int32_t start, std::int32_t len) {
  TkxCandidateList items;
  if (!lookup_exact_candidates_cached(*run.ctx, dictionary_chain_span_key(run, start, len), items)) return 0;
  std::int32_t best = 0;
  const std::size_t limit = chain_items_to_scan(run, items);
  for (std::size_t k = 0; k < limit; ++k) {
    const TkxCandidate& item = items[k];
    if (!is_complete_item(item)) continue;
    const std::u16string t = trim(item.text);
    if (t.empty() || char_count(run, t) != len) continue;
    best = std::max(best, item.weight());
  }
  return best;
}

}  // namespace

// Here end is exclusive: the spans tried are the one to four syllables just before it. One
// complete item among the first eight whose last character is a place suffix is enough.
bool place_word_ends_at(TkxDictionaryChainRun& run, std::int32_t end) {
  if (end <= 0) return false;
  TkxCandidateList items;
  for (std::int32_t i = 1; i <= std::min(end, 4); ++i) {
    if (!lookup_exact_candidates_cached(*run.ctx, dictionary_chain_span_key(run, end - i, i), items)) continue;
    const std::size_t limit = std::min<std::size_t>(items.size(), 8);
    for (std::size_t k = 0; k < limit; ++k) {
      if (!is_complete_item(items[k])) continue;
      const std::u16string last = last_char(run, items[k].text);
      if (!last.empty() && is_chain_place_suffix_char(run, last)) return true;
    }
  }
  return false;
}

// The span must also close the key or stand before de, so a direction reading in the middle of
// other words gets no support.
bool is_direction_after_place_span(TkxDictionaryChainRun& run, std::int32_t start, std::int32_t len) {
  if (len != 2 || !place_word_ends_at(run, start)) return false;
  return start + 2 >= run.count || run.syllable(start + 2) == u"de";
}

std::int32_t direction_after_place_bonus(TkxDictionaryChainRun& run, const std::u16string& text, std::int32_t start,
                                         std::int32_t len) {
  return is_direction_compound(run, text) && is_direction_after_place_span(run, start, len) ? 12000 : 0;
}

// Looks for words of two to five syllables that end on the span's first syllable, since choosing
// this span would cut them apart. Below 420 they are ignored. A best weight of 900 against a
// two-syllable span costs 900 + 440 + 4200 = 5540; the weight part is capped at 1600.
std::int32_t preceding_word_overlap_penalty(TkxDictionaryChainRun& run, std::int32_t start, std::int32_t len) {
  if (start <= 0 || len < 2 || !run.provider()) return 0;
  std::int32_t best = 0;
  for (std::int32_t i = 2; i <= std::min(start + 1, 5); ++i)
    best = std::max(best, span_word_weight(run, start - i + 1, i));
  if (best < 420) return 0;
  return std::min(best, 1600) + 220 * len + 4200;
}

// A span outside the key and a span whose best weight is 0 both count as having no word.
bool best_exact_span_weight(TkxDictionaryChainRun& run, std::int32_t start, std::int32_t len, std::int32_t& weight) {
  weight = 0;
  if (len <= 0 || start < 0 || start + len > run.count) return false;
  weight = span_word_weight(run, start, len);
  return weight > 0;
}

// Penalises a weak word that splits into two stronger exact ones. For weight 500, parts of 760 and
// 100 qualify: the larger reaches 760 and the sum 860 is at least 500 + 220. One qualifying cut is
// enough, and weights of 700 or more are exempt.
std::int32_t split_word_penalty(TkxDictionaryChainRun& run, std::int32_t start, std::int32_t len, std::int32_t weight) {
  if (len < 2 || weight >= 700) return 0;
  for (std::int32_t cut = 1; cut < len; ++cut) {
    std::int32_t w1 = 0;
    std::int32_t w2 = 0;
    if (!best_exact_span_weight(run, start, cut, w1)) continue;
    if (!best_exact_span_weight(run, start + cut, len - cut, w2)) continue;
    if (std::max(w1, w2) >= 760 && static_cast<std::int64_t>(w1) + w2 >= static_cast<std::int64_t>(weight) + 220)
      return 4800;
  }
  return 0;
}

bool exact_item_listed(TkxDictionaryChainRun& run, const std::u16string& key, const std::u16string& text,
                       std::int32_t len) {
  if (key.empty() || text.empty() || len <= 0) return false;
  TkxCandidateList items;
  // SQLite dictionaries are asked for exact entries only, while other providers go through the
  // general lookup.
  const bool listed = is_sqlite_dictionary(run.provider()) ? lookup_exact_candidates_cached(*run.ctx, key, items)
                                                           : lookup_candidates_cached(*run.ctx, key, items);
  if (!listed || items.empty()) return false;
  const std::size_t limit = chain_items_to_scan(run, items);
  for (std::size_t k = 0; k < limit; ++k) {
    const TkxCandidate& item = items[k];
    if (!is_complete_item(item) || !is_usable_item(item)) continue;
    const std::u16string t = trim(item.text);
    if (compare_chain_text(t, text) == 0 && char_count(run, t) == len) return true;
  }
  return false;
}

// Tells whether a three-syllable item is just a two-syllable word with a character attached, such
// as 握喜欢 when 握喜 and 欢 are listed. Base and user entries are exempt, as are items ending in one of
// the particle syllables below. Only the split after the second syllable is tested. The listed
// callback decides what counts as an entry, which lets both wrappers share these rules.
bool is_composed_three_syllable(TkxDictionaryChainRun& run, const std::u16string& key, std::int32_t len,
                                const std::u16string& text, const TkxListedTest& listed) {
  TkxDictionaryProvider* provider = run.provider();
  if (!provider || len != 3) return false;
  if (provider->is_base_entry(key, text) || provider->is_user_entry(key, text)) return false;
  const TkxPinyinParseResult syllables = run.sc.reading().split_syllables(key, false);
  const std::u16string t = trim(text);
  if (syllables.size() != 3 || char_count(run, t) != 3) return false;
  const std::u16string s0 = normalize_lookup_key(syllables[0].text);
  const std::u16string s1 = normalize_lookup_key(syllables[1].text);
  const std::u16string s2 = normalize_lookup_key(syllables[2].text);
  if (s2 == u"de" || s2 == u"le" || s2 == u"la" || s2 == u"ba" || s2 == u"ma") return false;
  const std::vector<std::u16string> chars = text_chars(run, t);
  if (chars.size() != 3) return false;
  if (!listed(s0 + s1, chars[0] + chars[1], 2)) return false;
  // The last character need not be listed; a pinyin match from the provider is enough.
  return listed(s2, chars[2], 1) || provider->single_char_matches_pinyin(s2, chars[2]);
}

bool is_composed_three_syllable_item(TkxDictionaryChainRun& run, const std::u16string& key, std::int32_t len,
                                     const std::u16string& text) {
  return is_composed_three_syllable(run, key, len, text,
                                    [&run](const std::u16string& k, const std::u16string& t, std::int32_t l) {
                                      return exact_item_listed(run, k, t, l);
                                    });
}

bool is_composed_three_syllable_entry(TkxDictionaryChainRun& run, const std::u16string& key, std::int32_t len,
                                      const std::u16string& text) {
  return is_composed_three_syllable(run, key, len, text,
                                    [&run](const std::u16string& k, const std::u16string& t, std::int32_t l) {
                                      return exact_entry_exists(*run.ctx, k, t, l);
                                    });
}

// Two-syllable words face a higher bar in short keys, 480 instead of 300; longer spans need only
// 180.
std::int32_t chain_min_word_score(const TkxDictionaryChainRun& run, std::int32_t len) {
  if (len > 2) return 180;
  return run.n < 7 ? 480 : 300;
}

// Returns the best-scoring word with one character per syllable, or false with empty text when
// none reaches the minimum. Spans of one syllable are refused, since single characters are handled
// elsewhere. A true result may still be ambiguous, and callers decide whether to accept it.
bool choose_span_word(TkxDictionaryChainRun& run, const std::u16string& key, std::int32_t len,
                      const std::u16string& required_last_char, std::int32_t start, std::u16string& text,
                      std::int32_t& score, bool& ambiguous) {
  text.clear();
  score = 0;
  ambiguous = false;
  std::int32_t second = std::numeric_limits<std::int32_t>::min();
  std::int32_t good = 0;
  bool chosen = false;
  if (key.empty() || len <= 1) return false;

  TkxCandidateList items;
  bool listed = false;
  // For longer spans in SQLite, exact entries take precedence, and the general lookup is used only
  // when there are none.
  if (len >= 3 && is_sqlite_dictionary(run.provider())) {
    listed = lookup_exact_candidates_cached(*run.ctx, key, items) && !items.empty();
    if (!listed) listed = lookup_candidates_cached(*run.ctx, key, items);
  } else {
    listed = lookup_candidates_cached(*run.ctx, key, items);
  }
  if (!listed || items.empty()) return false;
  const std::size_t limit = chain_items_to_scan(run, items);

  auto takes_part = [&](const TkxCandidate& item, std::u16string& t) {
    if (!is_complete_item(item) || !is_usable_item(item)) return false;
    t = trim(item.text);
    return !t.empty() && char_count(run, t) == len;
  };

  // Must be known before scoring: once the span offers a direction compound after a place, other
  // words lose their learned bonus there.
  bool has_dir = false;
  if (is_direction_after_place_span(run, start, len)) {
    for (std::size_t k = 0; k < limit && !has_dir; ++k) {
      std::u16string t;
      if (takes_part(items[k], t) && is_direction_compound(run, t)) has_dir = true;
    }
  }

  for (std::size_t k = 0; k < limit; ++k) {
    const TkxCandidate& item = items[k];
    std::u16string t;
    // Composed items are left out so that the chain has to build them from their parts and score
    // those.
    if (!takes_part(item, t) || is_composed_three_syllable_item(run, key, len, t)) continue;
    const std::int32_t w = item.weight();
    std::int32_t lb = learned_query_choice_bonus(*run.ctx, key, t);
    if (has_dir && !is_direction_compound(run, t)) lb = 0;
    // A wrong last character is tolerated only for a word the user has chosen before and whose
    // dictionary weight is at least 700.
    if (!required_last_char.empty() && last_char(run, t) != required_last_char &&
        !(lb > 0 && item.has_dict_weight && item.dict_weight >= 700))
      continue;
    // Summed in 64 bits before clamping. The overlap penalty depends on the span alone, so it
    // lowers all its words alike and can push the whole span under the minimum.
    std::int64_t s = static_cast<std::int64_t>(w) + direction_compound_bonus(*run.ctx, t) +
                     direction_after_place_bonus(run, t, start, len) + lb + time_word_after_de_bonus(run, t, start) -
                     preceding_word_overlap_penalty(run, start, len) - split_word_penalty(run, start, len, w);
    // 一 with a measure character gains 4200, which lifts it over other two-character readings that
    // begin with yi.
    if (len == 2 && run.syllable(start) == u"yi") {
      const std::vector<std::u16string> chars = text_chars(run, t);
      if (chars.size() == 2 && chars[0] == u"一" && is_yi_measure_char(chars[1])) s += 4200;
    }
    const std::int32_t sc = clamp_score(s);
    // Counted before the minimum is applied, so a word too weak to be chosen can still make the
    // winner ambiguous. In a short key 400 cannot win, yet beside 600 it counts as a rival.
    if (sc >= 300) ++good;
    if (sc < chain_min_word_score(run, len)) {
      second = std::max(second, sc);
    } else if (!chosen || sc > score) {
      // The former leader becomes the runner-up; otherwise a late winner would hide a close rival
      // seen earlier.
      if (chosen) second = std::max(second, score);
      text = t;
      score = sc;
      chosen = true;
    } else {
      second = std::max(second, sc);
    }
  }
  // A rival within 320 points makes the choice ambiguous: 880 against 900 does, 500 does not.
  ambiguous = chosen && good > 1 && static_cast<std::int64_t>(second) >= static_cast<std::int64_t>(score) - 320;
  return chosen;
}

}  // namespace kx::dictionary_chain
