/*
 * Measures how strongly another split of the same syllables competes with a lattice segment of
 * weight w. Each function builds a rival reading from dictionary words and single characters, adds
 * up its weights and maps the lead over w to a stepped penalty, 0 meaning no serious rival. The
 * functions are independent of each other and change no scores themselves. All of them need at
 * least one syllable after the segment.
 */
#include "engine/solvers/kx_solvers_lattice_penalties.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/solvers/kx_solvers_lattice_gates.h"
#include "engine/solvers/kx_solvers_lattice_readings.h"

namespace kx {
namespace {

// The best word weight over the spans (from, L) for L = 2 .. min(limit, 3).
bool best_following_word(TkxSegmentPathLatticeContext& lc, std::int32_t from, std::int32_t limit, std::int32_t& best) {
  bool found = false;
  for (std::int32_t l = 2; l <= std::min(limit, 3); ++l) {
    const TkxLatticeReading r = lattice_best_word_for_pinyin(lc, lattice_span_pinyin(lc, from, l), 2);
    if (!r.found) continue;
    if (!found || r.weight > best) best = r.weight;
    found = true;
  }
  return found;
}

// Sums and margins are computed in 64 bits, so large weights cannot overflow the comparison.
std::int64_t wide(std::int32_t v) { return v; }

}  // namespace

std::int32_t longer_word_overlap_penalty(TkxSegmentPathLatticeContext& lc, std::int32_t pos, std::int32_t len,
                                         const std::u16string& text, std::int32_t w) {
  const std::int32_t chars = lattice_char_count(lc, text);
  if (len < 2 || pos < 0 || pos + len >= lc.n || chars < 2) return 0;
  bool counted = false;
  std::int32_t best = 0;
  // The cap of 3 means only a two-syllable segment can be penalised; for len 3 or more the loop
  // does not run and the result is 0.
  for (std::int32_t l = len + 1; l <= std::min(lc.n - pos, 3); ++l) {
    TkxCandidateList items;
    if (!lookup_exact_candidates_cached(lc.ctx(), lattice_span_pinyin(lc, pos, l), items)) continue;
    const std::size_t count = std::min<std::size_t>(items.size(), 6);
    for (std::size_t i = 0; i < count; ++i) {
      const TkxCandidate& item = items[i];
      if (!is_eligible_lattice_item(lc, item)) continue;
      const std::u16string t = trim(item.text);
      // The longer word must begin with this very text, so a longer word with other characters on
      // the same syllables is no rival.
      if (lattice_char_count(lc, t) <= chars || !starts_with(t, text)) continue;
      if (!counted || item.dict_weight > best) best = item.dict_weight;
      counted = true;
    }
  }
  if (!counted) return 0;
  // With w = 500, a longer word of 580 or more costs 920, one of 480 or more costs 680 and one of
  // 340 or more costs 420.
  if (wide(best) >= wide(w) + 80) return 920;
  if (wide(best) >= wide(w) - 20) return 680;
  if (wide(best) >= wide(w) - 160) return 420;
  return 0;
}

std::int32_t single_char_split_penalty(TkxSegmentPathLatticeContext& lc, std::int32_t pos, std::int32_t len,
                                       const std::u16string& text, std::int32_t w) {
  if (len != 2 || lattice_char_count(lc, text) != 2 || pos < 0 || pos + 2 >= lc.n) return 0;
  const TkxLatticeReading s = lattice_best_single_char(lc, lattice_syllable(lc, pos));
  if (!s.found) return 0;
  std::int32_t b = 0;
  // The rival word starts on the segment's second syllable and runs past its end, so the split is
  // one character plus a word of two or three syllables.
  if (!best_following_word(lc, pos + 1, lc.n - pos - 1, b)) return 0;
  const std::int64_t e = wide(s.weight) + b;
  // A particle in front lowers the bar and raises the cost. With w = 900 and e = 1000 a particle
  // syllable gives 1800, any other syllable 0.
  if (is_particle_syllable(lattice_syllable(lc, pos))) {
    if (e >= wide(w) + 240) return 2400;
    if (e >= wide(w) + 80) return 1800;
    if (e >= wide(w) - 120) return 1200;
  }
  if (e >= wide(w) + 520) return 880;
  if (e >= wide(w) + 320) return 640;
  if (e >= wide(w) + 180) return 420;
  return 0;
}

std::int32_t particle_follow_penalty(TkxSegmentPathLatticeContext& lc, std::int32_t pos, std::int32_t len,
                                     const std::u16string& text, std::int32_t w) {
  if (len != 2 || pos < 0 || pos + 2 >= lc.n || !is_particle_syllable(lattice_syllable(lc, pos + 2))) return 0;
  const TkxLatticeReading t = lattice_best_two_char_word(lc, pos);
  // If the segment already is the best word for its two syllables, there is no other word to
  // prefer.
  if (!t.found || same_text_ascii_ci(t.text, text)) return 0;
  const TkxLatticeReading p = lattice_best_single_char(lc, lattice_syllable(lc, pos + 2));
  if (!p.found) return 0;
  // The particle's weight counts for the rival only. With w = 800, a word of 500 and a particle of
  // 400 make 900, which reaches w + 80 and costs 1200.
  const std::int64_t c = wide(t.weight) + p.weight;
  if (c >= wide(w) + 220) return 1800;
  if (c >= wide(w) + 80) return 1200;
  if (c >= wide(w) - 80) return 720;
  return 0;
}

std::int32_t previous_word_extension_penalty(TkxSegmentPathLatticeContext& lc, const std::u16string& prev_pinyin,
                                             const std::u16string& prev_text, std::int32_t pos, std::int32_t len,
                                             std::int32_t w) {
  if (len != 2 || pos <= 0 || pos + 2 >= lc.n || prev_pinyin.empty() || prev_text.empty() ||
      !is_particle_syllable(lattice_syllable(lc, pos + 1)))
    return 0;
  // The rival regroups the syllables: the previous word takes the segment's first syllable, the
  // second stands alone as a particle, and a new word begins after the segment.
  const TkxLatticeReading x = best_extension_of_previous_word(lc, prev_pinyin, prev_text, lattice_syllable(lc, pos));
  if (!x.found) return 0;
  const TkxLatticeReading p = lattice_best_single_char(lc, lattice_syllable(lc, pos + 1));
  if (!p.found) return 0;
  std::int32_t b = 0;
  // At least two syllables must follow the segment, since the shortest word tried has two; with
  // only one left the result is 0.
  if (!best_following_word(lc, pos + 2, lc.n - pos - 2, b)) return 0;
  const std::int64_t d = wide(b) + x.weight + p.weight;
  if (d >= wide(w) + 360) return 2600;
  if (d >= wide(w) + 180) return 2000;
  if (d >= wide(w)) return 1400;
  return 0;
}

}  // namespace kx
