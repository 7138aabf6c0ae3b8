/*
 * Decides whether a repaired fast chain reading may replace its base. Both readings carry a path,
 * which is cut into parts and laid over the syllables from position 0; the parts have to fill the
 * key exactly, or the measure returns its failure value. The gate tries the cheap text and score
 * tests first, then coverage by long words, then word-by-word quality. The test for broken strong
 * chunks runs only once a repair has been refused and chooses which debug note is written.
 */
#include "engine/chain/kx_chain_repair_gate.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_probes.h"
#include "engine/chain/kx_chain_repair_checks.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"
#include "common/kx_int_math.h"

namespace kx {
namespace {

// Stands for a path that cannot be measured. If both paths end here the quality gain is 0, so the
// gate refuses the repair.
constexpr std::int32_t kx_quality_floor = -536870912;

struct TkxWalkPart {
  std::u16string text;
  std::int32_t length = 0;
};

std::vector<TkxWalkPart> walk_parts(TkxChunkChainSearchContext&, const std::u16string& path) {
  std::vector<TkxWalkPart> parts;
  for (const std::u16string& part : split_text(path, kx_chain_path_separator)) {
    TkxWalkPart p;
    p.text = trim(part);
    // The length is counted in units of the trimmed text, and the callers use it as the number of
    // syllables the part takes up.
    p.length = count_text_units(p.text);
    parts.push_back(p);
  }
  return parts;
}

std::int32_t span_weight(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t length,
                         const std::u16string& text, bool acceptable) {
  if (text.empty() || length < 2 || start < 0 || start + length > sc.syllable_count) return 0;
  const std::u16string key = syllable_span_key(sc, start, length);
  if (key.empty()) return 0;
  const TkxCandidateList& list = chain_exact_list(sc, key);
  std::int32_t best = 0;
  // Only the first 32 entries are looked at, so a match further down the list counts as absent.
  // The coverage test uses the lookup without this limit, and the two can differ on long lists.
  for (std::size_t i = 0; i < list.size() && i < 32; ++i) {
    const TkxCandidate& c = list[i];
    const std::u16string t = trim(c.text);
    // The entry must also have one unit per syllable of the span, which the comparison with the
    // text alone would not ensure for a caller passing an uneven text.
    if (!trim_view(c.comment).empty() || compare_chain_text(t, text) != 0 || count_text_units(t) != length) continue;
    if (acceptable && !is_acceptable_chunk_word(sc, key, length, text, c)) continue;
    best = std::max(best, c.stored_weight());
  }
  return best;
}

}  // namespace

std::int32_t acceptable_exact_span_weight(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t length,
                                          const std::u16string& text) {
  return span_weight(sc, start, length, text, true);
}

std::int32_t exact_span_weight(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t length,
                               const std::u16string& text) {
  return span_weight(sc, start, length, text, false);
}

std::int32_t long_exact_chunk_coverage(TkxChunkChainSearchContext& sc, const TExactChunkChainState& state) {
  if (trim_view(state.path).empty()) return 0;
  const std::int32_t c = sc.syllable_count;
  std::int32_t pos = 0;
  std::int32_t covered = 0;
  for (const TkxWalkPart& part : walk_parts(sc, state.path)) {
    if (part.text.empty() || part.length <= 0 || pos + part.length > c) return 0;
    // Shorter parts still move the position but add nothing. With 我们喜 at 260 followed by 欢, the
    // coverage of a four-syllable key is 3.
    if (part.length >= 3 && exact_span_weight_any(sc, pos, part.length, part.text) >= 260) covered += part.length;
    pos += part.length;
  }
  // Parts that stop short of the key's end void the whole sum, so a partial path cannot win on
  // coverage.
  return pos == c ? covered : 0;
}

std::int32_t chain_path_lexical_quality(TkxChunkChainSearchContext& sc, const TExactChunkChainState& state) {
  if (trim_view(state.path).empty()) return kx_quality_floor;
  const std::int32_t c = sc.syllable_count;
  std::int64_t quality = 0;
  std::int32_t pos = 0;
  for (const TkxWalkPart& part : walk_parts(sc, state.path)) {
    const std::int32_t len = part.length;
    if (part.text.empty() || len < 1 || pos + len > c) return kx_quality_floor;
    const std::u16string key = syllable_span_key(sc, pos, len);
    bool matched = false;
    std::int64_t weight = 0;
    if (!key.empty()) {
      const TkxCandidateList& list = chain_exact_list(sc, key);
      for (std::size_t i = 0; i < list.size() && i < 32; ++i) {
        const TkxCandidate& entry = list[i];
        const std::u16string t = trim(entry.text);
        if (!trim_view(entry.comment).empty() || compare_chain_text(t, part.text) != 0 || count_text_units(t) != len)
          continue;
        // A match counts even when its weight is 0 or negative, which is why it is kept apart from
        // the weight.
        matched = true;
        weight = std::max<std::int64_t>(weight, entry.stored_weight());
        if (is_acceptable_chunk_word(sc, key, len, part.text, entry)) weight += 180;
      }
    }
    const std::int64_t square = std::int64_t{len} * len;
    if (matched) {
      // The square favours one long word over several short ones: two syllables as one word earn
      // 8800 here, as two single words 4400. The weight share stops growing at 2000, where 6 x
      // 2000 reaches the cap. An acceptable 我们 of 900 brings 8800 + 6 x 1080 + 1800 = 17080.
      quality += 2200 * square + std::min<std::int64_t>(6 * std::max<std::int64_t>(weight, 0), 12000);
      if (len >= 2) quality += 900 * std::int64_t{len};
    } else {
      // An unlisted part of two units costs 10400 + 3600 = 14000, far more than two unlisted
      // single units at 2880 each.
      quality -= 2600 * square + (len >= 2 ? 3600 : 280);
    }
    pos += len;
  }
  if (pos != c) return kx_quality_floor;
  // The cost is taken from the segment count stored in the state, not from the number of parts
  // walked above.
  quality -= 120 * std::int64_t{std::max(state.segments, 0)};
  return saturate_int32(quality);
}

bool breaks_strong_exact_chunks(TkxChunkChainSearchContext& sc, const TExactChunkChainState& base,
                                const TExactChunkChainState& repaired) {
  const std::int32_t c = sc.syllable_count;
  const TkxStringArray base_units = sc.reading().split_text_units(base.text);
  const TkxStringArray new_units = sc.reading().split_text_units(repaired.text);
  if (static_cast<std::int32_t>(base_units.size()) != c || static_cast<std::int32_t>(new_units.size()) != c ||
      trim_view(base.path).empty())
    return false;
  // No chunk has been broken yet: a first broken chunk at position 0 has no
  // neighbour before it.
  std::int32_t previous_broken_end = -1;
  std::int32_t pos = 0;
  for (const TkxWalkPart& part : walk_parts(sc, base.path)) {
    const std::int32_t len = part.length;
    if (part.text.empty() || len < 1 || pos + len > c) return false;
    if (len >= 2 && compare_chain_text(part.text, join_text_units_range(base_units, pos, len)) == 0) {
      // The old chunk must be acceptable and weigh at least 700 to count as strong. Its
      // replacement is measured the same way, so an unacceptable new word weighs 0.
      const std::int32_t strong = acceptable_exact_span_weight(sc, pos, len, part.text);
      if (strong >= 700) {
        const std::u16string alternative = join_text_units_range(new_units, pos, len);
        // For an old chunk of 900 a new word of 740 is enough, since 740 + 160 is not below 900;
        // one of 739 breaks it.
        if (compare_chain_text(alternative, part.text) != 0 &&
            std::int64_t{acceptable_exact_span_weight(sc, pos, len, alternative)} + 160 < strong) {
          // One broken chunk alone is tolerated. Only a second one starting exactly where the last
          // one ended rejects, so an intact chunk between them separates the two.
          if (pos == previous_broken_end) return true;
          previous_broken_end = pos + len;
        }
      }
    }
    pos += len;
  }
  if (pos != c) return false;
  // The pairs are taken at every position, whatever the chunk borders, and here one loss is
  // enough. An old pair of 700 survives a new one of 620, because 620 + 80 is not below 700.
  for (std::int32_t i = 0; i + 1 < c; ++i) {
    const std::u16string o = join_text_units_range(base_units, i, 2);
    const std::u16string r = join_text_units_range(new_units, i, 2);
    if (compare_chain_text(o, r) == 0) continue;
    const std::int32_t w = exact_span_weight(sc, i, 2, o);
    if (w >= 700 && std::int64_t{exact_span_weight(sc, i, 2, r)} + 80 < w) return true;
  }
  return false;
}

bool accept_fast_chain_repair(TkxChunkChainSearchContext& sc, const TExactChunkChainState& base,
                              const TExactChunkChainState& repaired) {
  if (compare_chain_text(trim(base.text), trim(repaired.text)) == 0) return false;
  // The sums are widened to 64 bits so that scores near the limits cannot overflow. This refusal
  // and the one for equal texts leave no note.
  if (std::int64_t{repaired.score} <= std::int64_t{base.score} + 6000) return false;
  const std::int32_t a = long_exact_chunk_coverage(sc, base);
  const std::int32_t b = long_exact_chunk_coverage(sc, repaired);
  // A gain of 3 is one more long word of the smallest size that counts. With more segments than
  // the base, the repair has to prove itself by quality instead.
  if (repaired.segments <= base.segments && std::int64_t{b} >= std::int64_t{a} + 3) return true;
  const std::int32_t q0 = chain_path_lexical_quality(sc, base);
  const std::int32_t q1 = chain_path_lexical_quality(sc, repaired);
  if (std::int64_t{q1} >= std::int64_t{q0} + 800) return true;
  // The repair is already refused at this point; the call only selects the note.
  if (breaks_strong_exact_chunks(sc, base, repaired))
    chain_debug_note(sc, u" xfastrepair_skip=[strong-exact-chain]");
  else
    chain_debug_note(sc, u" xfastrepair_skip=[quality " + int_to_text(q0) + u"/" + int_to_text(q1) + u"]");
  return false;
}

}  // namespace kx
