/*
 * Judges a candidate's text and its segment path against the exact dictionary words for the
 * query's syllables, giving bonus or penalty scores and yes/no verdicts. The walks over a path
 * keep a running character offset that doubles as a syllable index, which holds only with one
 * character per syllable; the scoring functions check the counts before they index. Tail scores,
 * primary-word verdicts and path verdicts are kept in the lookup memos, so evidence that changes
 * after the first call has no effect while the entry stands. Weights are compared in 64 bits
 * wherever the margin of 400 is added.
 */
#include "engine/ranking/kx_ranking_composition_scores.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "engine/kit/kx_kit_syllable_char.h"

namespace kx {
namespace {

constexpr TkxSyllableChar kTailChars[] = {
    {u"yi", u"一", u"一"}, {u"ba", u"吧", u"吧"}, {u"ma", u"吗", u"嗎"}, {u"le", u"了", u"了"},
    {u"de", u"的", u"的"}, {u"he", u"和", u"和"}, {u"wo", u"我", u"我"},
};
constexpr TkxSyllableChar kMeasureChars[] = {
    {u"ci", u"次", u"次"},  {u"ge", u"个", u"個"},   {u"tiao", u"条", u"條"}, {u"zhang", u"张", u"張"},
    {u"ben", u"本", u"本"}, {u"pian", u"片", u"片"}, {u"bu", u"步", u"步"},   {u"lun", u"轮", u"輪"},
    {u"hui", u"回", u"回"}, {u"xia", u"下", u"下"},
};
constexpr TkxSyllableChar kNumeralChars[] = {
    {u"yi", u"一", u"一"}, {u"er", u"二", u"二"},  {u"liang", u"两", u"兩"}, {u"san", u"三", u"三"},
    {u"si", u"四", u"四"}, {u"wu", u"五", u"五"},  {u"liu", u"六", u"六"},   {u"qi", u"七", u"七"},
    {u"ba", u"八", u"八"}, {u"jiu", u"九", u"九"}, {u"shi", u"十", u"十"},
};
constexpr TkxSyllableChar kOrdinalMeasureChars[] = {
    {u"zi", u"字", u"字"},   {u"xiang", u"项", u"項"}, {u"ci", u"次", u"次"},   {u"ge", u"个", u"個"},
    {u"tiao", u"条", u"條"}, {u"zhang", u"张", u"張"}, {u"ben", u"本", u"本"},  {u"pian", u"片", u"片"},
    {u"dian", u"点", u"點"}, {u"bu", u"步", u"步"},    {u"lun", u"轮", u"輪"},  {u"jie", u"节", u"節"},
    {u"ye", u"页", u"頁"},   {u"duan", u"段", u"段"},  {u"hang", u"行", u"行"}, {u"lie", u"列", u"列"},
};

std::u16string table_char(const TkxEngineConfig& mode, std::span<const TkxSyllableChar> rows,
                          std::u16string_view syllable) {
  return syllable_table_char(rows, normalize_lookup_key(syllable), mode.traditional_script());
}

// Separates the fields of a cache key so that neighbouring fields do not run together; the leading
// tag keeps tail scores and primary-word verdicts apart in the one map they share.
constexpr char16_t kSep = u'\u0001';

// The characters of a complete candidate of exactly n characters (by both
// counts); empty otherwise.
TkxStringArray full_length_units(const TkxRankingServices& e, const TkxCandidate& c, std::int32_t n) {
  const std::u16string t = trim(c.text);
  if (t.empty() || !c.is_complete() || e.count_text_units(t) != n) return {};
  TkxStringArray units = e.split_text_units(t);
  if (static_cast<std::int32_t>(units.size()) != n) return {};
  return units;
}

std::int32_t units_of(const TkxRankingServices& e, const std::u16string& s) { return e.count_text_units(s); }

std::int32_t exact_weight_or_zero(const TkxRankingServices& e, const std::u16string& key, const std::u16string& text,
                                  std::int32_t count) {
  std::int32_t w = 0;
  return best_exact_weight_for_text(e, key, text, count, w) ? w : 0;
}

// A segment of the path begins at character p (every position, for a path of
// fewer than two segments).
bool is_path_boundary_at(const TkxRankingServices& e, const TkxStringArray& segments, std::int32_t p) {
  if (segments.size() < 2) return true;
  std::int32_t o = 0;
  for (const std::u16string& s : segments) {
    // With segments of 1 and 2 characters the offsets are 0 and 1, so p = 1 is a boundary, while p
    // = 2 is passed when o reaches 3. An empty segment ends the walk with true.
    if (o == p || s.empty()) return true;
    o += units_of(e, s);
    if (o > p) return false;
  }
  return true;
}

// The segment that starts right after the pair at p is a word of 2+
// characters whose exact weight beats w by 400.
bool following_segment_outweighs_pair(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& segments,
                                      std::int32_t p, std::int32_t w) {
  if (segments.size() < 2) return false;
  std::int32_t o = 0;
  for (const std::u16string& s : segments) {
    if (s.empty()) return false;
    const std::int32_t len = units_of(e, s);
    // The segment wanted starts on the pair's second character: in 的|缺失 with p = 0 it is 缺失 at
    // offset 1, looked up under syllables 1 and 2. Against a pair of 900 it needs 1300.
    if (o == p + 1) {
      if (len < 2) return false;
      return static_cast<std::int64_t>(exact_weight_or_zero(e, query_span_key(frame, p + 1, len), s, len)) >=
             static_cast<std::int64_t>(w) + 400;
    }
    if (o + len > p + 1) return false;
    o += len;
  }
  return false;
}

// The caller must make sure that at + 1 is a valid index, since both characters are read
// unchecked.
bool differs_from_pair(const std::u16string& word, const TkxStringArray& units, std::int32_t at) {
  return !same_text_ascii_ci(word, units[static_cast<std::size_t>(at)] + units[static_cast<std::size_t>(at) + 1]);
}

}  // namespace

TkxStringArray display_path_segments(const std::u16string& path) {
  const std::u16string t = trim(path);
  if (t.empty()) return {};
  TkxStringArray segments = split_text(t, u'\u0003');
  // A segment that trims to nothing stays in the list, so code that walks the offsets has to
  // handle empty ones.
  for (std::u16string& s : segments) s = trim(s);
  return segments;
}

std::u16string join_display_path(const TkxStringArray& segments) { return join_text(segments, u"\u0003"); }

std::u16string tail_syllable_char(const TkxEngineConfig& mode, std::u16string_view s) {
  return table_char(mode, kTailChars, s);
}
std::u16string measure_word_char(const TkxEngineConfig& mode, std::u16string_view s) {
  return table_char(mode, kMeasureChars, s);
}
std::u16string numeral_syllable_char(const TkxEngineConfig& mode, std::u16string_view s) {
  return table_char(mode, kNumeralChars, s);
}
std::u16string ordinal_measure_word_char(const TkxEngineConfig& mode, std::u16string_view s) {
  return table_char(mode, kOrdinalMeasureChars, s);
}

std::int32_t tail_char_composition_score(const TkxRankingServices& e, TkxPageFrame& frame,
                                         const TkxCandidate& candidate) {
  const std::int32_t n = frame.syllable_count;
  const std::u16string t = trim(candidate.text);
  // These checks come before the cache, so partial candidates and short queries leave no entry in
  // it.
  if (n < 3 || static_cast<std::int32_t>(frame.query_parse.size()) != n || !candidate.is_complete() ||
      e.count_text_units(t) != n)
    return 0;
  TkxStringMap<std::int32_t>& cache = e.lookup_memos().m_lookup_display_feature_cache;
  const std::u16string key = u"tail" + std::u16string(1, kSep) + frame.query_key + kSep + t;
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::int32_t score = 0;
  const std::u16string tail = tail_syllable_char(e.mode, frame.query_parse.back().text);
  const TkxStringArray units = e.split_text_units(t);
  if (!tail.empty() && static_cast<std::int32_t>(units.size()) == n) {
    // The contradiction test has to come first: 你好马 can end in the exact word 好马 and still be at
    // odds with 你好吗 for the whole key. It then gets -16000, where the other order would give 0.
    if (trailing_span_contradicts_exact_word(e, frame, t, 2, 4))
      score = -16000;
    else if (!trailing_span_is_exact_word(e, frame, t, 2, 4))
      score = same_text_ascii_ci(trim_view(units.back()), tail) ? 16000 : -16000;
  }
  cache[key] = score;
  return score;
}

std::int32_t numeral_measure_composition_score(const TkxRankingServices& e, TkxPageFrame& frame,
                                               const TkxCandidate& candidate) {
  const std::int32_t n = frame.syllable_count;
  if (n < 4 || static_cast<std::int32_t>(frame.query_parse.size()) != n) return 0;
  const TkxStringArray units = full_length_units(e, candidate, n);
  if (units.empty()) return 0;
  std::int32_t score = 0;
  // Looks at the pairs that start at n - 3 and n - 2; for five syllables these are positions 2 and
  // 3, so an earlier yi does not count.
  for (std::int32_t i = std::max(0, n - 3); i <= n - 2; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (normalize_lookup_key(frame.query_parse[at].text) != u"yi") continue;
    const std::u16string measure = measure_word_char(e.mode, frame.query_parse[at + 1].text);
    if (measure.empty()) continue;
    // Both characters must match for the bonus; one wrong character costs the full 22000. As yi is
    // no measure syllable, the two positions cannot both score, and the sum stays at 0, 22000 or
    // -22000.
    score += trim(units[at]) == u"一" && same_text_ascii_ci(trim_view(units[at + 1]), measure) ? 22000 : -22000;
  }
  return score;
}

bool crosses_stronger_exact_pair(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate,
                                 std::int32_t index) {
  const std::int32_t n = frame.syllable_count;
  if (n < 3) return false;
  const TkxStringArray units = full_length_units(e, candidate, n);
  if (units.empty()) return false;
  const TkxStringArray segments = display_path_segments(display_candidate_segment_path(e, frame, candidate, index));
  std::u16string word;
  std::int32_t best = 0;
  // First pass: pairs that begin with a grammar character at the start of a segment. The i + 1 < n
  // bound keeps both characters of the pair in range.
  for (std::int32_t i = 0; i + 1 < n; ++i) {
    if (!is_grammar_single_char(trim(units[static_cast<std::size_t>(i)])) || !is_path_boundary_at(e, segments, i))
      continue;
    if (!best_exact_span_word(e, frame, i, 2, word, best) || best < 700 || !differs_from_pair(word, units, i)) continue;
    const std::u16string pair = units[static_cast<std::size_t>(i)] + units[static_cast<std::size_t>(i) + 1];
    const std::int32_t own = exact_weight_or_zero(e, query_span_key(frame, i, 2), pair, 2);
    // A pair that is itself an exact word is beaten only by a margin of 400: against 900 it is
    // crossed at a weight of 500 but not at 501. A heavy enough next segment still excuses the
    // cut.
    if ((own <= 0 || static_cast<std::int64_t>(best) >= static_cast<std::int64_t>(own) + 400) &&
        !following_segment_outweighs_pair(e, frame, segments, i, best))
      return true;
  }
  // Second pass: a one-character segment of any kind before a longer one. A path without a cut
  // offers no such place.
  if (segments.size() < 2) return false;
  std::int32_t o = 0;
  for (std::size_t s = 0; s + 1 < segments.size(); ++s) {
    if (segments[s].empty()) return false;
    const std::int32_t len = units_of(e, segments[s]);
    const std::int32_t b = units_of(e, segments[s + 1]);
    if (len == 1 && b >= 2 && o + 1 < n && best_exact_span_word(e, frame, o, 2, word, best) && best >= 700 &&
        differs_from_pair(word, units, o)) {
      std::u16string next;
      std::int32_t next_weight = 0;
      // The rival here is the best exact word for the next segment's syllables, which need not be
      // the candidate's own text. The strong pair has to beat it by 400, so equal weights do not
      // count as a crossing.
      if (!best_exact_span_word(e, frame, o + 1, b, next, next_weight)) next_weight = 0;
      if (next_weight <= 0 || static_cast<std::int64_t>(best) >= static_cast<std::int64_t>(next_weight) + 400)
        return true;
    }
    o += len;
    if (o >= n) return false;
  }
  return false;
}

bool is_lead_char_plus_word_path(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& path) {
  const TkxStringArray segments = display_path_segments(path);
  if (segments.size() != 2 || units_of(e, segments[0]) != 1 || units_of(e, segments[1]) != 2) return false;
  if (!is_phrase_initial_function_or_pronoun_char(segments[0])) return false;
  // Other function characters pass on shape alone; a pronoun needs its word confirmed under
  // syllables 1 and 2.
  if (!is_personal_pronoun_char(segments[0])) return true;
  std::int32_t w = 0;
  return best_exact_weight_for_text(e, query_span_key(frame, 1, 2), segments[1], 2, w) && w >= 500;
}

bool is_word_plus_plain_char_path(const TkxRankingServices& e, const std::u16string& path) {
  const TkxStringArray segments = display_path_segments(path);
  if (segments.size() != 2) return false;
  if (units_of(e, segments[1]) == 1 &&
      std::u16string_view(u"了吗吧呀呢啊啦嘛地得的着过").find(segments[1]) != std::u16string_view::npos)
    return false;
  return units_of(e, segments[0]) == 2 && units_of(e, segments[1]) == 1;
}

namespace {

// Calls test(tail text, span key, length) for the trailing spans of lo..hi
// characters (capped at cap); true at the first span the test accepts.
template <class F>
bool any_trailing_span(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text, std::int32_t lo,
                       std::int32_t hi, std::int32_t cap_less, F&& test) {
  const std::int32_t n = frame.syllable_count;
  const TkxStringArray units = e.split_text_units(trim(text));
  if (n < 2 || static_cast<std::int32_t>(units.size()) != n) return false;
  // cap_less is how far the longest span stays short of the whole text: for n = 3 and hi = 4 the
  // limit is 2 with cap_less 1 and 3 with cap_less 0.
  const std::int32_t top = std::min(std::max(hi, 2), n - cap_less);
  for (std::int32_t len = std::max(lo, 2); len <= top; ++len) {
    std::u16string tail;
    for (std::int32_t i = n - len; i < n; ++i) tail += units[static_cast<std::size_t>(i)];
    const std::u16string key = query_span_key(frame, n - len, len);
    if (tail.empty() || key.empty()) continue;
    if (test(tail, key, len)) return true;
  }
  return false;
}

}  // namespace

bool trailing_span_is_exact_word(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text,
                                 std::int32_t lo, std::int32_t hi) {
  // The 1 leaves out the whole text, so a phrase that is itself an entry does not count as its own
  // tail.
  return any_trailing_span(e, frame, text, lo, hi, 1,
                           [&](const std::u16string& tail, const std::u16string& key, std::int32_t) {
                             return exact_lookup_has_text(e, key, tail);
                           });
}

bool trailing_span_contradicts_exact_word(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text,
                                          std::int32_t lo, std::int32_t hi) {
  // The 0 takes in the whole text as well. A span without exact words of its length is no
  // contradiction, as there is nothing to differ from.
  return any_trailing_span(e, frame, text, lo, hi, 0,
                           [&](const std::u16string& tail, const std::u16string& key, std::int32_t len) {
                             return exact_lookup_has_length(e, key, len) && !exact_lookup_has_text(e, key, tail);
                           });
}

bool is_primary_lookup_word(const TkxRankingServices& e, const std::u16string& key, const std::u16string& word,
                            std::int32_t length) {
  const std::u16string w = trim(word);
  if (!e.provider || key.empty() || w.empty() || length < 2) return true;
  TkxStringMap<std::int32_t>& verdicts = e.lookup_memos().m_lookup_display_feature_cache;
  const std::u16string verdict_key =
      u"primary" + std::u16string(1, kSep) + ascii_lower(trim_view(key)) + kSep + w + kSep + int_to_text(length);
  if (auto it = verdicts.find(verdict_key); it != verdicts.end()) return it->second > 0;
  TkxStringMap<TkxCandidateList>& lists = e.lookup_memos().m_build_lookup_cache;
  const TkxCandidateList* entries = nullptr;
  for (const std::u16string& tag : {u"#lookup#" + key, key, u"#exact#" + key})
    if (auto it = lists.find(tag); it != lists.end()) {
      entries = &it->second;
      break;
    }
  TkxCandidateList asked;
  if (!entries) {
    // A failed lookup also counts as primary. The verdict is kept but no list is, so another word
    // for the same key asks the provider again.
    if (!e.provider->lookup(key, asked)) {
      verdicts[verdict_key] = 1;
      return true;
    }
    // The list is kept under the tag that is tried first, so the next word of this key finds it at
    // once.
    entries = &(lists[u"#lookup#" + key] = asked);
  }
  bool primary = true;
  const std::size_t limit = std::min<std::size_t>(entries->size(), 6);
  for (std::size_t i = 0; i < limit; ++i) {
    const TkxCandidate& entry = (*entries)[i];
    const std::u16string et = trim(entry.text);
    // Skipped entries still use up the six. For 是, 实验, 试验 and length 2, 是 is passed over and 实验
    // decides, so 试验 is not primary.
    if (!entry.is_complete() || et.empty() || e.count_text_units(et) != length) continue;
    primary = same_text_ascii_ci(et, w);
    break;
  }
  verdicts[verdict_key] = primary ? 1 : 0;
  return primary;
}

bool has_nonprimary_multi_char_segment(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& path) {
  const std::u16string trimmed = trim(path);
  const std::int32_t n = frame.syllable_count;
  if (!e.provider || trimmed.empty() || static_cast<std::int32_t>(frame.query_parse.size()) != n) return false;
  TkxStringMap<TkxLongPathStructureCacheValue>& cache = e.lookup_memos().m_lookup_long_path_structure_cache;
  // State 0 means not judged yet, 1 means no and 2 means yes.
  if (auto it = cache.find(trimmed); it != cache.end() && it->second.nonprimary_multi_char_state != 0)
    return it->second.nonprimary_multi_char_state == 2;
  auto store = [&](bool verdict) {
    cache[trimmed].nonprimary_multi_char_state = verdict ? 2 : 1;
    return verdict;
  };
  const TkxStringArray segments = display_path_segments(trimmed);
  if (segments.size() < 2) return store(false);
  std::int32_t o = 0;
  for (const std::u16string& s : segments) {
    const std::int32_t len = units_of(e, s);
    // A path that does not fit the syllables gets false without being stored.
    if (s.empty() || o + len > n) return false;
    // One-character segments are not judged; o is both the character offset and the first syllable
    // of the span.
    if (len >= 2 && !is_primary_lookup_word(e, query_span_key(frame, o, len), s, len)) return store(true);
    o += len;
  }
  return store(false);
}

}  // namespace kx
