/*
 * Turns beams that stop before the end of the key into partial candidates, then folds the
 * lattice's list into the shared candidate list. add_lattice_prefix_partials appends to
 * lc.lattice_list and records each path in lc.paths; merge_lattice_list merges that list into
 * *lc.candidates and may move one entry to the top. Partials must be added before the merge,
 * because the merge is what carries them into the candidates.
 */
#include "engine/solvers/kx_solvers_lattice_merge.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/spans/kx_spans_path_plausibility.h"

namespace kx {
namespace {

std::u16string first_units(const std::u16string& s, std::size_t count) {
  return s.substr(0, std::min(count, s.size()));
}

}  // namespace

void add_lattice_prefix_partials(TkxSegmentPathLatticeContext& lc) {
  for (std::int32_t pos = lc.n - 1; pos >= 2; --pos) {
    const std::int32_t t = lc.n - pos;
    const std::vector<TkxLatticeState>& held = lc.positions[static_cast<std::size_t>(pos)].states;
    if (t < 1 || t > lc.longest_tail || held.empty()) continue;
    const std::u16string tail = lattice_span_pinyin(lc, pos, t);
    if (tail.empty()) continue;
    // A copy is sorted, so the beam stored in the lattice keeps its order.
    std::vector<TkxLatticeState> sorted = held;
    sort_segment_path_states(sorted);
    std::int32_t emitted = 0;
    for (const TkxLatticeState& s : sorted) {
      const std::int32_t segs = segment_path_segment_count(s.path_text);
      const std::int32_t multi = segment_path_multi_char_segment_count(s.path_text);
      const std::int32_t u = lattice_char_count(lc, trim(s.text));
      // Keeps paths of at least two segments and three characters in which multi-character
      // segments are not too rare. Five segments with two multi-character ones pass (2 * 2 + 1 =
      // 5), while four segments with one fail (3 < 4).
      if (segs <= 1 || u < 3 || multi <= 0 || 2 * multi + 1 < segs) continue;
      // The quota applies per position. User states neither use it up nor are stopped by it, which
      // is why this skips the state instead of ending the loop.
      if (s.source != cs_user && emitted >= lc.partial_quota) continue;
      if (!is_plausible_segment_path(s.path_text)) continue;
      std::int32_t score = s.score + 980;
      if (s.path_confidence_score > 0) score += std::min(s.path_confidence_score / 3, 220);
      // The cost of unread syllables grows faster than linearly: 132 for one, 348 for two, 648 for
      // three.
      score -= t * 132 + 42 * t * (t - 1);
      TkxCandidate c;
      c.text = s.text;
      // The comment holds the pinyin still unread; an empty comment is what marks a complete
      // candidate in the merge below.
      c.comment = tail;
      c.score = score;
      c.source = s.source;
      c.fuzzy_cost = s.fuzzy_cost;
      c.fuzzy_rules = s.fuzzy_rules;
      lc.lattice_list.push_back(c);
      lc.paths.remember(s.text, tail, s.path_text, score);
      if (s.source != cs_user) ++emitted;
    }
  }
}

void merge_lattice_list(TkxSegmentPathLatticeContext& lc) {
  if (lc.lattice_list.empty()) return;
  TkxCandidateList& list = *lc.candidates;
  list = merge_candidate_lists(*lc.mode, list, lc.lattice_list, 0);
  const TkxCandidate l0 = lc.lattice_list.front();
  const std::u16string l0_text = trim(l0.text);
  // Promotion needs a lattice front entry that covers the whole key, one character per syllable.
  // It then displaces the top only if that is incomplete or composed of single characters.
  if (list.size() > 1 && trim_view(l0.comment).empty() && lattice_char_count(lc, l0_text) == lc.n) {
    const TkxCandidate& top = list.front();
    const bool top_complete = trim_view(top.comment).empty() && lattice_char_count(lc, trim(top.text)) == lc.n;
    if (!top_complete || lc.paths.is_char_composed(lc.key, top)) {
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (!trim_view(list[i].comment).empty() || !same_text_ascii_ci(trim_view(list[i].text), l0_text)) continue;
        if (i > 0) {
          // Copied before the erase, which would invalidate a reference into the list.
          const TkxCandidate moved = list[i];
          list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
          list.insert(list.begin(), moved);
          lattice_debug_note(lc, u" longmergepromote=[idx=" + int_to_text(static_cast<std::int64_t>(i)) + u" text=" +
                                     trim(moved.text) + u"]");
        }
        break;
      }
    }
  }
  // Everything below only writes debug notes; the candidate list is final here.
  if (!lattice_debug_mode(lc)) return;
  lattice_debug_note(lc, u" longmerge=[n=" + int_to_text(static_cast<std::int64_t>(lc.lattice_list.size())) + u" top=" +
                             l0.text + u" path=" + first_units(lc.paths.candidate_path(l0, -1), 120) + u"]");
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!same_text_ascii_ci(trim_view(list[i].text), l0_text)) continue;
    const std::u16string path = lc.paths.candidate_path(list[i], -1);
    lattice_debug_note(lc, u" longmergekeep=[idx=" + int_to_text(static_cast<std::int64_t>(i)) + u" comment=" +
                               trim(list[i].comment) + u" seg=" + int_to_text(count_path_segments(path)) + u" path=" +
                               first_units(path, 120) + u"]");
    break;
  }
}

}  // namespace kx
