/*
 * Builds a plain sentence for the whole key by dynamic programming over syllable positions. Each
 * position holds the best-scoring text that ends there, and each span read from it extends that
 * text to a later position. The state at the last position becomes a candidate only if its own
 * path used a particle reading, and it joins the lattice list only if its text is new there.
 */
#include "engine/solvers/kx_solvers_lattice_rescue.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/solvers/kx_solvers_lattice_readings.h"

namespace kx {

bool solve_preferred_exact_sentence(TkxSegmentPathLatticeContext& lc, TkxCandidate& candidate) {
  candidate = TkxCandidate{};
  const std::int32_t n = lc.n;
  if (n < 3) return false;
  std::vector<TkxPreferredSentenceState> at(static_cast<std::size_t>(n + 1));
  at[0].valid = true;
  for (std::int32_t pos = 0; pos < n; ++pos) {
    if (!at[static_cast<std::size_t>(pos)].valid) continue;
    // Spans only run forward, so the state at pos is final when it is read.
    for (std::int32_t len = 1; len <= std::min(n - pos, 6); ++len) {
      const TkxLatticeReading r = best_segment_text(lc, pos, len);
      if (!r.found) continue;
      const std::int32_t end = pos + len;
      const TkxPreferredSentenceState& from = at[static_cast<std::size_t>(pos)];
      std::int32_t s = from.score + r.weight;
      if (r.particle) s += 960;
      // A two-syllable word of weight 1000 that ends inside the key adds 1000 + 308 + 40 = 1348.
      s += len == 1 ? -120 : len * 24 + 260;
      s += end == n ? 420 : 40;
      TkxPreferredSentenceState& to = at[static_cast<std::size_t>(end)];
      // On a tie the earlier start, and so the longer last span, stays.
      if (!to.valid || s > to.score) {
        to.valid = true;
        to.text = from.text + r.text;
        to.score = s;
        to.anchor_count = from.anchor_count + (r.particle ? 1 : 0);
      }
    }
  }
  const TkxPreferredSentenceState& last = at[static_cast<std::size_t>(n)];
  // Only the winning path counts: a lower-scoring one with a particle is not tried instead.
  if (!last.valid || last.anchor_count <= 0) return false;
  candidate.text = last.text;
  candidate.score = last.score;
  candidate.source = cs_rule;
  return !trim_view(candidate.text).empty();
}

void add_exact_sentence_rescue(TkxSegmentPathLatticeContext& lc) {
  TkxCandidate rescue;
  if (!solve_preferred_exact_sentence(lc, rescue)) return;
  if (lattice_debug_mode(lc))
    lattice_debug_note(lc, u" texact=[rescue text=" + rescue.text + u" score=" + int_to_text(rescue.score) + u"]");
  const std::u16string t = trim(rescue.text);
  // A candidate with a comment does not count as a duplicate.
  for (const TkxCandidate& c : lc.lattice_list)
    if (trim_view(c.comment).empty() && same_text_ascii_ci(trim_view(c.text), t)) return;
  rescue.score += 1320;
  lc.lattice_list.push_back(rescue);
  lc.paths.remember(rescue.text, std::u16string(), rescue.text, rescue.score);
}

}  // namespace kx
