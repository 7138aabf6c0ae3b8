#include "engine/page/kx_page_word_reading.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_page_placement.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_fixed_top_policy.h"
#include "engine/display/kx_display_evidence.h"
#include "engine/kit/kx_kit_page_frame.h"
#include "engine/page/kx_page_char_lm.h"

namespace kx {
namespace {

constexpr std::int32_t kMinSyllables = 3;
constexpr std::int32_t kMaxSyllables = 4;
// The heaviest words of a span that a reading may take, and the readings
// kept at each syllable boundary.
constexpr std::size_t kWordsPerSpan = 4;
constexpr std::size_t kReadingsPerBoundary = 8;

struct TkxSpanWord {
  std::u16string text;
  std::int32_t weight = 0;
};

// The complete exact entries of count characters the span's key spells,
// heaviest first, at most kWordsPerSpan (with a text to spell, only that).
std::vector<TkxSpanWord> span_words(TkxEngineState& e, const std::u16string& key, std::int32_t count,
                                    const std::u16string* wanted) {
  std::vector<TkxSpanWord> words;
  for (const TkxCandidate& c : exact_display_cached_entries(e, key)) {
    if (!c.is_complete()) continue;
    std::u16string t = trim(c.text);
    if (t.empty() || count_text_units(e, t) != count || (wanted && t != *wanted)) continue;
    const auto same = std::find_if(words.begin(), words.end(), [&](const TkxSpanWord& w) { return w.text == t; });
    if (same != words.end()) {
      same->weight = std::max(same->weight, c.stored_weight());
      continue;
    }
    words.push_back({std::move(t), c.stored_weight()});
  }
  std::stable_sort(words.begin(), words.end(),
                   [](const TkxSpanWord& a, const TkxSpanWord& b) { return a.weight > b.weight; });
  if (words.size() > kWordsPerSpan) words.resize(kWordsPerSpan);
  return words;
}

bool has_whole_key_entry(TkxEngineState& e, const std::u16string& key, std::int32_t count) {
  for (const TkxCandidate& c : exact_display_cached_entries(e, key)) {
    const std::u16string t = trim(c.text);
    if (c.is_complete() && !t.empty() && count_text_units(e, t) == count) return true;
  }
  return false;
}

std::int32_t complete_entry_with_text(const TkxCandidateList& list, const std::u16string& text) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].is_complete() && trim(list[i].text) == text) return static_cast<std::int32_t>(i);
  return -1;
}

}  // namespace

bool best_word_reading(TkxEngineState& e, const TkxPinyinParseResult& syllables, const std::u16string& text,
                       TkxWordReading& out) {
  const std::int32_t n = static_cast<std::int32_t>(syllables.size());
  if (n <= 0 || !e.dictionary.m_dictionary) return false;
  TkxStringArray units;
  if (!text.empty()) {
    units = split_text_units(e, text);
    if (static_cast<std::int32_t>(units.size()) != n) return false;
  }
  TkxStringArray keys(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    keys[static_cast<std::size_t>(i)] = normalize_lookup_key(syllables[static_cast<std::size_t>(i)].text);
    if (keys[static_cast<std::size_t>(i)].empty()) return false;
  }
  // The best readings of the first i syllables, best first.
  std::vector<std::vector<TkxWordReading>> at(static_cast<std::size_t>(n) + 1);
  at[0].push_back({});
  for (std::int32_t i = 0; i < n; ++i) {
    std::vector<TkxWordReading>& from = at[static_cast<std::size_t>(i)];
    if (from.empty()) continue;
    std::u16string key;
    for (std::int32_t j = i + 1; j <= n; ++j) {
      key += keys[static_cast<std::size_t>(j - 1)];
      std::u16string wanted;
      if (!units.empty())
        for (std::int32_t k = i; k < j; ++k) wanted += units[static_cast<std::size_t>(k)];
      const std::vector<TkxSpanWord> words = span_words(e, key, j - i, units.empty() ? nullptr : &wanted);
      std::vector<TkxWordReading>& to = at[static_cast<std::size_t>(j)];
      for (const TkxSpanWord& w : words)
        for (const TkxWordReading& r : from) {
          TkxWordReading next;
          next.text = r.text + w.text;
          next.path = r.path.empty() ? w.text : r.path + u'\u0003' + w.text;
          next.score = r.score + w.weight - kWordReadingSegmentCost;
          next.longest_word = std::max(r.longest_word, j - i);
          next.lightest_word = r.lightest_word;
          if (j - i >= 2 && (next.lightest_word == 0 || w.weight < next.lightest_word))
            next.lightest_word = std::max(w.weight, 1);
          to.push_back(std::move(next));
        }
      std::stable_sort(to.begin(), to.end(),
                       [](const TkxWordReading& a, const TkxWordReading& b) { return a.score > b.score; });
      if (to.size() > kReadingsPerBoundary) to.resize(kReadingsPerBoundary);
    }
  }
  const std::vector<TkxWordReading>& whole = at[static_cast<std::size_t>(n)];
  if (whole.empty()) return false;
  out = whole.front();
  return true;
}

bool place_short_word_reading(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources,
                              const std::u16string& key, const TkxPinyinParseResult& syllables,
                              std::int32_t page_size) {
  const std::int32_t n = static_cast<std::int32_t>(syllables.size());
  if (e.paging.m_page_index != 0 || e.paging.m_candidate_navigation_started || n < kMinSyllables ||
      n > kMaxSyllables || page.empty() || page.size() != sources.size() || !e.dictionary.m_dictionary ||
      !e.confirmed.m_confirmed_text.empty() || display_fuzzy_rules_active(e) || typed_with_apostrophe(e))
    return false;
  // A whole reading the lookup keeps visible stays; a forced head does not.
  if (is_forced_visible_top_current(e) && e.visible.m_forced_visible_top_candidate.is_complete()) return false;
  const std::u16string query = normalize_lookup_key(key);
  if (query.empty() || !is_full_pinyin_key(e, query) ||
      !fixed_top_text(query, n, e.settings.m_config.dictionary_variant).empty() ||
      has_whole_key_entry(e, query, n))
    return false;
  const TkxCandidate& top = page.front();
  const std::u16string top_text = trim(top.text);
  const bool full_top = top.is_complete() && !top_text.empty() && count_text_units(e, top_text) == n;
  if (full_top && (top.source == cs_user || page_top_chosen_before(e, page))) return false;

  TkxWordReading best;
  if (!best_word_reading(e, syllables, u"", best) || best.longest_word < 2) return false;
  if (full_top && best.text == top_text) return false;
  if (e.dictionary.m_dictionary->get_candidate_penalty(query, best.text) > 0) return false;
  if (!full_top && best.lightest_word < kWordReadingBackingWeight) return false;
  if (full_top) {
    TkxWordReading read;
    if (best_word_reading(e, syllables, top_text, read) && best.score - read.score <= kWordReadingTopMargin)
      return false;
  }

  std::int32_t source = complete_entry_with_text(page, best.text);
  TkxCandidate placed;
  if (source >= 0) {
    placed = page[static_cast<std::size_t>(source)];
    source = sources[static_cast<std::size_t>(source)];
  } else {
    TkxCandidateList& list = e.candidates.m_candidates;
    source = complete_entry_with_text(list, best.text);
    if (source < 0) {
      TkxCandidate added;
      added.text = best.text;
      added.score = top.score;
      added.source = cs_rule;
      added.display_kind = cdk_default;
      TkxStringArray& paths = e.segment_paths.m_candidate_segment_paths;
      if (paths.size() == list.size()) paths.push_back(best.path);
      list.push_back(added);
      source = static_cast<std::int32_t>(list.size()) - 1;
    }
    placed = e.candidates.m_candidates[static_cast<std::size_t>(source)];
  }
  place_candidate_on_page_and_pool(e, page, sources, placed, source, page_size, 0, 0);
  if (e.settings.m_config.debug_mode) {
    std::u16string note = best.path;
    std::replace(note.begin(), note.end(), u'\u0003', u'+');
    e.last_lookup.m_last_lookup_debug_extra += u" wordreading=" + note;
  }
  return true;
}

}  // namespace kx
