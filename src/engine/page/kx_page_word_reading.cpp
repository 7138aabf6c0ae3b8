/*
 * Splits a key's syllables into dictionary words, scores each split, and uses the scores to decide
 * which text should lead. best_reading is the search behind every decision; it takes its words
 * from span_words, which ranks what TkxSpanEntries has gathered from the provider. The public
 * functions each make one TkxSpanEntries per call and differ in which readings they compare and
 * how large a lead they ask for. Word lists go into the caller's memo when there is one, while the
 * raw entries last for a single call.
 */
#include "engine/page/kx_page_word_reading.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>

#include "common/kx_surrogates.h"
#include "common/kx_text.h"

namespace kx {
namespace {

constexpr std::size_t kMinSyllables = 3;
constexpr std::size_t kMaxSyllables = 4;
// The heaviest words of a span that a reading may take, and the readings
// kept at each syllable boundary.
constexpr std::size_t kWordsPerSpan = 4;
// Cutting a boundary's list cannot lose the best total: whatever follows adds the same amount to
// every reading that ends there.
constexpr std::size_t kReadingsPerBoundary = 8;

// The characters of a text (a surrogate pair is one).
std::vector<std::u16string> text_characters(const std::u16string& text) { return split_text_units(text); }

// Extends each reading kept at boundary i by the words spanning i to j, and files the results at
// j. With an empty text any word may join; otherwise the text needs one character a syllable, and
// a span takes just the word equal to its own slice. out is written on success alone.
bool best_reading(TkxSpanEntries& entries, const std::vector<std::u16string>& keys, const std::u16string& text,
                  TkxWordReading& out, std::size_t max_word_syllables = 0) {
  const std::size_t n = keys.size();
  if (n == 0) return false;
  std::vector<std::u16string> units;
  if (!text.empty()) {
    units = text_characters(text);
    if (units.size() != n) return false;
  }
  // An empty syllable key would let a longer span spell the same key as a shorter one.
  for (const std::u16string& k : keys)
    if (k.empty()) return false;
  // The best readings of the first i syllables, best first.
  std::vector<std::vector<TkxWordReading>> at(n + 1);
  // The empty reading with score 0 is the seed; without it no boundary would have anything to
  // extend.
  at[0].push_back({});
  for (std::size_t i = 0; i < n; ++i) {
    // This list is final by now, since words ending at i start at earlier boundaries. The
    // reference stays valid because the loop appends to later boundaries and never resizes at.
    const std::vector<TkxWordReading>& from = at[i];
    if (from.empty()) continue;
    std::u16string key;
    const std::size_t last = max_word_syllables == 0 ? n : std::min(n, i + max_word_syllables);
    for (std::size_t j = i + 1; j <= last; ++j) {
      key += keys[j - 1];
      std::u16string wanted;
      if (!units.empty())
        for (std::size_t k = i; k < j; ++k) wanted += units[k];
      const int count = static_cast<int>(j - i);
      const std::vector<TkxSpanWord> words =
          span_words(entries, key, count, units.empty() ? nullptr : &wanted, kWordsPerSpan);
      std::vector<TkxWordReading>& to = at[j];
      for (const TkxSpanWord& w : words)
        for (const TkxWordReading& r : from) {
          TkxWordReading next;
          next.text = r.text + w.text;
          next.path = r.path.empty() ? w.text : r.path + u'\u0003' + w.text;
          // Each word pays the segment cost, so fewer words can win with less weight: two words of
          // 900 score 1800 - 3684 = -1884, three of 1200 score 3600 - 5526 = -1926.
          next.score = r.score + w.weight - kWordReadingSegmentCost;
          next.longest_word = std::max(r.longest_word, count);
          next.lightest_word = r.lightest_word;
          next.words = r.words + 1;
          // Zero means that no longer word has been seen yet, so a word of weight 0 is stored as 1
          // to stay distinct from that.
          if (count >= 2 && (next.lightest_word == 0 || w.weight < next.lightest_word))
            next.lightest_word = std::max(w.weight, 1);
          to.push_back(std::move(next));
        }
      // The sort is stable, so of equal scores the reading filed first leads: the one whose last
      // word starts earlier and is therefore longer.
      std::stable_sort(to.begin(), to.end(),
                       [](const TkxWordReading& a, const TkxWordReading& b) { return a.score > b.score; });
      if (to.size() > kReadingsPerBoundary) to.resize(kReadingsPerBoundary);
    }
  }
  if (at[n].empty()) return false;
  out = at[n].front();
  return true;
}

}  // namespace

const TkxCandidateList& TkxSpanEntries::of(const std::u16string& key) {
  auto it = m_entries.find(key);
  if (it != m_entries.end()) return it->second;
  TkxCandidateList asked;
  // A failed lookup is kept as an empty list, so the same key is not asked again during this
  // object's life.
  if (!m_provider.lookup_exact_full_pinyin(key, asked)) asked.clear();
  return m_entries.emplace(key, std::move(asked)).first->second;
}

const std::vector<TkxSpanWord>& TkxSpanEntries::words(const std::u16string& key, int count) {
  // The count leads the memo key because one spelling can serve several lengths: "xian" may be one
  // character or two, and the two lists must not mix.
  std::u16string memo_key(1, static_cast<char16_t>(count));
  memo_key += key;
  auto known = m_words.find(memo_key);
  if (known != m_words.end()) return known->second;
  std::vector<TkxSpanWord> words;
  const std::size_t units = static_cast<std::size_t>(count);
  for (const TkxCandidate& c : of(key)) {
    if (!c.is_complete()) continue;
    // The size test is a cheap bound before the exact count: two characters take 2 to 4 units.
    const std::u16string_view t = trim_view(c.text);
    // A character is one or two UTF-16 units.
    if (t.size() < units || t.size() > 2 * units || count_text_units(t) != count) continue;
    words.push_back({std::u16string(t), c.stored_weight()});
  }
  return m_words.emplace(std::move(memo_key), std::move(words)).first->second;
}

std::vector<TkxSpanWord> span_words(TkxSpanEntries& entries, const std::u16string& key, int count,
                                    const std::u16string* wanted, std::size_t limit) {
  const std::vector<TkxSpanWord>& all = entries.words(key, count);
  std::vector<TkxSpanWord> words;
  if (wanted) {
    for (const TkxSpanWord& entry : all) {
      if (entry.text != *wanted) continue;
      if (words.empty())
        words.push_back(entry);
      else
        words.front().weight = std::max(words.front().weight, entry.weight);
    }
    // At most one entry is here, so the cut matters just for a limit of 0.
    if (words.size() > limit) words.resize(limit);
    return words;
  }
  // Each text once, at its first place with its heaviest weight, found
  // through an open-addressed table of the places (a key of one syllable has
  // hundreds of entries).
  struct TPlace {
    std::size_t first;
    std::int32_t weight;
  };
  std::vector<TPlace> places;
  places.reserve(all.size());
  // A power of two lets the mask below stand in for a modulo. At least twice as many slots as
  // entries leaves free ones, so each probe ends: 20 entries get 64 slots.
  std::size_t capacity = 16;
  while (capacity < 2 * all.size()) capacity *= 2;
  constexpr std::uint32_t kFree = ~std::uint32_t{0};
  std::vector<std::uint32_t> slots(capacity, kFree);
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::size_t slot = std::hash<std::u16string_view>{}(all[i].text) & (capacity - 1);
    // Slots hold indexes into places, not into all. The probe moves on, wrapping at the end, until
    // it meets a free slot or the same text.
    while (slots[slot] != kFree && all[places[slots[slot]].first].text != all[i].text)
      slot = (slot + 1) & (capacity - 1);
    if (slots[slot] == kFree) {
      slots[slot] = static_cast<std::uint32_t>(places.size());
      places.push_back({i, all[i].weight});
    } else {
      // Only the weight rises; first keeps the earliest position, which decides ties in the sort.
      TPlace& place = places[slots[slot]];
      place.weight = std::max(place.weight, all[i].weight);
    }
  }
  // The heaviest first, the earlier of equal ones first (what a stable sort
  // of the texts in their first places keeps).
  const std::size_t kept = std::min(limit, places.size());
  // partial_sort is not stable, so the comparison on first is what fixes the order of equal
  // weights. Places past kept are left unordered.
  std::partial_sort(
      places.begin(), places.begin() + static_cast<std::ptrdiff_t>(kept), places.end(),
      [](const TPlace& a, const TPlace& b) { return a.weight != b.weight ? a.weight > b.weight : a.first < b.first; });
  words.reserve(kept);
  for (std::size_t k = 0; k < kept; ++k) words.push_back({all[places[k].first].text, places[k].weight});
  return words;
}

bool best_word_reading(TkxDictionaryProvider& provider, const std::vector<std::u16string>& syllable_keys,
                       const std::u16string& text, TkxWordReading& out, std::size_t max_word_syllables,
                       TkxSpanWordsMemo* memo) {
  TkxSpanEntries entries(provider, memo);
  return best_reading(entries, syllable_keys, text, out, max_word_syllables);
}

bool word_evidence_keeps_incumbent(TkxDictionaryProvider& provider, const std::vector<std::u16string>& syllable_keys,
                                   const std::u16string& incumbent, const std::u16string& challenger,
                                   TkxSpanWordsMemo* memo) {
  const std::u16string kept = trim(incumbent);
  const std::u16string other = trim(challenger);
  const std::size_t n = syllable_keys.size();
  if (n == 0 || kept.empty() || other.empty() || kept == other || text_characters(kept).size() != n ||
      text_characters(other).size() != n)
    return false;
  TkxSpanEntries entries(provider, memo);
  TkxWordReading kept_reading;
  // The incumbent is read first because the two failures mean opposite things: no reading of its
  // own loses its case, while a challenger without one settles it in the incumbent's favour.
  if (!best_reading(entries, syllable_keys, kept, kept_reading, kLongReadingWordSyllables)) return false;
  TkxWordReading other_reading;
  if (!best_reading(entries, syllable_keys, other, other_reading, kLongReadingWordSyllables)) return true;
  // Both conditions are needed, and a lead of exactly the margin is not enough.
  return kept_reading.words < other_reading.words && kept_reading.score - other_reading.score > kWordEvidenceKeepMargin;
}

namespace {

// The character offsets at which a reading's words end, the last excepted.
std::vector<std::size_t> word_ends(const TkxWordReading& reading) {
  std::vector<std::size_t> ends;
  std::size_t at = 0;
  // Separators mark the ends and are not counted as characters: 有+系+结束 gives 1 and 2, 游戏+结束 gives
  // 2.
  for (const char16_t u : reading.path) {
    if (u == u'\u0003') {
      ends.push_back(at);
      continue;
    }
    // Skipping low surrogates makes a pair count once, so the offsets match syllable positions.
    if (!is_low_surrogate(u)) ++at;
  }
  return ends;
}

}  // namespace

bool word_evidence_keeps_unbroken_top(TkxDictionaryProvider& provider, const std::vector<std::u16string>& syllable_keys,
                                      const std::u16string& top, const std::u16string& challenger, std::int64_t lead,
                                      TkxSpanWordsMemo* memo) {
  const std::u16string kept = trim(top);
  const std::u16string other = trim(challenger);
  const std::size_t n = syllable_keys.size();
  if (n == 0 || kept.empty() || other.empty() || kept == other || text_characters(kept).size() != n ||
      text_characters(other).size() != n)
    return false;
  TkxSpanEntries entries(provider, memo);
  TkxWordReading kept_reading;
  TkxWordReading other_reading;
  if (!best_reading(entries, syllable_keys, kept, kept_reading, kLongReadingWordSyllables) ||
      !best_reading(entries, syllable_keys, other, other_reading, kLongReadingWordSyllables) ||
      kept_reading.words >= other_reading.words)
    return false;
  const std::vector<std::size_t> kept_ends = word_ends(kept_reading);
  const std::vector<std::size_t> other_ends = word_ends(other_reading);
  // std::includes needs sorted ranges, and word_ends yields ascending offsets. Ends 1 and 2
  // include a top's 2; ends 1 and 3 do not.
  if (!std::includes(other_ends.begin(), other_ends.end(), kept_ends.begin(), kept_ends.end())) return false;
  // A challenger scoring below the top gives a negative difference, which also keeps the top under
  // a positive lead.
  return other_reading.score - kept_reading.score < lead;
}

std::int32_t choose_word_evidence_top(TkxDictionaryProvider& provider, const std::vector<std::u16string>& syllable_keys,
                                      const std::vector<std::u16string>& texts, std::int64_t margin, bool fewer_words,
                                      TkxSpanWordsMemo* memo) {
  const std::size_t n = syllable_keys.size();
  if (n == 0 || texts.size() < 2) return -1;
  TkxSpanEntries entries(provider, memo);
  const auto read = [&](const std::u16string& text, TkxWordReading& out) {
    const std::u16string t = trim(text);
    return !t.empty() && text_characters(t).size() == n &&
           best_reading(entries, syllable_keys, t, out, kLongReadingWordSyllables);
  };
  TkxWordReading top;
  const bool top_read = read(texts.front(), top);
  std::int32_t best = -1;
  TkxWordReading best_reading_of;
  for (std::size_t i = 1; i < texts.size(); ++i) {
    if (trim(texts[i]) == trim(texts.front())) continue;
    TkxWordReading r;
    if (!read(texts[i], r)) continue;
    // The strict comparison leaves the earlier text in front when scores are equal.
    if (best < 0 || r.score > best_reading_of.score) {
      best = static_cast<std::int32_t>(i);
      best_reading_of = r;
    }
  }
  // Without a reading of the top there is no score to compare, so margin and word count are not
  // applied; best is still -1 when no other text could be read.
  if (best < 0 || !top_read) return best;
  const bool words_ok = fewer_words ? best_reading_of.words < top.words : best_reading_of.words <= top.words;
  // The word count is tested on the likeliest text alone: if that one fails, a less likely text
  // with fewer words is not tried instead.
  return words_ok && best_reading_of.score - top.score > margin ? best : -1;
}

bool choose_short_word_reading(TkxDictionaryProvider& provider, const TkxWordReadingFacts& facts, TkxWordReading& out,
                               TkxSpanWordsMemo* memo) {
  const std::size_t n = facts.syllable_keys.size();
  if (n < kMinSyllables || n > kMaxSyllables || facts.key.empty()) return false;
  TkxSpanEntries entries(provider, memo);
  // A whole-key entry of one character a syllable.
  if (!entries.words(facts.key, static_cast<int>(n)).empty()) return false;
  TkxWordReading best;
  if (!best_reading(entries, facts.syllable_keys, u"", best) || best.longest_word < 2) return false;
  const bool full_top = !facts.full_top_text.empty();
  if (full_top && best.text == facts.full_top_text) return false;
  // The penalty is looked up for the joined text under the whole key, so it applies to the reading
  // and not to its separate words.
  if (provider.get_candidate_penalty(facts.key, best.text) > 0) return false;
  // One light word is enough to refuse: words of 900 and 450 fail at a backing weight of 500.
  // Single characters do not count towards lightest_word.
  if (!full_top && best.lightest_word < kWordReadingBackingWeight) return false;
  if (full_top) {
    TkxWordReading read;
    // When the top cannot be read as words the margin is passed over and the reading goes ahead.
    if (best_reading(entries, facts.syllable_keys, facts.full_top_text, read) &&
        best.score - read.score <= kWordReadingTopMargin)
      return false;
  }
  out = std::move(best);
  return true;
}

}  // namespace kx
