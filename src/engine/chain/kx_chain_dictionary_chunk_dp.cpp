/*
 * Finds the best cover of a key by working from its last syllable back to its first.
 * solve_chain_chunk_dp keeps the best total, text, path and counts for each start position, and
 * asks best_chunk_option for spans of two to four syllables and function_char_chunk_option for
 * single ones. A span is scored from its exact dictionary items; a longer span without a usable
 * one falls back to a function character glued to a shorter word. Agreement with strong entries on
 * other spans raises a score, and those entries are cached in a TkxChunkProgramme that lives for
 * one solve.
 */
#include "engine/chain/kx_chain_dictionary_chunk_dp.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "engine/chain/kx_chain_dictionary_span_words.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_lookup_cache.h"

namespace kx::dictionary_chain {
namespace {

// Positions start at the first value and count as reached once above the second. A negative total
// is therefore still a valid one, as long as it stays above -268435456.
constexpr std::int32_t k_programme_start = -536870912;
constexpr std::int32_t k_programme_unset = -268435456;

// Complete, usable, not runtime, with a non-blank text of len characters.
bool is_chunk_item(TkxDictionaryChainRun& run, const TkxCandidate& item, std::int32_t len, std::u16string& t) {
  if (!is_complete_item(item) || !is_usable_item(item) || is_runtime_item(run, item)) return false;
  // t is written even when the length test then fails, so callers use it only after a true result.
  t = trim(item.text);
  return !t.empty() && char_count(run, t) == len;
}

// Keeps single syllables out of the span functions and guards their key and syllable indexes.
bool span_inside(const TkxDictionaryChainRun& run, std::int32_t start, std::int32_t len) {
  return len >= 2 && len <= 4 && start >= 0 && start + len <= run.count;
}

// The best option of the chunk being built.
struct TkxChunkBest {
  std::int32_t len = 0;
  bool has = false;
  std::u16string text;
  std::int32_t score = 0;
};

void offer_chunk_option(TkxDictionaryChainRun& run, TkxChunkBest& best, const std::u16string& text,
                        std::int64_t score) {
  if (text.empty() || char_count(run, text) != best.len) return;
  // Clamping comes before the comparison, and a tie keeps the earlier offer. The has flag lets a
  // first offer of zero or less be taken.
  const std::int32_t s = clamp_score(score);
  if (!best.has || s > best.score) {
    best.has = true;
    best.text = text;
    best.score = s;
  }
}

}  // namespace

bool cached_strong_span_entry(TkxChunkProgramme& p, std::int32_t start, std::int32_t len, std::u16string& text,
                              std::int32_t& weight, std::int32_t& rank) {
  TkxDictionaryChainRun& run = *p.run;
  text.clear();
  weight = 0;
  rank = 0;
  if (!span_inside(run, start, len)) return false;
  auto found = p.strong.find({start, len});
  if (found != p.strong.end()) {
    // A remembered miss returns here with the outputs still cleared.
    if (found->second.weight <= 0) return false;
    text = found->second.text;
    weight = found->second.weight;
    rank = found->second.rank;
    return !text.empty();
  }
  ++p.strong_scans;
  // The slot is created before the lookup with its default weight of -1, so each early return
  // below leaves the span recorded as a miss and it is not scanned again.
  TkxChunkProgramme::TkxStrongEntry& slot = p.strong[{start, len}];
  const std::u16string key = dictionary_chain_span_key(run, start, len);
  TkxCandidateList items;
  if (key.empty() || !lookup_exact_full_pinyin_cached(*run.ctx, key, items) || items.empty()) return false;
  const std::size_t limit = std::min<std::size_t>(items.size(), 8);
  for (std::size_t i = 0; i < limit; ++i) {
    std::u16string t;
    if (!is_chunk_item(run, items[i], len, t)) continue;
    const std::int32_t e = items[i].weight();
    // The index is the place in the raw list, counting items skipped above, so just the first two
    // places can qualify. For three syllables with weights 400 and 950, the first misses 420 and
    // the second is accepted with rank 2.
    const bool accepted =
        e >= 260 && ((i == 0 && ((len == 2 && e >= 650) || (len == 3 && e >= 420) || (len >= 4 && e >= 360))) ||
                     (i == 1 && len >= 3 && e >= 900));
    if (!accepted) continue;
    slot.weight = e;
    slot.text = t;
    slot.rank = static_cast<std::int32_t>(i) + 1;
    text = t;
    weight = e;
    rank = slot.rank;
    return true;
  }
  return false;
}

std::int32_t chunk_exact_agreement_score(TkxChunkProgramme& p, std::int32_t start, std::int32_t len,
                                         const std::u16string& text) {
  // Hands the shared scorer this solve's cached entries and two formulas, one for a span's own
  // entry and one for an overlapping entry.
  return exact_agreement_score(
      *p.run, start, len, text, /*min_overlap=*/2,
      [&](std::int32_t i, std::int32_t j, std::u16string& t, std::int32_t& w, std::int32_t& rank) {
        return cached_strong_span_entry(p, i, j, t, w, rank);
      },
      [](std::int32_t n, std::int32_t w, std::int32_t rank) {
        // With n = 3, w = 1000 and rank 1 this gives 250 + 240 + 220 = 710, and the next line adds
        // 6000 + 1800 for 8510. The weight term stops growing at 1500, where six times w meets the
        // 9000 cap.
        std::int64_t c = std::min(w / 4, 360) + 80 * n + 220;
        if (n >= 3 && rank == 1 && w >= 900) c += std::min<std::int64_t>(6LL * w, 9000) + (n - 2) * 1800;
        if (rank > 1) c -= (rank - 1) * 50;
        return c;
      },
      [](std::int32_t overlap, std::int32_t j, std::int32_t w2, std::int32_t rank2) {
        // With an overlap of 2, j = 3, w2 = 1000 and rank 1 this gives 440 + 480 + 1000 + 360 =
        // 2280, and the next line lifts it to 10080.
        std::int64_t o = overlap * 220 + j * 160 + std::min(w2, 1800) + 360;
        if (j >= 3 && rank2 == 1 && w2 >= 900) o += std::min<std::int64_t>(6LL * w2, 9000) + (j - 2) * 1800;
        if (rank2 > 1) o -= (rank2 - 1) * 100;
        return o;
      });
}

bool chunk_exact_item_listed(TkxDictionaryChainRun& run, const std::u16string& key, const std::u16string& text,
                             std::int32_t len) {
  if (key.empty() || text.empty() || len <= 0) return false;
  TkxCandidateList items;
  if (!lookup_exact_full_pinyin_cached(*run.ctx, key, items)) return false;
  const std::size_t limit = std::min<std::size_t>(items.size(), 8);
  for (std::size_t i = 0; i < limit; ++i) {
    std::u16string t;
    if (is_chunk_item(run, items[i], len, t) && compare_chain_text(t, text) == 0) return true;
  }
  return false;
}

bool is_composed_chunk_item(TkxDictionaryChainRun& run, const std::u16string& key, std::int32_t len,
                            const std::u16string& text) {
  // Passing the listing test in means composed words are judged by the same eight-item window and
  // item filter as the scoring loops.
  return is_composed_three_syllable(run, key, len, text,
                                    [&run](const std::u16string& k, const std::u16string& t, std::int32_t l) {
                                      return chunk_exact_item_listed(run, k, t, l);
                                    });
}

// Finds the word part of a glued chunk. It leaves out the direction and agreement bonuses;
// best_chunk_option adds the agreement score for the glued text as a whole.
bool best_chunk_sub_word(TkxChunkProgramme& p, std::int32_t start, std::int32_t len, std::u16string& text,
                         std::int32_t& score) {
  TkxDictionaryChainRun& run = *p.run;
  text.clear();
  score = 0;
  if (!span_inside(run, start, len)) return false;
  const std::u16string key = dictionary_chain_span_key(run, start, len);
  TkxCandidateList items;
  if (!lookup_exact_full_pinyin_cached(*run.ctx, key, items)) return false;
  bool found = false;
  const std::size_t limit = std::min<std::size_t>(items.size(), 8);
  for (std::size_t i = 0; i < limit; ++i) {
    std::u16string t;
    if (!is_chunk_item(run, items[i], len, t) || is_composed_chunk_item(run, key, len, t)) continue;
    // A first item of weight 900 and two syllables scores 7200 + 5200 = 12400 before any bonus.
    // One place down the list costs 48, the worth of 6 weight units, so with equal bonuses the
    // next item needs at least 7 more to win.
    std::int64_t s = 8LL * chain_item_weight(items[i]) + 2600 * len - 48 * static_cast<std::int64_t>(i) +
                     time_word_after_de_bonus(run, t, start);
    if (len >= 3) s += 900;
    const std::int32_t sc = clamp_score(s);
    if (!found || sc > score) {
      text = t;
      score = sc;
      found = true;
    }
  }
  return found;
}

bool function_char_chunk_option(TkxChunkProgramme& p, std::int32_t start, std::u16string& text, std::int32_t& score) {
  TkxDictionaryChainRun& run = *p.run;
  text.clear();
  score = 0;
  const std::u16string c = function_word_char_for_syllable(run, run.syllable(start));
  // When the single is suppressed the position has no one-syllable option, and a longer chunk must
  // cover it.
  if (c.empty() || suppresses_function_single(run, start, c)) return false;
  text = c;
  score = 3600;
  if (is_linking_char(run, c)) score += 3200;
  // The bonuses add up: a pronoun that is not a linking character scores 3600 + 6400 = 10000.
  if (is_pronoun_char(c)) score += 6400;
  return true;
}

bool best_chunk_option(TkxChunkProgramme& p, std::int32_t start, std::int32_t len, std::u16string& text,
                       std::int32_t& score) {
  TkxDictionaryChainRun& run = *p.run;
  text.clear();
  score = 0;
  if (!span_inside(run, start, len)) return false;
  TkxChunkBest best;
  best.len = len;
  const std::u16string key = dictionary_chain_span_key(run, start, len);
  const std::u16string h = function_word_char_for_syllable(run, run.syllable(start));
  bool item_took_part = false;
  TkxCandidateList items;
  if (lookup_exact_full_pinyin_cached(*run.ctx, key, items)) {
    const std::size_t limit = std::min<std::size_t>(items.size(), 8);
    for (std::size_t i = 0; i < limit; ++i) {
      std::u16string t;
      if (!is_chunk_item(run, items[i], len, t) || is_composed_chunk_item(run, key, len, t)) continue;
      const std::int32_t w = chain_item_weight(items[i]);
      // Stops a weak two-syllable word from swallowing a syllable that has its own function
      // character. At weight 699 a word starting with another character is skipped; at 700 it
      // stays.
      if (len == 2 && !h.empty() && w < 700 && first_text_char(t) != h) continue;
      item_took_part = true;
      std::int64_t s = 8LL * w + 2600 * len - 48 * static_cast<std::int64_t>(i) +
                       direction_compound_bonus(*run.ctx, t) + direction_after_place_bonus(run, t, start, len) +
                       time_word_after_de_bonus(run, t, start) + chunk_exact_agreement_score(p, start, len, t);
      if (len >= 3) s += 900;
      offer_chunk_option(run, best, t, s);
    }
  }
  // Gluing is a fallback for three or four syllables. One listed word that reached the scoring
  // above is enough to rule it out.
  if (len >= 3 && !item_took_part) {
    TkxDictionaryProvider* provider = run.provider();
    std::u16string t2;
    std::int32_t s2 = 0;
    if (!h.empty() && !suppresses_function_single(run, start, h) &&
        best_chunk_sub_word(p, start + 1, len - 1, t2, s2)) {
      const std::u16string composite = h + t2;
      // At three syllables the front character must be a chunk function character, or the provider
      // must know the glued text as a base or user entry. Four syllables carry no such condition.
      const bool allowed =
          len != 3 || is_chunk_function_char(run, h) ||
          (provider && (provider->is_base_entry(key, composite) || provider->is_user_entry(key, composite)));
      if (allowed) {
        // For three syllables and a sub-word score of 12400 this gives 6600 + 12400 + 52000 =
        // 71000. The rear glue below would give 5400 + 12400 + 36000 = 53800, so with equal words
        // and bonuses the function character in front wins.
        std::int64_t s = 2200LL * len + s2 + 52000;
        if (is_linking_char(run, h)) s += 3200;
        if (is_pronoun_char(h)) s += 6400;
        s += chunk_exact_agreement_score(p, start, len, composite);
        offer_chunk_option(run, best, composite, s);
      }
    }
    const std::u16string f = function_word_char_for_syllable(run, run.syllable(start + len - 1));
    std::u16string t3;
    std::int32_t s3 = 0;
    if (!f.empty() && best_chunk_sub_word(p, start, len - 1, t3, s3)) {
      const std::u16string composite = t3 + f;
      if (!is_composed_chunk_item(run, key, len, composite)) {
        std::int64_t s = 1800LL * len + s3 + 36000;
        if (is_linking_char(run, f)) s += 1600;
        if (is_pronoun_char(f)) s += 3200;
        s += chunk_exact_agreement_score(p, start, len, composite);
        offer_chunk_option(run, best, composite, s);
      }
    }
  }
  if (!best.has) return false;
  text = best.text;
  score = best.score;
  return true;
}

bool solve_chain_chunk_dp(TkxDictionaryChainRun& run, std::u16string& text, std::u16string& path, std::int32_t& score,
                          std::int32_t& phrase_count) {
  text.clear();
  path.clear();
  score = 0;
  phrase_count = 0;
  if (run.n < 5 || run.n > 8) return false;
  TkxChunkProgramme p;
  p.run = &run;
  const std::size_t size = static_cast<std::size_t>(run.count) + 1;
  std::vector<std::int32_t> best(size, k_programme_start);
  std::vector<std::u16string> texts(size);
  std::vector<std::u16string> paths(size);
  std::vector<std::int32_t> phrases(size, 0);
  std::vector<std::int32_t> singles(size, 0);
  // The empty tail after the last syllable scores 0 and is the one position reached at the start.
  best[static_cast<std::size_t>(run.count)] = 0;
  auto is_set = [&](std::int32_t at) { return best[static_cast<std::size_t>(at)] > k_programme_unset; };

  // Going backwards means the best tail at each end is final before a chunk is put in front of it.
  for (std::int32_t pos = run.count - 1; pos >= 0; --pos) {
    // Longer chunks are tried first, and a total must be strictly higher to replace one, so a tie
    // keeps the longer chunk.
    for (std::int32_t len = std::min(run.count - pos, 4); len >= 1; --len) {
      const std::int32_t end = pos + len;
      // With five syllables, if the last has no function character, position 4 stays unreached and
      // the two-syllable chunk at 2 is skipped.
      if (!is_set(end)) continue;
      std::u16string option;
      std::int32_t option_score = 0;
      const bool has = len >= 2 ? best_chunk_option(p, pos, len, option, option_score)
                                : function_char_chunk_option(p, pos, option, option_score);
      if (!has) continue;
      const std::size_t at = static_cast<std::size_t>(pos);
      const std::size_t to = static_cast<std::size_t>(end);
      // Each chunk costs 520, which favours fewer pieces: five syllables cut as 2 + 3 pay 1040, as
      // 1 + 2 + 2 they pay 1560.
      const std::int32_t total = clamp_score(static_cast<std::int64_t>(option_score) + best[to] - 520);
      if (total <= best[at]) continue;
      best[at] = total;
      texts[at] = option + texts[to];
      // The separator goes in only before a non-empty tail, so the path never ends with one. A
      // glued chunk stays one segment and counts as one phrase.
      paths[at] = paths[to].empty() ? option : option + kx_chain_path_separator + paths[to];
      phrases[at] = phrases[to] + (len >= 2 ? 1 : 0);
      singles[at] = singles[to] + (len == 1 ? 1 : 0);
    }
  }
  // Two phrases allow up to three singles, such as 1 + 2 + 1 + 2 + 1 for seven syllables; a fourth
  // single is refused. On refusal the outputs keep the cleared values from the top.
  if (!is_set(0) || texts[0].empty() || char_count(run, texts[0]) != run.n || phrases[0] < 2 ||
      singles[0] > phrases[0] + 1)
    return false;
  text = texts[0];
  path = paths[0];
  score = clamp_score(static_cast<std::int64_t>(best[0]) + 18000);
  phrase_count = phrases[0];
  return true;
}

}  // namespace kx::dictionary_chain
