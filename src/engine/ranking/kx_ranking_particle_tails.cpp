/*
 * Composes a head word with a closing particle for full-pinyin queries of three or four syllables,
 * and puts 得好 on top for dehao. The last syllable selects the particle, the exact entries of the
 * syllables before it supply the heads, and the compositions are then merged into the ranked list.
 * An insertion index starts below the leading rows that the dictionary backs and only moves down,
 * so the compositions keep the order of their head entries. It acts on the first page only and
 * edits the list in place, reusing a composition that is already listed.
 */
#include "engine/ranking/kx_ranking_particle_tails.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "engine/ranking/kx_ranking_short_exact_additions.h"
#include "engine/kit/kx_kit_candidate_terms.h"

namespace kx {
namespace {

// The row tests for one request, sharing its services, frame and syllable count. The list is read
// afresh on each call, so results stay right while rows are being moved.
struct TkxParticleTailRun {
  const TkxRankingServices& e;
  TkxPageFrame& frame;
  std::int32_t n = 0;

  // A row covers the whole query when no pinyin is left in its comment and its text has one unit
  // per syllable.
  bool is_whole_query_row(const TkxCandidate& c) const {
    const std::u16string t = trim(c.text);
    return trim_view(c.comment).empty() && !t.empty() && e.count_text_units(t) == n;
  }
  // Guards the provider calls below, which dereference the pointer without a check of their own.
  bool usable() const { return e.provider && !frame.query_key.empty(); }

  bool has_whole_query_exact_entry() const {
    if (!usable()) return false;
    TkxCandidateList entries;
    lookup_exact_display_cached(e, frame.query_key, entries);
    return std::any_of(entries.begin(), entries.end(), [&](const TkxCandidate& c) { return is_whole_query_row(c); });
  }
  bool is_whole_query_user_entry(const TkxCandidate& row) const {
    return usable() && is_whole_query_row(row) && e.provider->is_user_entry(frame.query_key, trim(row.text));
  }
  // Asks the base and user tables first and falls back to the exact lookup, where the text may
  // differ in ASCII case.
  bool is_exact_backed_whole_query_row(const TkxCandidate& row) const {
    if (!usable() || !is_whole_query_row(row)) return false;
    const std::u16string t = trim(row.text);
    TkxDictionaryProvider& provider = *e.provider;
    if (provider.is_base_entry(frame.query_key, t) || provider.is_user_entry(frame.query_key, t)) return true;
    TkxCandidateList entries;
    lookup_exact_display_cached(e, frame.query_key, entries);
    return std::any_of(entries.begin(), entries.end(), [&](const TkxCandidate& c) {
      return trim_view(c.comment).empty() && same_text_ascii_ci(trim_view(c.text), t);
    });
  }
  template <class Test>
  std::size_t leading_rows(Test test) const {
    // Stops at the first row that fails, so a backed row further down does not count as leading.
    const TkxCandidateList& list = e.list;
    std::size_t k = 0;
    while (k < list.size() && (this->*test)(list[k])) ++k;
    return k;
  }
  // Decides whether an unbacked row may still stay above composition c. It must be complete,
  // differ from c and weigh at least as much, and be either a known three-syllable pair or a text
  // whose segment path accounts for it fully.
  bool row_keeps_place_before_composition(const TkxCandidate& row, std::int32_t index, const TkxCandidate& c) const {
    const std::u16string t = trim(row.text);
    if (!usable() || !trim_view(row.comment).empty() || same_text_ascii_ci(t, c.text) ||
        candidate_rank_weight(e, row) < candidate_rank_weight(e, c))
      return false;
    if (e.is_short_three_exact_pair_text(frame.query_key, t)) return true;
    if (e.count_text_units(t) != n) return false;
    const std::u16string path = e.get_candidate_segment_path(row, index);
    // The path joins its segments with U+0003. Two or more non-empty segments must add up to
    // exactly the row's text; a single segment or a gap is no proof of a composition.
    const TkxStringArray segments = split_text(path, u'\u0003');
    if (trim_view(path).empty() || segments.size() < 2) return false;
    std::u16string joined;
    for (const std::u16string& s : segments) {
      if (trim_view(s).empty()) return false;
      joined += trim(s);
    }
    return joined == t;
  }
};

}  // namespace

void ensure_particle_tail_compositions(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (e.paging.m_page_index != 0 || frame.query_key.empty() || !e.is_full_pinyin_key(frame.query_key)) return;
  const std::int32_t n = frame.syllable_count;
  // Handled before the provider check, since this pin needs no lookup. A row already at index 0 is
  // left alone, a lower one moves up, and a missing one is inserted with weight 760.
  if (n == 2 && same_text_ascii_ci(frame.query_key, u"dehao")) {
    const std::int32_t row = find_display_candidate(e, u"得好", u"");
    if (row > 0) move_display_candidate(e, row, 0);
    if (row < 0) {
      insert_display_candidate_at_top(e, weighted_rule_candidate(u"得好", 760));
    }
    return;
  }
  // The last two syllables are read below, so the parse must agree with the syllable count of the
  // frame.
  const TkxPinyinParseResult parse = e.split_query_syllables(frame.query_key, false);
  if (!e.provider || n < 3 || n > 4 || static_cast<std::int32_t>(parse.size()) != n) return;
  const bool trad = e.mode.traditional_script();
  const std::u16string last = normalize_lookup_key(parse.back().text);
  const std::u16string before = normalize_lookup_key(parse[parse.size() - 2].text);
  std::u16string particle;
  // hao is no particle by itself; it counts only after de, as in jiandehao, and then the head must
  // end in 得.
  const bool dehao_tail = last == u"hao" && before == u"de";
  if (dehao_tail)
    particle = u"好";
  else if (last == u"de")
    particle = u"的";
  else if (last == u"le")
    particle = u"了";
  else if (last == u"zhe")
    particle = trad ? u"著" : u"着";
  else if (last == u"la")
    particle = u"啦";
  else if (last == u"ba")
    particle = u"吧";
  else if (last == u"ma")
    particle = trad ? u"嗎" : u"吗";
  else if (last == u"a")
    particle = u"啊";
  else
    return;
  TkxParticleTailRun run{e, frame, n};
  // An exact entry for the whole query makes a composition needless, except after a, where both
  // may be shown.
  if (run.has_whole_query_exact_entry() && last != u"a") return;
  std::u16string head_key;
  // Joins all syllables but the last: xihuanle gives xihuan.
  for (std::size_t i = 0; i + 1 < parse.size(); ++i) head_key += normalize_lookup_key(parse[i].text);
  if (head_key.empty()) return;
  TkxCandidateList entries;
  if (!lookup_exact_display_cached(e, head_key, entries)) return;
  TkxCandidateList compositions;
  // The limit is on entries looked at, not accepted, so skipped ones use up places.
  for (std::size_t i = 0; i < std::min<std::size_t>(entries.size(), 8); ++i) {
    const TkxCandidate& entry = entries[i];
    // Partials and runtime-made candidates are no dictionary words and would stack one composition
    // on another.
    if (!trim_view(entry.comment).empty() || e.is_runtime_chain_candidate(entry) ||
        e.is_runtime_pattern_candidate(entry) || e.is_runtime_redup_candidate(entry))
      continue;
    const std::u16string head = trim(entry.text);
    if (head.empty() || e.count_text_units(head) != n - 1) continue;
    // Avoids doubling the particle, as in a head that already ends in 的 before another 的. The head
    // is not empty here, so the index is valid.
    if (same_text_ascii_ci(head.substr(head.size() - 1), particle)) continue;
    if (dehao_tail && head.back() != u'得') continue;
    // User words get 1000 extra, so a user word of 300 counts as 1300. The sum is made in 64 bits
    // and then clamped, so a weight near the maximum cannot wrap.
    const std::int64_t w = static_cast<std::int64_t>(entry.weight()) + (entry.source == cs_user ? 1000 : 0);
    const std::int32_t weight = static_cast<std::int32_t>(std::min<std::int64_t>(w, INT32_MAX));
    TkxCandidate c = weighted_rule_candidate(head + particle, particle_composition_score(weight, n - 1), weight);
    // Two entries can give the same text; the earlier one is kept.
    if (std::none_of(compositions.begin(), compositions.end(), [&](const TkxCandidate& x) { return x.text == c.text; }))
      compositions.push_back(std::move(c));
  }
  if (compositions.empty()) return;
  TkxCandidateList& list = e.ranked_list();
  std::int32_t user_row = -1;
  for (std::size_t i = 0; i < list.size() && user_row < 0; ++i)
    if (run.is_whole_query_user_entry(list[i])) user_row = static_cast<std::int32_t>(i);
  // Brings the first user entry for the whole query to the top, so that it is among the leading
  // rows counted next.
  if (user_row > 0) move_display_candidate(e, user_row, 0);
  std::size_t j = run.leading_rows(&TkxParticleTailRun::is_exact_backed_whole_query_row);
  if (user_row >= 0) j = std::max(j, run.leading_rows(&TkxParticleTailRun::is_whole_query_user_entry));
  // Take rows 喜欢乐 (backed), 洗 (partial), 西环了 and j = 1. 喜欢了 goes in at 1, then 西环了 is found at 3
  // and moves to 2, leaving 洗 last.
  for (const TkxCandidate& c : compositions) {
    while (j < list.size() && run.row_keeps_place_before_composition(list[j], static_cast<std::int32_t>(j), c)) ++j;
    const std::int32_t found = find_display_candidate(e, c.text, u"");
    if (found >= 0) {
      const std::size_t i = static_cast<std::size_t>(found);
      // A backed row, or one already above the insertion point, must not be pulled down, and j
      // stays as it is.
      if (run.is_exact_backed_whole_query_row(list[i]) || i < j) continue;
      if (i > j) move_display_candidate(e, found, static_cast<std::int32_t>(j));
      ++j;
      continue;
    }
    // Insertion works only at the top, so the new row goes to index 0 and is then moved to j,
    // which puts the rows above j back in their old order.
    insert_display_candidate_at_top(e, c);
    if (j > 0) move_display_candidate(e, 0, static_cast<std::int32_t>(j));
    ++j;
  }
}

}  // namespace kx
