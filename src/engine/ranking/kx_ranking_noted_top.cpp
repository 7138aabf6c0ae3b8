/*
 * Keeps a good early top candidate from being lost to later ranking steps, and filters rows whose
 * split does not fit the key. note_top_segment_path stores row 0 and its segment path in the page
 * frame; the restoring, outweighing and segmentation functions read that note, so it has to be
 * taken before they run. current_top_stays settles the contest between the present top and the
 * noted one by user choice, exact-lookup membership and weight margins. Edits go through the
 * list-edit helpers, which carry the segment paths along with the rows.
 */
#include "engine/ranking/kx_ranking_noted_top.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_composition_scores.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"

namespace kx {
namespace {

// Summed in 64 bits so that two large 32-bit parts cannot overflow. Negative path evidence counts
// as 0, so it cannot pull a row below its own rank weight.
std::int64_t backed_weight(const TkxRankingServices& e, const TkxCandidate& c) {
  return static_cast<std::int64_t>(candidate_rank_weight(e, c)) + std::max(0, e.candidate_path_evidence(c));
}

// Whether the current top keeps row 0 against the noted one.
bool current_top_stays(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidate& top = e.list.front();
  const TkxCandidate& noted = frame.noted_top_candidate;
  const std::u16string tt = trim(top.text);
  const std::u16string nt = trim(noted.text);
  const std::u16string& key = frame.query_key;
  const std::int32_t n = frame.syllable_count;
  if (top.source == cs_user || is_user_choice(e, tt)) return true;
  const bool full = is_full_length_complete(e, frame, top);
  const bool top_exact = !key.empty() && exact_lookup_has_text(e, key, tt);
  const bool noted_exact = !key.empty() && exact_lookup_has_text(e, key, nt);
  // A full-length top in one segment that the exact lookup does not list, set against a noted path
  // of several segments. Such a top cannot use the last rule below, however large its lead.
  const bool one_piece = full && count_path_segments(frame.noted_top_path) > 1 &&
                         count_path_segments(display_candidate_segment_path(e, frame, top, 0)) <= 1 &&
                         (key.empty() || !top_exact);
  const std::int64_t top_backed = backed_weight(e, top);
  const std::int64_t noted_backed = backed_weight(e, noted);
  // Only the top is an exact entry, so it stays unless the noted row leads by 1024 or more: with
  // the top at 1000, a noted 2023 loses and 2024 goes on to the later rules.
  if (!key.empty() && full && top_exact && !noted_exact && !one_piece && noted_backed < top_backed + 1024) return true;
  std::int32_t top_weight = 0, noted_weight = 0;
  // Both texts are exact entries of the key, so their exact weights decide. The lead must be more
  // than 256: 1300 against 1000 stays, 1256 against 1000 does not.
  if (!key.empty() && full && top_exact && noted_exact && best_exact_weight_for_text(e, key, tt, n, top_weight) &&
      best_exact_weight_for_text(e, key, nt, n, noted_weight) &&
      static_cast<std::int64_t>(top_weight) > static_cast<std::int64_t>(noted_weight) + 256)
    return true;
  if (full && top_backed > noted_backed + 1024 && !key.empty() && !one_piece && top_exact) return true;
  // The one rule that needs neither a key nor an exact entry. The noted path must hold a
  // non-primary multi-character segment, and the top must lead by more than 1024 without itself
  // crossing a stronger exact pair.
  return full && !same_text_ascii_ci(tt, nt) && has_nonprimary_multi_char_segment(e, frame, frame.noted_top_path) &&
         !one_piece && top_backed > noted_backed + 1024 && !crosses_stronger_exact_pair(e, frame, top, 0);
}

}  // namespace

void drop_apostrophe_mismatched_full_candidates(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (e.composition.m_composition_text.find(u'\'') == std::u16string::npos || frame.syllable_count <= 1) return;
  drop_display_candidates_if(e, [&](const TkxCandidate& c) {
    return is_full_length_complete(e, frame, c) && !text_matches_apostrophe_syllables(e, c.text);
  });
}

void note_top_segment_path(const TkxRankingServices& e, TkxPageFrame& frame) {
  // Cleared before any early return, so a note from an earlier list cannot be restored into this
  // one.
  frame.has_noted_top = false;
  frame.noted_top_candidate = TkxCandidate();
  frame.noted_top_path.clear();
  const TkxCandidateList& list = e.list;
  if (list.empty() || frame.syllable_count <= 0) return;
  const TkxCandidate& top = list.front();
  if (trim_view(top.text).empty() || !is_full_length_complete(e, frame, top)) return;
  const TkxStringArray& paths = e.segment_paths.working_paths();
  if (!paths.empty()) frame.noted_top_path = paths.front();
  // The working path of row 0 wins; the candidate's own path is asked for only when that one is
  // missing or empty.
  if (frame.noted_top_path.empty()) frame.noted_top_path = e.get_candidate_segment_path(top, 0);
  // A one-segment path stays in the frame without the flag or the candidate, so readers must check
  // the flag or the segment count and not just whether a path is present.
  if (count_path_segments(frame.noted_top_path) > 1) {
    frame.noted_top_candidate = top;
    frame.has_noted_top = true;
  }
}

void restore_noted_multi_segment_top(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidate noted = frame.noted_top_candidate;
  const std::u16string nt = trim(noted.text);
  const std::u16string nc = trim(noted.comment);
  if (!frame.has_noted_top || nt.empty()) return;
  TkxCandidateList& list = e.ranked_list();
  if (!list.empty()) {
    if (same_text_ascii_ci(trim_view(list.front().text), nt) && same_text_ascii_ci(trim_view(list.front().comment), nc))
      return;
    if (current_top_stays(e, frame)) return;
  }
  // Searched by text and comment together. A negative result means the row was lost and is
  // inserted with its noted path; a positive one is moved up.
  const std::int32_t r = find_display_candidate(e, nt, nc);
  if (r == 0) return;
  if (r < 0) {
    insert_display_candidate(e, frame, noted, frame.noted_top_path, 0);
  } else {
    move_display_candidate(e, r, 0);
    TkxStringArray& paths = e.ranked_paths();
    // A path that travelled with the row is kept; the noted path only fills an empty slot.
    if (!paths.empty() && paths.front().empty()) paths.front() = frame.noted_top_path;
  }
  // Reached only after the list has changed, since the returns above leave the order as it was.
  e.mark_visible_stale();
}

bool noted_top_outweighs_candidate(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate) {
  if (count_path_segments(frame.noted_top_path) < 2) return false;
  return backed_weight(e, frame.noted_top_candidate) >= backed_weight(e, candidate) + 1024;
}

void drop_unsupported_segmentation_candidates(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  if (list.size() < 2 || frame.syllable_count < 3) return;
  auto judged = [&](std::size_t i) {
    const TkxCandidate& c = list[i];
    return !trim_view(c.text).empty() && is_full_length_complete(e, frame, c);
  };
  bool clean = false;
  // One judged row that crosses no stronger pair must exist before anything is dropped; otherwise
  // the filter could remove every full-length row.
  for (std::size_t i = 0; i < list.size() && !clean; ++i)
    clean = judged(i) && !crosses_stronger_exact_pair(e, frame, list[i], static_cast<std::int32_t>(i));
  if (!clean) return;
  const std::u16string nt = trim(frame.noted_top_candidate.text);
  const std::u16string nc = trim(frame.noted_top_candidate.comment);
  // Rows are marked first and removed together, because the path lookups below go by row index and
  // erasing midway would shift it.
  std::vector<bool> keep(list.size(), true);
  for (std::size_t k = 0; k < list.size(); ++k) {
    const TkxCandidate& c = list[k];
    const auto index = static_cast<std::int32_t>(k);
    if (!judged(k) || c.source == cs_user || is_user_choice(e, trim(c.text))) continue;
    // The noted top is exempt as long as its row still has a path of several segments; both its
    // text and its comment must match.
    const bool spared = frame.has_noted_top && count_path_segments(frame.noted_top_path) > 1 &&
                        count_path_segments(display_candidate_segment_path(e, frame, c, index)) > 1 &&
                        same_text_ascii_ci(trim_view(c.text), nt) && same_text_ascii_ci(trim_view(c.comment), nc);
    if (spared || !crosses_stronger_exact_pair(e, frame, c, index)) continue;
    keep[k] = false;
  }
  compact_display_candidates_noted(e, keep, u"disp_xpairdrop");
}

}  // namespace kx
