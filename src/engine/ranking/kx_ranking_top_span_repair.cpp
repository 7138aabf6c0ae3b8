/*
 * Rewrites weakly supported words inside a long top candidate and offers the result as a new or
 * moved row. The top is split into one unit per syllable, and a parallel flag array marks the
 * units that must stay. Spans are tried from the longest to the shortest, and each accepted
 * replacement is written into the working units and flagged, so later spans cannot cut into it.
 * The gain summed on the way feeds the score of the new row, and the longest replaced span decides
 * which row it aims for. The list itself is untouched until that decision.
 */
#include "engine/ranking/kx_ranking_top_span_repair.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_composition_scores.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/core/kx_engine_score_math.h"

namespace kx {
namespace {

// Longer words need less weight, since a match over more syllables is stronger evidence by itself:
// 900 for two syllables, 260 for three, 220 beyond that.
std::int32_t span_repair_min_weight(std::int32_t length) { return length <= 2 ? 900 : length == 3 ? 260 : 220; }
// The lead a replacement needs over the current text when that text is itself an exact word: with
// a current weight of 1000, a two-syllable entry needs 1360.
std::int32_t span_repair_margin(std::int32_t length) { return length <= 2 ? 360 : length == 3 ? 220 : 120; }

// One run's working copy of the top and its protected positions.
struct TkxSpanRepair {
  // w and protect both hold n entries, one per syllable, and the methods index them by syllable
  // position. The caller checks the size of w before it uses them.
  const TkxRankingServices& e;
  TkxPageFrame& frame;
  std::int32_t n;
  TkxStringArray w;
  std::vector<bool> protect;

  bool outside(std::int32_t s, std::int32_t length) const { return s < 0 || length <= 0 || s + length > n; }
  bool span_has_protected_unit(std::int32_t s, std::int32_t length) const {
    // A span outside the text counts as protected, so a caller that skips protected spans also
    // skips invalid ones.
    if (outside(s, length)) return true;
    for (std::int32_t p = s; p < s + length; ++p)
      if (protect[static_cast<std::size_t>(p)]) return true;
    return false;
  }
  void protect_units(std::int32_t s, std::int32_t length) {
    if (outside(s, length)) return;
    for (std::int32_t p = s; p < s + length; ++p) protect[static_cast<std::size_t>(p)] = true;
  }
  std::u16string span_text(std::int32_t s, std::int32_t length) const {
    std::u16string out;
    if (outside(s, length)) return out;
    for (std::int32_t p = s; p < s + length; ++p) out += w[static_cast<std::size_t>(p)];
    return out;
  }

  // Walks the segments of the top's path with a running syllable offset and flags the strong
  // words. A path without a separator is one single segment and protects nothing.
  void protect_strong_top_segments() {
    const std::u16string path = display_candidate_segment_path(e, frame, e.list.front(), 0);
    if (path.empty() || path.find(u'\u0003') == std::u16string::npos) return;
    std::int32_t a = 0;
    for (const std::u16string& raw : split_text(path, u'\u0003')) {
      const std::u16string seg = trim(raw);
      const std::int32_t length = e.count_text_units(seg);
      // A segment that does not fit the syllable count makes the offset unreliable, so the walk
      // ends here. Flags set for earlier segments remain.
      if (seg.empty() || length <= 0 || a + length > n) return;
      if (length > 1) {
        const std::u16string key = query_span_key(frame, a, length);
        std::int32_t weight = 0;
        // A two-syllable segment needs weight 20000 to be kept, a longer one 420. Single
        // characters just advance the offset.
        if (!key.empty() && best_exact_weight_for_text(e, key, seg, length, weight) &&
            ((length == 2 && weight >= 20000) || (length > 2 && weight >= 420)))
          protect_units(a, length);
      }
      a += length;
    }
  }

  // The top ends with the tail character of the last syllable (了 for le).
  bool is_tail_char_span(std::int32_t s, std::int32_t length) const {
    // The last parsed syllable can be matched to the last unit only when the parse has n syllables
    // and the span reaches the end.
    if (static_cast<std::int32_t>(frame.query_parse.size()) != n || s < 0 || length <= 0 || s + length != n || n <= 0)
      return false;
    const std::u16string tail = tail_syllable_char(e.mode, frame.query_parse.back().text);
    return !tail.empty() && same_text_ascii_ci(tail, trim_view(w.back()));
  }

  // Looks through the first 16 exact entries of the span's syllables and returns the heaviest
  // acceptable one. current receives the weight of the present text, or 0 when it is not an exact
  // word, and then the margin is not asked for.
  bool find_span_replacement(std::int32_t s, std::int32_t length, const std::u16string& text,
                             std::u16string& replacement, std::int32_t& weight, std::int32_t& current) {
    current = 0;
    const std::u16string key = query_span_key(frame, s, length);
    TkxCandidateList entries;
    if (key.empty() || !lookup_exact_display_cached(e, key, entries) || entries.empty()) return false;
    if (!best_exact_weight_for_text(e, key, text, length, current)) current = 0;
    bool found = false;
    std::int64_t best = std::numeric_limits<std::int64_t>::min();
    const std::size_t count = std::min<std::size_t>(entries.size(), 16);
    for (std::size_t i = 0; i < count; ++i) {
      const TkxCandidate& entry = entries[i];
      const std::u16string t = trim(entry.text);
      // An entry with a comment is partial, and one equal to the present text would change
      // nothing.
      if (t.empty() || !trim_view(entry.comment).empty() || same_text_ascii_ci(t, text)) continue;
      // One unit per syllable is required, or the units after the span would shift.
      if (static_cast<std::int32_t>(e.split_text_units(t).size()) != length) continue;
      const std::int64_t b = span_repair_entry_weight(entry);
      if (b < span_repair_min_weight(length) ||
          (current > 0 && b < static_cast<std::int64_t>(current) + span_repair_margin(length)))
        continue;
      const std::int64_t c = b + 200 * length * length;
      // The strict comparison keeps the earlier entry on a tie.
      if (c > best) {
        best = c;
        replacement = t;
        weight = static_cast<std::int32_t>(b);
        found = true;
      }
    }
    return found;
  }
};

}  // namespace

std::int32_t span_repair_entry_weight(const TkxCandidate& entry) {
  const std::int64_t w = static_cast<std::int64_t>(entry_weight(entry)) + (entry.source == cs_user ? 2400 : 0);
  // The sum is formed in 64 bits and capped, so the user bonus cannot overflow a very large
  // weight.
  return static_cast<std::int32_t>(std::min<std::int64_t>(w, std::numeric_limits<std::int32_t>::max()));
}

void repair_top_candidate_spans(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (frame.short_exact || !e.provider || e.list.empty() || n < 6 || n > 40) return;
  // Taken by value, because the list is edited further down while the top's score and fields are
  // still needed.
  const TkxCandidate top = e.list.front();
  const std::u16string top_text = trim(top.text);
  if (!trim_view(top.comment).empty() || e.count_text_units(top_text) != n) return;
  TkxSpanRepair r{e, frame, n, e.split_text_units(top_text), std::vector<bool>(static_cast<std::size_t>(n), false)};
  if (static_cast<std::int32_t>(r.w.size()) != n) return;
  r.protect_strong_top_segments();
  std::int32_t reps = 0, units = 0, longest = 0;
  std::int64_t gain = 0;
  // Longer spans go first, so a five-syllable word claims its place before two-syllable words can
  // split it.
  for (std::int32_t length = std::min(n, 5); length >= 2; --length) {
    for (std::int32_t s = 0; s + length <= n; ++s) {
      if (r.span_has_protected_unit(s, length) || r.is_tail_char_span(s, length)) continue;
      const std::u16string text = r.span_text(s, length);
      if (text.empty()) continue;
      std::u16string replacement;
      std::int32_t w = 0, q = 0;
      if (!r.find_span_replacement(s, length, text, replacement, w, q)) continue;
      const TkxStringArray pieces = e.split_text_units(replacement);
      if (static_cast<std::int32_t>(pieces.size()) != length) continue;
      std::copy(pieces.begin(), pieces.end(), r.w.begin() + s);
      r.protect_units(s, length);
      // Length dominates the gain: a four-syllable word of weight 300 gives 1200 + 48000.
      gain += std::min<std::int64_t>(static_cast<std::int64_t>(w) * length, 12000) + 3000 * length * length;
      // Replacing a listed word adds twice the lead, capped at 8000: 1000 against 100 adds 1800.
      if (q > 0) gain += std::min<std::int64_t>(2 * (static_cast<std::int64_t>(w) - q), 8000);
      units += length;
      ++reps;
      longest = std::max(longest, length);
    }
  }
  if (reps == 0 || (reps == 1 && longest == 2 && gain < 12000)) return;
  const std::u16string repaired = join_text(r.w, u"");
  if (repaired.empty() || same_text_ascii_ci(repaired, top_text)) return;
  const std::int32_t target = longest <= 2 || (reps == 1 && longest == 3 && gain < 24000) ? 1 : 0;
  // A row that already has this text is moved rather than duplicated, and it keeps its own score.
  const std::int32_t existing = find_display_candidate(e, repaired, u"");
  if (existing >= 0) {
    if (existing != target) move_display_candidate(e, existing, target);
    return;
  }
  // With nothing longer than two syllables replaced, the new row scores one below the top, in
  // keeping with row 1. Otherwise it scores above the top by the gain, at most 90000.
  const std::int64_t score = longest == 2 ? static_cast<std::int64_t>(top.score) - 1
                                          : static_cast<std::int64_t>(top.score) + std::min<std::int64_t>(gain, 90000);
  insert_display_candidate(e, frame, derived_rule_candidate(top, repaired, saturate_int32(score)), repaired, target);
  // The note reports the row that was asked for, which need not be where the insertion placed it.
  if (e.mode.debug_mode)
    e.note_full_path_debug(u" spanrepair=[target=" + int_to_text(target) + u" reps=" + int_to_text(reps) + u" units=" +
                           int_to_text(units) + u" gain=" + int_to_text(gain) + u" text=" + repaired + u"]");
}

}  // namespace kx
