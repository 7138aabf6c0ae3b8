/*
 * Scores and filters the words and transitions of the lattice. The heaviest qualifying exact entry
 * of a span serves two purposes under separate thresholds: it feeds the agreement part of a word's
 * score, and it can veto an item that it crosses. Word scores combine dictionary weight, length,
 * agreement and list position. Transition scores draw on the provider's context bonuses and are
 * kept in a cache owned by the caller, keyed by the three words. Sums are built in 64 bits and
 * clamped at the end.
 */
#include "engine/chain/kx_chain_dictionary_lattice_scoring.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_lookup_cache.h"

namespace kx::dictionary_chain {
namespace {

// Weight thresholds by rank (1, 2, 3 or 4) and length (2, 3, 4).
constexpr std::int32_t k_agreeing[3][3] = {{650, 420, 360}, {900, 900, 900}, {900, 760, 680}};
// Compared with k_agreeing, rank 1 needs more weight here, while rank 2 needs less at three and
// four syllables; the last row is the same.
constexpr std::int32_t k_crossing[3][3] = {{900, 520, 420}, {900, 760, 680}, {900, 760, 680}};

// Ranks 3 and 4 share the last row. The length check also guards the index: length 4 at rank 3
// reads the third column of the third row. Weights equal to the threshold pass.
bool meets(const std::int32_t (&table)[3][3], std::int32_t len, std::int32_t weight, std::int32_t rank) {
  if (rank <= 0 || rank > 4 || len < 2 || len > 4) return false;
  const std::int32_t row = rank == 1 ? 0 : (rank == 2 ? 1 : 2);
  return weight >= table[row][len - 2];
}

// The separator keeps different splits of the same characters apart, and lowering ASCII lets
// spellings that differ only in case share a value.
std::u16string transition_key(const std::u16string& prev_prev, const std::u16string& prev, const std::u16string& word) {
  return ascii_lower(trim_view(prev_prev)) + u'\u0001' + ascii_lower(trim_view(prev)) + u'\u0001' +
         ascii_lower(trim_view(word));
}

}  // namespace

// Picks the heaviest entry, not the first, among the first eight items, leaving out runtime items
// and weights under 260. On false the text is empty and both numbers are 0.
bool strong_exact_span_entry(TkxDictionaryChainRun& run, std::int32_t start, std::int32_t len, std::u16string& text,
                             std::int32_t& weight, std::int32_t& rank) {
  text.clear();
  weight = 0;
  rank = 0;
  if (len < 2 || len > 4 || start < 0 || start + len > run.count) return false;
  const std::u16string key = dictionary_chain_span_key(run, start, len);
  TkxCandidateList items;
  if (key.empty() || !lookup_exact_full_pinyin_cached(*run.ctx, key, items) || items.empty()) return false;
  bool taken = false;
  const std::size_t limit = std::min<std::size_t>(items.size(), 8);
  for (std::size_t i = 0; i < limit; ++i) {
    const TkxCandidate& item = items[i];
    if (!is_complete_item(item) || !is_usable_item(item) || is_runtime_item(run, item)) continue;
    const std::u16string t = trim(item.text);
    if (t.empty() || char_count(run, t) != len) continue;
    const std::int32_t f = chain_item_weight(item);
    // The strict comparison keeps the earlier of two equal weights, and so the better rank.
    if (f < 260 || (taken && f <= weight)) continue;
    text = t;
    weight = f;
    // Rank is the position in the whole list, counting skipped items. An entry that wins by weight
    // from third place gets rank 3 and faces the higher thresholds of that row.
    rank = static_cast<std::int32_t>(i) + 1;
    taken = true;
  }
  return taken;
}

bool is_strong_agreeing_entry(std::int32_t len, std::int32_t weight, std::int32_t rank) {
  return meets(k_agreeing, len, weight, rank);
}

bool is_strong_crossing_entry(std::int32_t len, std::int32_t weight, std::int32_t rank) {
  return meets(k_crossing, len, weight, rank);
}

// Hands the lattice's own rules to the shared agreement routine: which entries count as strong,
// the bonus for agreement and the charge for an overlap. An overlap of one syllable is enough to
// count.
std::int32_t lattice_exact_agreement_score(TkxDictionaryChainRun& run, std::int32_t start, std::int32_t len,
                                           const std::u16string& text) {
  return exact_agreement_score(
      run, start, len, text, /*min_overlap=*/1,
      [&](std::int32_t i, std::int32_t j, std::u16string& t, std::int32_t& w, std::int32_t& rank) {
        return strong_exact_span_entry(run, i, j, t, w, rank) && is_strong_agreeing_entry(j, w, rank);
      },
      [](std::int32_t n, std::int32_t w, std::int32_t rank) {
        // Weight 900 on two syllables at rank 1 gives 300 + 240 + 180 = 720, and 560 at rank 2.
        // The weight part stops growing at 520.
        std::int64_t b = std::min(w / 3, 520) + 120 * n + 180;
        if (rank > 1) b -= (rank - 1) * 160;
        return b;
      },
      [](std::int32_t overlap, std::int32_t j, std::int32_t w2, std::int32_t rank2) {
        // An overlap of one with a three-syllable entry of weight 800 at rank 1 comes to 220 + 480
        // + 800 + 360 = 1860.
        std::int64_t m = static_cast<std::int64_t>(overlap) * 220 + j * 160 + std::min(w2, 1800) + 360;
        if (rank2 > 1) m -= (rank2 - 1) * 260;
        return m;
      });
}

// Length counts heavily, so that long words can beat chains of short ones: four syllables add
// 11200, five add 12800. A word of weight 1000 that fills a four-syllable key and stands first
// reaches 6000 + 11200 + 9000 = 26200 before any bonus or agreement.
std::int32_t lattice_word_score(TkxDictionaryChainRun& run, const TkxCandidate& item, std::int32_t start,
                                std::int32_t len, std::int32_t index) {
  const std::u16string t = trim(item.text);
  std::int64_t s = 6LL * chain_item_weight(item);
  if (len <= 1)
    s -= 3200;
  else if (len == 2)
    s += 1400;
  else if (len == 3)
    s += 4200;
  else
    s += 11200 + 1600LL * (len - 4);
  if (start == 0 && len == run.n && run.n >= 4) s += 9000;
  if (item.source == cs_user) s += 1200;
  s += time_word_after_de_bonus(run, t, start);
  s += lattice_exact_agreement_score(run, start, len, t);
  // Items earlier in the lookup list win between otherwise equal words, at 96 points a place.
  s -= 96LL * index;
  return clamp_score(s);
}

// Asks only whether some usable word of this length exists: it reads the whole list and sets no
// weight floor, unlike strong_exact_span_entry. Single syllables never count as words. The span is
// not checked against the key here, so callers must keep it inside.
bool exact_word_covers_span(TkxDictionaryChainRun& run, std::int32_t start, std::int32_t count) {
  if (count < 2) return false;
  const std::u16string key = dictionary_chain_span_key(run, start, count);
  TkxCandidateList items;
  if (key.empty() || !lookup_exact_full_pinyin_cached(*run.ctx, key, items)) return false;
  for (const TkxCandidate& item : items) {
    if (!is_complete_item(item) || !is_usable_item(item)) continue;
    if (char_count(run, trim(item.text)) == count) return true;
  }
  return false;
}

// The index last is inclusive. Words of five down to two syllables are tried: for last = 5 the
// starts are 1 to 4. For last = 0 the loop does not run and the result is false.
bool exact_word_ends_at(TkxDictionaryChainRun& run, std::int32_t last) {
  for (std::int32_t i = std::max(last - 4, 0); i <= last - 1; ++i)
    if (exact_word_covers_span(run, i, last - i + 1)) return true;
  return false;
}

// Returns true when another reading of the same syllables is preferred. Items of one syllable, or
// with a character count other than len, are left to the caller and not vetoed.
bool is_lattice_item_vetoed(TkxDictionaryChainRun& run, const std::u16string& text, std::int32_t start,
                            std::int32_t len, std::int32_t weight) {
  const std::u16string t = trim(text);
  if (len < 2 || char_count(run, t) != len) return false;
  const std::vector<std::u16string> c = text_chars(run, t);
  // A strong word that starts inside the item and reads its characters otherwise.
  for (std::int32_t k = 1; k <= len - 1; ++k) {
    for (std::int32_t m = std::min(run.count - start - k, 4); m >= 2; --m) {
      std::u16string t2;
      std::int32_t w2 = 0;
      std::int32_t rank2 = 0;
      if (!strong_exact_span_entry(run, start + k, m, t2, w2, rank2) || !is_strong_crossing_entry(m, w2, rank2) ||
          char_count(run, t2) != m)
        continue;
      const std::vector<std::u16string> other = text_chars(run, t2);
      // Only the part that both words cover is compared; the crossing word may run past the end of
      // the item.
      const std::int32_t shared = std::min(len - k, m);
      bool differs = false;
      for (std::int32_t x = 0; x < shared && !differs; ++x) differs = c[k + x] != other[x];
      // An entry of weight 800 vetoes a disagreeing item up to and including 1020; from 1021 the
      // item stays.
      if (differs && static_cast<std::int64_t>(weight) <= static_cast<std::int64_t>(w2) + 220) return true;
    }
  }
  const std::u16string h = function_word_char_for_syllable(run, run.syllable(start));
  // A two-syllable item that spells a function syllable with another character needs a weight of
  // at least 700.
  if (!h.empty() && c[0] != h && len == 2 && weight < 700) return true;
  // Prefers the function character followed by a word. This needs an item of three syllables or
  // more, since the rest must be a word of at least two.
  if (!h.empty() && c[0] != h && exact_word_covers_span(run, start + 1, len - 1)) return true;
  const std::u16string f = function_word_char_for_syllable(run, run.syllable(start + len - 1));
  // The mirrored case at the end. The word before the function syllable may begin to the left of
  // the item, because exact_word_ends_at looks back up to five syllables.
  if (!f.empty() && c[len - 1] != f && exact_word_ends_at(run, start + len - 2)) return true;
  // Looks for a word that fills the item's start and is followed by a function syllable written
  // otherwise. With k = 1 the prefix is too short to be a word, so nothing is vetoed.
  for (std::int32_t k = 1; k <= len - 1; ++k) {
    const std::u16string g = function_word_char_for_syllable(run, run.syllable(start + k));
    if (!g.empty() && c[k] != g && exact_word_covers_span(run, start, k)) return true;
  }
  return false;
}

// Takes the better prefix bonus of the last two and last three words, each cut to six text units.
// A quarter is taken off and the rest capped: 2000 gives 1500, 3000 gives 2200. Negative bonuses
// come out as 0.
std::int32_t lattice_prefix_popularity_bonus(TkxDictionaryChainRun& run, const std::u16string& prev_prev,
                                             const std::u16string& prev, const std::u16string& word) {
  if (!run.provider()) return 0;
  const std::u16string p = trim(prev);
  const std::u16string w = trim(word);
  if (p.empty() || w.empty()) return 0;
  std::int64_t a = 0;
  const std::u16string t1 = last_text_units(run, p + w, 6);
  if (char_count(run, t1) >= 2) a = std::max(base_text_prefix_bonus(*run.ctx, t1), 0);
  const std::u16string pp = trim(prev_prev);
  if (!pp.empty()) {
    const std::u16string t2 = last_text_units(run, pp + p + w, 6);
    if (char_count(run, t2) >= 2) a = std::max<std::int64_t>(a, base_text_prefix_bonus(*run.ctx, t2));
  }
  return a > 0 ? clamp_score(std::min<std::int64_t>(a * 3 / 4, 2200)) : 0;
}

std::int32_t lattice_transition_score(TkxDictionaryChainRun& run, TkxTransitionCache& cache,
                                      const std::u16string& prev_prev, const std::u16string& prev,
                                      const std::u16string& word) {
  // The first word of a chain has no transition, and this exit leaves the cache alone.
  if (trim_view(prev).empty() || trim_view(word).empty()) return 0;
  const std::u16string key = transition_key(prev_prev, prev, word);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  std::int64_t b = 0;
  std::int64_t c = 0;
  std::int64_t a = 0;
  if (TkxDictionaryProvider* provider = run.provider()) {
    b = provider->get_context_bonus(prev, word);
    if (!trim_view(prev_prev).empty()) c = provider->get_context_trigram_bonus(prev_prev, prev, word);
    a = lattice_prefix_popularity_bonus(run, prev_prev, prev, word);
  }
  // A positive trigram bonus leads and the pair bonus counts half; popularity then adds half, or
  // replaces a total that is not positive. With pair 400, trigram 600 and popularity 300 the sum
  // is 600 + 200 + 150 = 950, which the next steps raise to 3800. Negative totals are not
  // multiplied.
  std::int64_t r = c <= 0 ? b : c + b / 2;
  if (a > 0) r = r <= 0 ? a : r + a / 2;
  if (r > 0) r *= 4;
  const std::u16string p = trim(prev);
  // Added after the multiplication, so the 12000 is not scaled by 4.
  if ((p == u"的" || p == u"地" || p == u"得" || p == u"之") && is_time_word(run, trim(word))) r += 12000;
  const std::int32_t value = clamp_score(r);
  // Zero and negative values are stored too, so the provider is asked once per triple of words
  // within a cache's life.
  cache[key] = value;
  return value;
}

}  // namespace kx::dictionary_chain
