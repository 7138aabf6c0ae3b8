/*
 * Judges rows by how their text is cut into segments and moves a better-cut row to the top.
 * segment_row validates and measures a row; the score, penalty and support functions then ask the
 * exact lookup about the segments or about the windows that cross a cut. Rows that cannot be
 * measured yield sentinel values, which the list functions filter out by range. Those three
 * functions look at rows 1 to 5, move at most one of them, and write its path to the front after
 * the move.
 */
#include "engine/ranking/kx_ranking_segment_structure.h"

#include <algorithm>
#include <functional>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/ranking/kx_ranking_composition_scores.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"

namespace kx {
namespace {

// Results for a row that segment_row rejects: a very low score and a very high penalty. Callers
// compare with half of these, -268435456 and 268435455, not for equality.
constexpr std::int32_t kNoScore = -536870912;
constexpr std::int32_t kNoPenalty = 536870911;
// A one-character segment from this list earns 240 in segment_structure_score, while another one
// costs 2600.
constexpr std::u16string_view kStandaloneFunctionChars =
    u"一不与且也了于仍从会全再别只可向吗吧和在多太好如对将少就已并很想才把挺无是更最未极没的真给而能被要让超较还都非高";

// A row that qualifies: its characters and the length of each segment.
struct TkxSegmentedRow {
  // After segment_row returns true, units has one entry per syllable, and lengths runs parallel to
  // segments and adds up to n. After false the contents may be partly filled.
  TkxStringArray units;
  TkxStringArray segments;
  std::vector<std::int32_t> lengths;
};

// Segments are matched to the text by their lengths alone: they must add up to n exactly, and
// there must be at least two. The characters of the path are not compared with those of the row.
bool segment_row(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate,
                 const std::u16string& path, TkxSegmentedRow& row) {
  const std::int32_t n = frame.syllable_count;
  const std::u16string t = trim(candidate.text);
  if (!candidate.is_complete() || t.empty() || e.count_text_units(t) != n) return false;
  row.units = e.split_text_units(t);
  if (static_cast<std::int32_t>(row.units.size()) != n || count_path_segments(path) < 2) return false;
  row.segments = display_path_segments(path);
  row.lengths.clear();
  std::int32_t covered = 0;
  for (const std::u16string& s : row.segments) {
    const std::int32_t length = e.count_text_units(s);
    if (s.empty() || length <= 0 || covered + length > n) return false;
    row.lengths.push_back(length);
    covered += length;
  }
  return covered == n;
}

// Calls the visitor with (w, st, text, key) for every window across the
// boundary at character b.
void for_each_boundary_window(
    TkxPageFrame& frame, const TkxStringArray& units, std::int32_t b,
    const std::function<void(std::int32_t, std::int32_t, const std::u16string&, const std::u16string&)>& visit) {
  const std::int32_t n = frame.syllable_count;
  for (std::int32_t w = 2; w <= 4; ++w) {
    // The starts are those whose window holds both b - 1 and b, cut to the text. For n = 6, b = 2
    // and w = 3 they are 0 and 1.
    for (std::int32_t st = std::max(b - w + 1, 0); st <= std::min(b - 1, n - w); ++st) {
      const std::u16string text = join_text_units(units, st, w);
      const std::u16string key = query_span_key(frame, st, w);
      if (text.empty() || key.empty()) continue;
      visit(w, st, text, key);
    }
  }
}

// Visits every window of two to four characters across an inner boundary of
// the row's segments, boundary by boundary.
void for_each_crossing_window(
    TkxPageFrame& frame, const TkxSegmentedRow& row,
    const std::function<void(std::int32_t, const std::u16string&, const std::u16string&)>& visit) {
  // o is where segment i starts, so skipping 0 leaves the inner boundaries. A window across two
  // boundaries is visited once for each and counts twice in the sums.
  std::int32_t o = 0;
  for (std::size_t i = 0; i < row.segments.size(); ++i) {
    if (o > 0)
      for_each_boundary_window(frame, row.units, o,
                               [&](std::int32_t w, std::int32_t, const std::u16string& text,
                                   const std::u16string& key) { visit(w, text, key); });
    o += row.lengths[i];
  }
}

// Moves row b to row 0 with the path given, the rows above it one place down.
void move_to_top_with_path(const TkxRankingServices& e, std::int32_t b, const std::u16string& path) {
  // The move comes first, because only then does the front slot belong to the row that was moved.
  move_display_candidate(e, b, 0);
  TkxStringArray& paths = e.ranked_paths();
  if (!paths.empty()) paths.front() = path;
}

// Returns a copy, so the path survives the reordering of the list it came from; an index out of
// range gives an empty string.
std::u16string stored_path(const TkxRankingServices& e, std::int32_t i) {
  const TkxStringArray& paths = e.segment_paths.working_paths();
  return i >= 0 && static_cast<std::size_t>(i) < paths.size() ? paths[static_cast<std::size_t>(i)] : std::u16string();
}

}  // namespace

// Takes exactly one UTF-16 unit, so an empty or longer segment is false.
bool is_standalone_function_char(std::u16string_view text) {
  return text.size() == 1 && kStandaloneFunctionChars.find(text[0]) != std::u16string_view::npos;
}

// Asks whether the whole text is one entry under the full query key. The path plays no part, so a
// row cut into segments can still qualify.
bool is_full_query_exact_candidate(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate) {
  const std::int32_t n = frame.syllable_count;
  const std::u16string t = trim(candidate.text);
  return !frame.query_key.empty() && n > 1 && candidate.is_complete() && !t.empty() && e.count_text_units(t) == n &&
         exact_lookup_has_text(e, frame.query_key, t);
}

bool top_is_full_query_exact(const TkxRankingServices& e, TkxPageFrame& frame) {
  return !e.list.empty() && is_full_query_exact_candidate(e, frame, e.list.front());
}

// Adds the composition scores, a charge for doubtful cuts and a value for each segment. Two known
// two-character segments give 2 * (1620 + 3840) = 10920 before cuts and composition scores count.
// The sum runs in 64 bits and is clipped at the end.
std::int32_t segment_structure_score(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate,
                                     const std::u16string& path) {
  TkxSegmentedRow row;
  if (!segment_row(e, frame, candidate, path, row)) return kNoScore;
  std::int64_t score = static_cast<std::int64_t>(tail_char_composition_score(e, frame, candidate)) +
                       numeral_measure_composition_score(e, frame, candidate);
  std::int32_t o = 0;
  std::int32_t previous_length = 0;
  for (std::size_t i = 0; i < row.segments.size(); ++i) {
    const std::u16string& segment = row.segments[i];
    const std::int32_t length = row.lengths[i];
    if (o > 0) {
      for_each_boundary_window(
          frame, row.units, o,
          [&](std::int32_t w, std::int32_t, const std::u16string& text, const std::u16string& key) {
            // The branches exclude each other, so a window is charged at most once per cut. Other
            // words of this length without this text cost 6600 for w = 2 and 9000 for w = 4; a
            // known but outweighed text costs more, 16800 for w = 3.
            if (!exact_lookup_has_text(e, key, text) && exact_lookup_has_length(e, key, w))
              score -= 1200 * w + 4200;
            else if (w >= 3 && is_outweighed_exact_text(e, key, text, w, 5000))
              score -= 2600 * w + 9000;
            else if (w == 2 && is_numeral_text(text) && is_outweighed_exact_text(e, key, text, 2, 200))
              score -= 9000;
          });
    }
    if (length == 1) {
      score += is_standalone_function_char(segment) ? 240 : -2600;
      // Two lone characters in a row are charged even if both are function characters: 也不 gives
      // 240 + 240 - 2200 = -1720.
      if (previous_length == 1) score -= 2200;
    } else {
      score += 360 * length + 900;
      if (length >= 4) score += 5000;
      const std::u16string key = query_span_key(frame, o, length);
      // For two characters a known segment gains 3840, one whose syllables have just other words
      // loses 5600, and one the lookup has nothing for loses 900.
      if (!key.empty() && exact_lookup_has_text(e, key, segment))
        score += 520 * length + 2800;
      else if (!key.empty() && exact_lookup_has_length(e, key, length))
        score -= 700 * length + 4200;
      else
        score -= 900;
    }
    o += length;
    previous_length = length;
  }
  return saturate_int32(score);
}

// Looks at the cuts alone, and higher is worse. Two-character windows count only when they are
// numerals.
std::int32_t segment_crossing_penalty(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate,
                                      const std::u16string& path) {
  TkxSegmentedRow row;
  if (!segment_row(e, frame, candidate, path, row)) return kNoPenalty;
  std::int64_t penalty = 0;
  for_each_crossing_window(frame, row, [&](std::int32_t w, const std::u16string& text, const std::u16string& key) {
    if (w >= 3) {
      // A three-character window adds 16800 and a numeral pair 9000, so one hit of either kind
      // already passes the threshold of 6000 in replace_badly_segmented_top_candidate.
      if ((!exact_lookup_has_text(e, key, text) && exact_lookup_has_length(e, key, w)) ||
          is_outweighed_exact_text(e, key, text, w, 5000))
        penalty += 2600 * w + 9000;
    } else if (is_numeral_text(text) && is_outweighed_exact_text(e, key, text, 2, 200)) {
      penalty += 9000;
    }
  });
  return saturate_int32(penalty);
}

// Weighs the text that lies across the cuts: known text adds an eighth of its weight, so 8000
// gives 1000, while three characters whose syllables have only other words cost 11400.
// Two-character windows without a weight cost nothing.
std::int32_t segment_crossing_support(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate,
                                      const std::u16string& path) {
  TkxSegmentedRow row;
  if (!segment_row(e, frame, candidate, path, row)) return kNoScore;
  std::int64_t support = 0;
  for_each_crossing_window(frame, row, [&](std::int32_t w, const std::u16string& text, const std::u16string& key) {
    std::int32_t weight = 0;
    if (best_exact_weight_for_text(e, key, text, w, weight))
      support += weight / 8;
    else if (w >= 3 && exact_lookup_has_length(e, key, w))
      support -= 1800 * w + 6000;
  });
  return saturate_int32(support);
}

// Picks one row by structure plus a limited score lead, then puts that row through a chain of
// vetoes. If it is turned down, no second choice is tried.
void promote_better_segmented_complete_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  const std::int32_t n = frame.syllable_count;
  if (frame.short_exact || list.size() < 2 || n < 4) return;
  const TkxCandidate& top = list.front();
  const bool top_exact = top_is_full_query_exact(e, frame);
  const std::u16string top_path = display_candidate_segment_path(e, frame, top, 0);
  // A top without a path gets the lowest 32-bit value, so a measured row beats it on structure.
  // Being 64-bit, s_top can still have 9600 taken off without overflow.
  const std::int64_t s_top =
      trim_view(top_path).empty() ? std::int64_t{-2147483647 - 1} : segment_structure_score(e, frame, top, top_path);
  std::int32_t b = -1;
  std::int64_t best_total = 0, s_best = 0;
  const std::int32_t last = std::min(static_cast<std::int32_t>(list.size()) - 1, 5);
  for (std::int32_t i = 1; i <= last; ++i) {
    const TkxCandidate& row = list[static_cast<std::size_t>(i)];
    if (!row.is_complete() || e.count_text_units(trim(row.text)) != n) continue;
    const std::u16string path = display_candidate_segment_path(e, frame, row, i);
    if (count_path_segments(path) < 2) continue;
    const std::int64_t s = segment_structure_score(e, frame, row, path);
    // A lead of 60000 counts as 24000 here, which keeps the score from drowning the structure; the
    // vetoes below use the full lead.
    const std::int64_t total =
        s + std::clamp<std::int64_t>(static_cast<std::int64_t>(row.score) - top.score, -24000, 24000);
    // best_total starts at 0, so the b < 0 test is what lets a first row with a negative total in.
    if (b < 0 || total > best_total) {
      b = i;
      best_total = total;
      s_best = s;
    }
  }
  if (b < 0 || !top.is_complete()) return;
  const TkxCandidate& row = list[static_cast<std::size_t>(b)];
  const std::int64_t lead = static_cast<std::int64_t>(row.score) - top.score;
  // From seven syllables on, a dictionary weight more than 128 above the top's makes up for a
  // structure score up to 1800 lower.
  const bool dict_rule =
      n >= 7 && row.has_dict_weight && s_best >= s_top - 1800 &&
      static_cast<std::int64_t>(row.dict_weight) > static_cast<std::int64_t>(entry_weight(top)) + 128;
  const bool row_exact = is_full_query_exact_candidate(e, frame, row);
  // n is at least 4 here, so this means exactly four: between two exact words of that length the
  // better score stays on top.
  if (n <= 4 && top_exact && row_exact && lead < 0) return;
  // So low a value means that the top could not be measured. If it still has n characters,
  // structure proves nothing against it and the row needs a score lead of 1024.
  if (s_top <= -268435456 && e.count_text_units(trim(top.text)) == n && lead < 1024) return;
  // An exact top gives way only to another exact row, and then only for a lead of 4096 or a
  // structure gain of 1800.
  if (top_exact && !row_exact) return;
  if (top_exact && lead < 4096 && s_best < s_top + 1800) return;
  // One of three grounds must hold. With s_top = 10000, s_best = 1000 and a lead of 1500, the
  // third does: 1000 is not below 400.
  if (!dict_rule && !(s_best >= s_top + 1800) && !(lead >= 1024 && s_best >= s_top - 9600)) return;
  // Fetched before the move, while b still names this row; a path is derived when none is stored.
  const std::u16string stored = stored_path(e, b);
  const std::u16string path = !stored.empty() ? stored : display_candidate_segment_path(e, frame, row, b);
  move_to_top_with_path(e, b, path);
}

// Acts when the cuts of the top are doubtful and another row has clearly better ones, weighing
// penalty, support and score together.
void replace_badly_segmented_top_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  const TkxStringArray& paths = e.segment_paths.working_paths();
  if (list.size() < 2 || frame.syllable_count < 4 || paths.empty()) return;
  const TkxCandidate& top = list.front();
  const std::int64_t p_top = segment_crossing_penalty(e, frame, top, paths.front());
  // The upper bound leaves out kNoPenalty, so a top that could not be measured stays where it is.
  if (!(p_top > 6000 && p_top < 268435455)) return;
  const std::int64_t sup_top = segment_crossing_support(e, frame, top, paths.front());
  std::int32_t best = -1;
  std::int64_t best_gain = 6000;
  // Capped by the number of paths as well, since there may be fewer paths than rows.
  const std::int32_t last =
      std::min({static_cast<std::int32_t>(list.size()) - 1, 5, static_cast<std::int32_t>(paths.size()) - 1});
  for (std::int32_t i = 1; i <= last; ++i) {
    const TkxCandidate& row = list[static_cast<std::size_t>(i)];
    const std::u16string& path = paths[static_cast<std::size_t>(i)];
    const std::int64_t p = segment_crossing_penalty(e, frame, row, path);
    const std::int64_t lead = static_cast<std::int64_t>(row.score) - top.score;
    // A row with kNoPenalty fails the first test, so the support taken below comes from a measured
    // row.
    if (!(p < p_top - 6000) || lead < -20000) continue;
    const std::int64_t sup = segment_crossing_support(e, frame, row, path);
    // The penalty difference counts fourfold. From 16800 down to 0 with equal support and a lead
    // of -20000, the gain is 67200 - 20000 = 47200, well over the 6000 to beat.
    const std::int64_t gain = (sup - sup_top) + 4 * (p_top - p) + std::clamp<std::int64_t>(lead, -20000, 20000);
    if (gain > best_gain) {
      best_gain = gain;
      best = i;
    }
  }
  if (best > 0) move_to_top_with_path(e, best, stored_path(e, best));
}

// For seven or more syllables the dictionary weight alone picks the row; neither its score nor the
// quality of its cuts is asked for.
void promote_dict_weighted_multi_segment_long_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  const TkxStringArray& paths = e.segment_paths.working_paths();
  const std::int32_t n = frame.syllable_count;
  if (list.size() < 2 || n < 7 || paths.empty() || !is_full_length_complete(e, frame, list.front())) return;
  // The margin of 128 applies against the top; after a hit the threshold is that row's own weight.
  // With a top of 1000 and rows of 1100, 1200 and 1150, the first misses 1128, the second is taken
  // and the third falls short of it.
  std::int64_t threshold = static_cast<std::int64_t>(entry_weight(list.front())) + 128;
  std::int32_t best = -1;
  const std::int32_t last =
      std::min({static_cast<std::int32_t>(list.size()) - 1, 5, static_cast<std::int32_t>(paths.size()) - 1});
  for (std::int32_t i = 1; i <= last; ++i) {
    const TkxCandidate& row = list[static_cast<std::size_t>(i)];
    if (!row.has_dict_weight || !is_full_length_complete(e, frame, row) ||
        count_path_segments(paths[static_cast<std::size_t>(i)]) < 2 || row.dict_weight <= threshold)
      continue;
    best = i;
    threshold = row.dict_weight;
  }
  if (best > 0) move_to_top_with_path(e, best, stored_path(e, best));
}

}  // namespace kx
