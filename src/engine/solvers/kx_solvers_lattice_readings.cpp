/*
 * Finds the best text and weight for a stretch of syllables, from single characters up to longer
 * words, and builds split readings out of those. Dictionary lookups go through best_eligible,
 * while three-syllable spans also consult the span solver. best_segment_text picks the source by
 * length and feeds particle_split_option, which pinned_span_option in turn tries before whole
 * words. Failure is reported through found, so weight and text mean something only when it is set.
 * Single-character answers are cached in the lattice context.
 */
#include "engine/solvers/kx_solvers_lattice_readings.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/spans/kx_spans_solver.h"
#include "engine/solvers/kx_solvers_lattice_gates.h"

namespace kx {
namespace {

// The first eligible item with the highest dict_weight among the first
// `limit` items of the key, filtered by accept(trimmed text).
template <class Accept>
TkxLatticeReading best_eligible(TkxSegmentPathLatticeContext& lc, const std::u16string& key, std::size_t limit,
                                Accept&& accept) {
  TkxLatticeReading best;
  if (key.empty()) return best;
  TkxCandidateList items;
  if (!lookup_exact_candidates_cached(lc.ctx(), key, items)) return best;
  // The limit counts items before filtering, so rejected ones use it up and a match further down
  // the list is not seen.
  const std::size_t count = std::min(items.size(), limit);
  for (std::size_t i = 0; i < count; ++i) {
    const TkxCandidate& item = items[i];
    if (!is_eligible_lattice_item(lc, item)) continue;
    const std::u16string t = trim(item.text);
    if (!accept(t)) continue;
    // The found test lets a first item with zero or negative weight win; the strict comparison
    // keeps the earlier item on a tie.
    if (!best.found || item.dict_weight > best.weight) {
      best.text = t;
      best.weight = item.dict_weight;
      best.found = true;
    }
  }
  return best;
}

void take_if_better(TkxLatticeReading& current, const TkxLatticeReading& next) {
  if (next.found && (!current.found || next.weight > current.weight)) current = next;
}

// Brings a solver score onto a scale for comparison with word weights: 192 is added per anchor
// unit and 96 taken off per segment after the first. Score 1000 with anchor 2 and three segments
// gives 1000 + 384 - 192 = 1192.
std::int32_t solved_weight(std::int32_t score, std::int32_t segments, bool has_anchor, std::int32_t anchor) {
  std::int32_t w = score;
  if (has_anchor) w += anchor * 192;
  if (segments > 1) w -= (segments - 1) * 96;
  return w;
}

TkxLatticeReading read_best_single_char(TkxSegmentPathLatticeContext& lc, const std::u16string& syllable) {
  TkxLatticeReading best;
  const std::u16string f = function_char_for_syllable(lc, syllable);
  // Such a syllable gets its function character at a fixed weight of 960 without looking at other
  // characters. Syllables for which is_function_syllable holds are left to the weighted choice
  // below.
  if (!f.empty() && !is_function_syllable(syllable)) {
    best.text = f;
    best.weight = 960;
    best.found = true;
    return best;
  }
  TkxSyllableSingleChars chars;
  if (!syllable_single_chars(lc, syllable, chars)) return best;
  // Starting at 0 means a character with zero or negative weight is not chosen, even if it is the
  // only one.
  std::int32_t top = 0;
  for (std::size_t i = 0; i < chars.count; ++i) {
    const std::u16string& t = chars.texts[i];
    const std::int32_t w = chars.weights[i];
    if (accept_single_char_option(lc, syllable, t, w) && w > top) {
      top = w;
      best.text = t;
      best.weight = w;
      best.found = true;
    }
  }
  return best;
}

}  // namespace

TkxLatticeReading lattice_best_single_char(TkxSegmentPathLatticeContext& lc, const std::u16string& syllable) {
  // The answer reads only the run's fixed facts and the lookup's caches, so
  // it is the same at every position and span that asks.
  if (auto it = lc.best_single_char.find(syllable); it != lc.best_single_char.end()) return it->second;
  // A reading that was not found is stored as well, so a syllable without an answer is not
  // searched again.
  return lc.best_single_char.emplace(syllable, read_best_single_char(lc, syllable)).first->second;
}

TkxLatticeReading lattice_best_two_char_word(TkxSegmentPathLatticeContext& lc, std::int32_t pos) {
  if (pos < 0 || pos + 1 >= lc.n) return {};
  return best_eligible(lc, lattice_span_key(lc, pos, 2), 6,
                       [&](const std::u16string& t) { return lattice_char_count(lc, t) == 2; });
}

// min_chars is only a lower bound, so the text may have a different number of characters than the
// span has syllables.
TkxLatticeReading lattice_best_word_for_pinyin(TkxSegmentPathLatticeContext& lc, const std::u16string& pinyin,
                                               std::int32_t min_chars) {
  return best_eligible(lc, pinyin, 8, [&](const std::u16string& t) { return lattice_char_count(lc, t) >= min_chars; });
}

// Solves the span one syllable longer and cuts its text back to len characters, so the following
// syllable influences the choice. For len 3 the solver sees four syllables. The longer span may
// have at most five, which limits len to 2 to 4.
TkxLatticeReading solved_span_prefix_text(TkxSegmentPathLatticeContext& lc, std::int32_t pos, std::int32_t len) {
  TkxLatticeReading r;
  if (len < 2 || pos < 0 || pos + len >= lc.n || len + 1 > 5) return r;
  const TkxResolvedSpan span = resolved_query_span(lc.ctx(), pos, len + 1);
  if (!span.found) return r;
  const TkxStringArray chars = lc.services.reading.split_text_units(trim(span.text));
  if (static_cast<std::int32_t>(chars.size()) < len) return r;
  std::u16string t;
  for (std::int32_t i = 0; i < len; ++i) t += chars[static_cast<std::size_t>(i)];
  r.text = t;
  // The weight is that of the whole longer span plus 1600, so in the three-character choice this
  // reading usually needs a much stronger rival to lose.
  r.weight = solved_weight(span.score, span.segments, span.has_anchor, span.anchor) + 1600;
  r.found = true;
  return r;
}

TkxLatticeReading lattice_best_three_char_text(TkxSegmentPathLatticeContext& lc, std::int32_t pos) {
  TkxLatticeReading best;
  if (pos < 0 || pos + 2 >= lc.n) return best;
  const std::u16string key = lattice_span_key(lc, pos, 3);
  if (key.empty()) return best;
  // Three sources compete: the solved span, the prefix of the longer solved span and the
  // dictionary. take_if_better replaces only on a higher weight, so a tie goes to the earlier
  // source.
  if (const TkxResolvedSpan span = resolved_query_span(lc.ctx(), pos, 3); span.found) {
    const std::u16string t = trim(span.text);
    if (lattice_char_count(lc, t) == 3) {
      TkxLatticeReading solved;
      solved.text = t;
      solved.weight = solved_weight(span.score, span.segments, span.has_anchor, span.anchor);
      solved.found = true;
      take_if_better(best, solved);
    }
  }
  take_if_better(best, solved_span_prefix_text(lc, pos, 3));
  take_if_better(best,
                 best_eligible(lc, key, 8, [&](const std::u16string& t) { return lattice_char_count(lc, t) == 3; }));
  return best;
}

TkxLatticeReading best_extension_of_previous_word(TkxSegmentPathLatticeContext& lc, const std::u16string& prev_pinyin,
                                                  const std::u16string& prev_text, const std::u16string& syllable) {
  if (prev_pinyin.empty() || prev_text.empty() || syllable.empty()) return {};
  // The extension must add exactly one character for the one added syllable and still begin with
  // the previous text.
  const std::int32_t c = lattice_char_count(lc, prev_text) + 1;
  return best_eligible(lc, normalize_lookup_key(prev_pinyin + syllable), 8, [&](const std::u16string& t) {
    return lattice_char_count(lc, t) == c && starts_with(t, prev_text);
  });
}

TkxLatticeReading best_segment_text(TkxSegmentPathLatticeContext& lc, std::int32_t start, std::int32_t len) {
  if (len <= 0 || start < 0 || start + len > lc.n) return {};
  if (len == 1) {
    const std::u16string syllable = lattice_syllable(lc, start);
    TkxLatticeReading r = lattice_best_single_char(lc, syllable);
    // The flag is set on a returned copy; the cached reading is unaffected. Only this branch sets
    // it, so callers see a particle only on one-syllable segments.
    r.particle = is_particle_syllable(syllable);
    return r;
  }
  const std::u16string pinyin = lattice_span_pinyin(lc, start, len);
  if (pinyin.empty()) return {};
  if (len == 2) return lattice_best_two_char_word(lc, start);
  // Three syllables fall back to a dictionary word of two or more characters, whereas two
  // syllables without a two-character word stay unfound.
  if (len == 3) {
    TkxLatticeReading r = lattice_best_three_char_text(lc, start);
    if (r.found) return r;
  }
  return lattice_best_word_for_pinyin(lc, pinyin, 2);
}

bool function_pair_blocked(TkxSegmentPathLatticeContext& lc, std::int32_t pos) {
  if (pos < 0 || pos + 1 >= lc.n) return false;
  if (lattice_has_two_char_word(lc, pos)) return true;
  // Also blocked when the first syllable has a function character, the second has none and a word
  // starts on the second: pairing them would tear that word apart.
  return !function_char_for_syllable(lc, lattice_syllable(lc, pos)).empty() &&
         function_char_for_syllable(lc, lattice_syllable(lc, pos + 1)).empty() && pos + 2 < lc.n &&
         lattice_has_two_char_word(lc, pos + 1);
}

TkxLatticeReading function_char_pair_option(TkxSegmentPathLatticeContext& lc, std::int32_t pos) {
  // Keys shorter than five syllables get no such pair.
  if (pos < 0 || pos + 1 >= lc.n || lc.n < 5) return {};
  const std::u16string a = lattice_syllable(lc, pos);
  const std::u16string b = lattice_syllable(lc, pos + 1);
  if (function_char_for_syllable(lc, a).empty() && function_char_for_syllable(lc, b).empty()) return {};
  if (function_pair_blocked(lc, pos)) return {};
  const TkxLatticeReading left = lattice_best_single_char(lc, a);
  if (!left.found) return {};
  const TkxLatticeReading right = lattice_best_single_char(lc, b);
  if (!right.found) return {};
  TkxLatticeReading r;
  r.text = left.text + right.text;
  // The bonus stays separate from the weight: two function characters at 960 each give weight 1920
  // and bonus 380.
  r.weight = left.weight + right.weight;
  r.bonus = 380;
  r.found = lattice_char_count(lc, r.text) == 2;
  return r;
}

TkxLatticeReading particle_split_option(TkxSegmentPathLatticeContext& lc, std::int32_t pos, std::int32_t len) {
  TkxLatticeReading best;
  if ((len != 3 && len != 4) || pos < 0 || pos + len > lc.n) return best;
  // Tries each cut and keeps the heaviest, the earliest on a tie. One side has to be a single
  // particle syllable, so four syllables can split as 1 + 3 or 3 + 1, while 2 + 2 is skipped.
  for (std::int32_t c = 1; c < len; ++c) {
    const TkxLatticeReading left = best_segment_text(lc, pos, c);
    if (!left.found) continue;
    const TkxLatticeReading right = best_segment_text(lc, pos + c, len - c);
    if (!right.found || (!left.particle && !right.particle)) continue;
    const std::int32_t d = left.weight + right.weight;
    if (!best.found || d > best.weight) {
      best.text = left.text + right.text;
      best.weight = d;
      best.bonus = 2400;
      best.found = true;
    }
  }
  return best;
}

TkxLatticeReading pinned_span_option(TkxSegmentPathLatticeContext& lc, std::int32_t pos, std::int32_t len) {
  if (pos < 0 || len <= 0 || pos + len > lc.n) return {};
  if (len == 1) return lattice_best_single_char(lc, lattice_syllable(lc, pos));
  if (len == 2) return lattice_best_two_char_word(lc, pos);
  // A particle split takes precedence over whole words here, even over a heavier one. For lengths
  // other than 3 and 4 it finds nothing and the word lookup decides.
  TkxLatticeReading r = particle_split_option(lc, pos, len);
  if (r.found) {
    // The split's bonus of 2400 is dropped, leaving only the summed weight of the two parts.
    r.bonus = 0;
    return r;
  }
  if (len == 3) {
    r = lattice_best_three_char_text(lc, pos);
    if (r.found) return r;
  }
  return lattice_best_word_for_pinyin(lc, lattice_span_pinyin(lc, pos, len), 2);
}

}  // namespace kx
