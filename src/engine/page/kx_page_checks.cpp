/*
 * Tests a candidate against the typed key, so that page code can keep it off the page. The longer
 * check walks the text one character at a time, marking which key lengths the characters so far
 * can read, and finds texts that finish the key before their last character. Its key tables and
 * verdicts stay in frame.longer_check, so many candidates share one build. The split-particle
 * check only compares text with the list the last lookup left.
 */
#include "engine/page/kx_page_checks.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_refresh.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

bool is_syllable_group_span(std::u16string_view span, bool last) {
  // A lone "r" does not count as a full syllable here; it can pass only as an initial, or as a
  // prefix at the end of the key.
  if (span != u"r" && is_pinyin_syllable(span)) return true;
  if (is_pinyin_initial(span)) return true;
  return last && is_pinyin_syllable_prefix(span);
}

}  // namespace

std::int32_t min_syllable_group_count(std::u16string_view key) {
  const std::size_t n = key.size();
  // best[p] is the fewest groups that cover the first p letters, with groups of one to six
  // letters. For "xianren", "xian" sets best[4] = 1 and "ren" then sets best[7] = 2. An empty key
  // gives 0.
  std::vector<std::int32_t> best(n + 1, kNoGroups);
  best[0] = 0;
  for (std::size_t p = 0; p < n; ++p) {
    // Skipping unreached positions also keeps kNoGroups + 1 from overflowing.
    if (best[p] == kNoGroups) continue;
    for (std::size_t end = p + 1; end <= std::min(p + 6, n); ++end)
      if (best[p] + 1 < best[end] && is_syllable_group_span(key.substr(p, end - p), end == n)) best[end] = best[p] + 1;
  }
  return best[n];
}

bool passes_longer_check(TkxDictionaryProvider* provider, TkxPageFrame& frame, const TkxCandidate& candidate,
                         const std::u16string& key) {
  if (!provider || candidate.source == cs_quick_input || !trim_view(candidate.comment).empty()) return false;
  const std::u16string t = trim(candidate.text);
  if (t.size() < 2 || key.empty()) return false;
  for (char16_t c : key)
    if (c < u'a' || c > u'z') return false;
  for (char16_t c : t)
    if (!is_cjk_ideograph_unit(c)) return false;
  TkxPageFrame::TkxLongerCheckMemo& v = frame.longer_check;
  const std::size_t n = key.size();
  // Verdicts are stored by text alone, so a new key must clear them along with the tables.
  if (!v.built || key != v.query) {
    v.built = true;
    v.query = key;
    v.min_groups = min_syllable_group_count(key);
    v.groups.assign(n, {});
    v.initials.assign(n, {});
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t k = 1; k <= std::min<std::size_t>(6, n - i); ++k) {
        // The span of k letters from i lands at groups[i][k - 1], which is why the loops below
        // index with end - p - 1.
        v.groups[i].push_back(key.substr(i, k));
        v.initials[i].push_back(is_pinyin_initial(v.groups[i].back()));
      }
    v.verdicts.clear();
  }
  // All characters but the last must cover the key, one group each. "xianren" needs two groups, so
  // a two-character text stops here without asking for readings.
  if (v.min_groups == kNoGroups || static_cast<std::int64_t>(t.size()) - 1 < v.min_groups) return false;
  if (auto it = v.verdicts.find(t); it != v.verdicts.end()) return it->second;
  // reach[c][p]: the first c characters can read the first p letters.
  const std::size_t len = t.size();  // every unit is a BMP character here
  std::vector<std::vector<bool>> reach(len + 1, std::vector<bool>(n + 1, false));
  reach[0][0] = true;
  for (std::size_t c = 0; c < len; ++c) {
    bool any = false;
    for (std::size_t p = 0; p < n && !any; ++p) any = reach[c][p];
    // No letters are left for another character to read, so later characters need no lookup.
    if (!any) break;
    const TkxStringArray readings = provider->get_single_char_readings(t.substr(c, 1));
    for (std::size_t p = 0; p < n; ++p) {
      if (!reach[c][p]) continue;
      for (std::size_t end = p + 1; end <= std::min(p + 6, n); ++end) {
        if (reach[c + 1][end]) continue;
        const std::u16string& span = v.groups[p][end - p - 1];
        // A reading may be cut short at an initial or at the end of the key: for "xia", 西 reads
        // "xi" and 安 (an) reads the final "a".
        const bool prefix_allowed = end == n || v.initials[p][end - p - 1];
        for (const std::u16string& reading : readings) {
          const bool equal = reading == span && span != u"r";
          const bool prefix = prefix_allowed && reading != span && reading.size() > span.size() &&
                              reading.compare(0, span.size(), span) == 0;
          if (equal || prefix) {
            reach[c + 1][end] = true;
            break;
          }
        }
      }
    }
  }
  bool early = false;
  for (std::size_t c = 1; c < len && !early; ++c) early = reach[c][n];
  // A text that can also spread all its characters over the key is not longer, even if fewer would
  // do.
  const bool verdict = !reach[len][n] && early;
  v.verdicts[t] = verdict;
  return verdict;
}

bool is_rejected_split_particle_text(const TkxLastLookupState& last, const TkxCandidate& candidate,
                                     const std::u16string& key) {
  const TkxStringArray& rejected = last.m_split_particle_rejected;
  // The rejected list holds for one key, so any other key makes it irrelevant, as does a comment,
  // which marks a partial.
  if (rejected.empty() || key != last.m_split_particle_query || !trim_view(candidate.comment).empty()) return false;
  const std::u16string t = trim(candidate.text);
  for (const std::u16string& r : rejected)
    if (trim(r) == t) return true;
  return false;
}

}  // namespace kx
