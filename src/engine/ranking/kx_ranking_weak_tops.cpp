/*
 * Corrects the displayed candidate list in four passes, each of which first tests whether it
 * applies and otherwise leaves the list alone. Two passes rate the rows below the top and move the
 * winner to row 0; the other two remove rows. Evidence comes from exact lookups, the user's latest
 * choices and segment paths. Paths are fetched by row index, so a pass that uses them finishes
 * reading before it reorders or compacts the list. The frame supplies the syllable count and must
 * be prepared for the current query first.
 */
#include "engine/ranking/kx_ranking_weak_tops.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_list_filters.h"
#include "engine/ranking/kx_ranking_composition_scores.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "engine/ranking/kx_ranking_pair_evidence.h"

namespace kx {
namespace {

// The smallest 64-bit value, so no rating can fall below it.
constexpr std::int64_t kNoRating = std::numeric_limits<std::int64_t>::min();

// a is the number of characters in text. An exact entry backs a head of any length; a single
// character can also be backed by its reading alone.
bool is_head_backed(const TkxRankingServices& e, const std::u16string& key, const std::u16string& text,
                    std::int32_t a) {
  if (key.empty() || text.empty()) return false;
  if (exact_lookup_has_text(e, key, text)) return true;
  return a == 1 && e.provider && e.provider->single_char_matches_pinyin(key, text);
}

// Three characters whose first is no grammar character and whose last two
// are a known word of the last two syllables.
bool is_char_plus_known_word_text(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text) {
  if (frame.syllable_count != 3) return false;
  const TkxStringArray u = e.split_text_units(trim(text));
  if (u.size() != 3 || is_grammar_single_char(trim(u[0]))) return false;
  // Takes two syllables from index 1, so shi yan shi gives yanshi.
  const std::u16string key = query_span_key(frame, 1, 2);
  const std::u16string pair = trim(u[1]) + trim(u[2]);
  if (key.empty() || pair.empty()) return false;
  // A base entry is enough whatever its weight; otherwise the exact rows must hold a complete rule
  // entry of weight 300 or more.
  if (e.provider && e.provider->is_base_entry(key, pair)) return true;
  TkxCandidateList entries;
  if (!lookup_exact_display_cached(e, key, entries)) return false;
  return std::any_of(entries.begin(), entries.end(), [&](const TkxCandidate& entry) {
    return entry.is_complete() && same_text_ascii_ci(trim_view(entry.text), pair) && entry.source == cs_rule &&
           entry.has_dict_weight && entry.dict_weight >= 300;
  });
}

}  // namespace

void replace_weak_user_top_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  if (list.size() < 2 || frame.syllable_count < 3) return;
  const TkxCandidate& top = list.front();
  const std::u16string t = trim(top.text);
  if (!is_full_length_complete(e, frame, top) || top.source != cs_user) return;
  // Any sign that the user picked this text for the query keeps it on top.
  if (e.is_latest_query_choice(t) || is_latest_query_choice_text(e, frame.query_key, t) ||
      e.context_query_latest_choice_bonus(t) > 0)
    return;
  // 32 is still weak and 33 is not; a top without a dictionary weight goes on to the comparison.
  if (top.has_dict_weight && top.dict_weight > 32) return;
  const std::int32_t best =
      best_rated_row(list, 1, 9, kNoRating, [&](std::int32_t i, const TkxCandidate& row, std::int64_t& value) {
        // A path of one segment is no composed sentence, so it cannot replace the top.
        if (!is_full_length_complete(e, frame, row) ||
            count_path_segments(display_candidate_segment_path(e, frame, row, i)) <= 1)
          return false;
        // Widened to 64 bits before adding; negative path evidence counts as zero and does not
        // lower the rating.
        value = static_cast<std::int64_t>(candidate_rank_weight(e, row)) + std::max(0, e.candidate_path_evidence(row));
        return true;
      });
  // The search starts at row 1, so a positive index means that a row qualified.
  if (best > 0) move_display_candidate(e, best, 0);
}

void promote_exact_head_partial_three_syllables(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  const std::u16string& key = frame.query_key;
  if (list.size() < 2 || frame.syllable_count != 3 || key.empty()) return;
  const TkxCandidate& top = list.front();
  if (is_full_length_complete(e, frame, top) && exact_lookup_has_text(e, key, trim(top.text))) return;
  // A top whose path is a lead character plus a word stays even without an exact entry for the
  // whole key.
  if (is_lead_char_plus_word_path(e, frame, display_candidate_segment_path(e, frame, top, 0))) return;
  const std::int32_t best =
      best_rated_row(list, 1, 7, kNoRating, [&](std::int32_t, const TkxCandidate& row, std::int64_t& value) {
        const std::u16string t = trim(row.text);
        const std::u16string c = trim(row.comment);
        if (t.empty() || c.empty()) return false;
        // d counts the head's characters and r the syllables left in the comment. 实验 with shi
        // gives 2 + 1 = 3 and qualifies if it is exact for the first two syllables; 是 with yanshi
        // has d = 1 and is passed over.
        const std::int32_t d = e.count_text_units(t);
        const std::int32_t r = e.count_key_syllables(normalize_lookup_key(c), false);
        const std::u16string head_key = query_span_key(frame, 0, d);
        if (d < 2 || d + r != 3 || head_key.empty() || !exact_lookup_has_text(e, head_key, t)) return false;
        // A two-character head adds 4096 to the rank weight.
        value = static_cast<std::int64_t>(candidate_rank_weight(e, row)) + 2048 * d;
        return true;
      });
  if (best > 0) move_display_candidate_guarded(e, frame, best, 0);
}

void drop_misaligned_partial_candidates(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (e.list.empty() || n < 2 || frame.query_key.empty() || !e.is_full_pinyin_key(frame.query_key)) return;
  drop_display_candidates_if(e, [&](const TkxCandidate& row) {
    const std::u16string comment_key = normalize_lookup_key(trim_view(row.comment));
    if (comment_key.empty()) return false;
    const std::u16string t = trim(row.text);
    const std::int32_t a = e.count_text_units(t);
    const std::int32_t b = e.count_key_syllables(comment_key, false);
    // Unless both lengths add up to the query, head and tail cannot be matched to its spans, so
    // the row stays.
    if (a <= 0 || b <= 0 || a + b != n) return false;
    // For nihaoma and a backed 你好 with the comment mai, a = 2 and b = 1, so the expected tail is
    // ma and the row goes unless two_plus_two_partial_support is nonzero.
    const std::u16string tail_key = query_span_key(frame, a, b);
    return is_head_backed(e, query_span_key(frame, 0, a), t, a) && !tail_key.empty() && comment_key != tail_key &&
           two_plus_two_partial_support(e, frame, row) == 0;
  });
}

void drop_unbacked_full_candidates(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  const std::int32_t n = frame.syllable_count;
  const std::u16string& key = frame.query_key;
  if (list.size() < 2 || n < 2 || n > 5 || key.empty()) return;
  // One non-user full-length row with an exact weight of at least 500 is needed before anything is
  // dropped; 499 leaves the list as it is.
  const bool anchored = std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    std::int32_t w = 0;
    return is_full_length_complete(e, frame, c) && is_exact_backed_non_user_full_candidate(e, frame, key, c) &&
           best_exact_weight_for_text(e, key, trim(c.text), n, w) && w >= 500;
  });
  if (!anchored) return;
  // Rows are only marked in the loop, because removing one at once would shift the indexes that
  // the segment path lookup uses.
  std::vector<bool> keep(list.size(), true);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& row = list[i];
    const std::u16string t = trim(row.text);
    if (t.empty() || !row.is_complete() || e.count_text_units(t) != n) continue;
    if (is_exact_backed_non_user_full_candidate(e, frame, key, row) ||
        is_exact_listed_full_candidate(e, frame, key, row))
      continue;
    // A latest choice is spared if its path has at most one segment and it is not merely a
    // character plus a known word.
    if (is_latest_query_choice_text(e, key, t) && !is_char_plus_known_word_text(e, frame, t) &&
        count_path_segments(display_candidate_segment_path(e, frame, row, static_cast<std::int32_t>(i))) <= 1)
      continue;
    // With text already confirmed, a user row stays even without exact backing.
    if (!e.confirmed.m_confirmed_text.empty() && row.source == cs_user) continue;
    keep[i] = false;
  }
  compact_display_candidates(e, keep);
}

}  // namespace kx
