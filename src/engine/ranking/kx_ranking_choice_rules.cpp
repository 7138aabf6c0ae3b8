/*
 * Reorders the top of the ranked list, or thins it, by weighing what backs each row: exact
 * entries, user choices, and how its segment path splits the query. The promoting rules look no
 * further than the first eight rows and bring at most one of them to the front, while the dropping
 * rule scans the whole list. Trust feeds the rating, and both feed the choice-backed promotion;
 * the other rules judge mainly by segment paths. Rows are read through the list in the services,
 * and changes are left to the move and compact helpers after all reading is done.
 */
#include "engine/ranking/kx_ranking_choice_rules.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_list_filters.h"
#include "engine/ranking/kx_ranking_composition_scores.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"

namespace kx {
namespace {

// Marks a row as not eligible. Being the lowest 64-bit value, it also serves as the starting best
// that a real rating beats.
constexpr std::int64_t kNoRating = std::numeric_limits<std::int64_t>::min();

// An empty answer means no recorded choice, and must not be matched against an empty text.
bool is_provider_latest_choice(const TkxRankingServices& e, const TkxPageFrame& frame, const std::u16string& text) {
  if (!e.provider) return false;
  const std::u16string latest = e.get_query_latest_choice_text_cached(frame.query_key);
  return !latest.empty() && same_text_ascii_ci(latest, text);
}

// The best row among 1 .. min(count - 1, 7) by a rating (skipping rows rated
// kNoRating); -1 when none.
template <class F>
std::int32_t best_row(const TkxCandidateList& list, F&& rating) {
  return best_rated_row(list, 1, 7, kNoRating, [&](std::int32_t i, const TkxCandidate& row, std::int64_t& r) {
    r = rating(i, row);
    return true;
  });
}

}  // namespace

// The provider's latest choice for this key is enough for a row of any source. Otherwise the row
// must be a user row, be backed for this very key, and show use: a latest choice, a context bonus,
// or an entry weight of at least 256.
bool is_trusted_choice_candidate(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate,
                                 const std::u16string& text) {
  if (is_provider_latest_choice(e, frame, text)) return true;
  if (candidate.source != cs_user) return false;
  const std::u16string& key = frame.query_key;
  if (!is_exact_backed_full_candidate(e, frame, key, candidate) && !exact_lookup_has_text(e, key, text) &&
      !(e.provider && e.provider->is_user_entry(key, text)))
    return false;
  return e.is_latest_query_choice(text) || is_latest_query_choice_text(e, key, text) ||
         e.context_query_latest_choice_bonus(text) > 0 || entry_weight(candidate) >= 256;
}

// Adds up evidence in steps meant to outrank one another. Rank weight 300, exact weight 300 and a
// choice bonus of 2 give 300 + 600 + 2000 = 2900; a trusted user row gains a million, a latest or
// user choice two million, and a row that is both gets three.
std::int64_t query_choice_rating(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate) {
  const std::u16string t = trim(candidate.text);
  const std::u16string& key = frame.query_key;
  std::int64_t rating = candidate_rank_weight(e, candidate);
  std::int32_t w = 0;
  if (best_exact_weight_for_text(e, key, t, frame.syllable_count, w)) rating += 2 * static_cast<std::int64_t>(w);
  if (e.provider && e.is_full_pinyin_key(key)) {
    const std::int32_t b = e.provider->get_query_choice_bonus(key, t);
    if (b > 0) rating += 1000 * static_cast<std::int64_t>(b);
  }
  if (candidate.source == cs_user && is_trusted_choice_candidate(e, frame, candidate, t)) rating += 1000000;
  if (is_user_choice(e, t) || is_provider_latest_choice(e, frame, t)) rating += 2000000;
  return rating;
}

// Takes two passes over the same rows: the first finds out how good the available backing is, the
// second rates only rows that reach that level. The best one goes to the front unless it is a weak
// entry facing a sound composed top.
void promote_query_choice_backed_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  const std::int32_t n = frame.syllable_count;
  const std::u16string& key = frame.query_key;
  if (list.size() < 2 || n < 2 || key.empty()) return;
  // The last index to look at, inclusive, so at most eight rows are seen, the top among them.
  const std::int32_t m = std::min(static_cast<std::int32_t>(list.size()) - 1, 7);
  // The exact weight below which a winner counts as weak. A weight of 500 is weak for three
  // syllables, where 600 is asked, but not for four, where 160 is enough.
  const std::int32_t margin = n <= 3 ? 600 : 160;
  bool any_backed = false, any_strong = false;
  for (std::int32_t i = 0; i <= m; ++i) {
    const TkxCandidate& c = list[static_cast<std::size_t>(i)];
    if (!is_full_length_complete(e, frame, c)) continue;
    any_backed = any_backed || is_exact_backed_full_candidate(e, frame, key, c);
    any_strong = any_strong || is_exact_backed_non_user_full_candidate(e, frame, key, c);
  }
  std::int64_t best_rating = kNoRating;
  std::int32_t best = -1;
  for (std::int32_t i = 0; i <= m; ++i) {
    const TkxCandidate& c = list[static_cast<std::size_t>(i)];
    const std::u16string t = trim(c.text);
    if (!is_full_length_complete(e, frame, c)) continue;
    const bool trusted = is_trusted_choice_candidate(e, frame, c, t);
    if (!exact_lookup_has_text(e, key, t) && !trusted) continue;
    // A user row always has to be trusted, even when the exact lookup has its text.
    if (c.source == cs_user && !trusted) continue;
    // Once a backed row from outside the user's words exists, other rows stay in the running only
    // by trust.
    if (any_strong && !is_exact_backed_non_user_full_candidate(e, frame, key, c) && !trusted) continue;
    // Trust gives no exemption here: if any row is exact-backed, an unbacked one is out, even as
    // the latest choice.
    if (any_backed && !is_exact_backed_full_candidate(e, frame, key, c)) continue;
    const std::int64_t rating = query_choice_rating(e, frame, c);
    if (rating > best_rating) {
      best_rating = rating;
      best = i;
    }
  }
  // Zero means the top has already won, ties included because of the strict comparison; -1 means
  // that no row qualified.
  if (best <= 0) return;
  // Both references point into the list that the move rearranges, so everything needed from them
  // is worked out before it.
  const TkxCandidate& winner = list[static_cast<std::size_t>(best)];
  const std::u16string wt = trim(winner.text);
  const TkxCandidate& top = list.front();
  const std::u16string tt = trim(top.text);
  const std::u16string top_path = display_candidate_segment_path(e, frame, top, 0);
  const bool nonprimary = has_nonprimary_multi_char_segment(e, frame, top_path);
  std::int32_t winner_weight = 0;
  const bool weak_winner = winner.source != cs_user && !is_user_choice(e, wt) &&
                           best_exact_weight_for_text(e, key, wt, n, winner_weight) && winner_weight < margin;
  // A full-length top built from several segments, with no exact entry of its own and no
  // nonprimary multi-character segment. Such a top is not given up for a weak winner.
  const bool sound_top = is_full_length_complete(e, frame, top) && !exact_lookup_has_text(e, key, tt) &&
                         count_path_segments(top_path) > 1 && !nonprimary;
  if (weak_winner && sound_top) return;
  // A top with a nonprimary segment is replaced by a plain move; in the other cases the guarded
  // move is used.
  if (nonprimary)
    move_display_candidate(e, best, 0);
  else
    move_display_candidate_guarded(e, frame, best, 0);
}

// Acts when the top's first two characters are no exact word for the first two syllables. It then
// looks for a full-length row whose path does open with such a word, and promotes the one with the
// highest rank weight.
void promote_exact_two_char_head_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  const std::int32_t n = frame.syllable_count;
  if (list.size() < 2 || n < 3 || frame.query_key.empty() || !is_full_length_complete(e, frame, list.front())) return;
  const TkxCandidate& top = list.front();
  // A user row on top is left alone if it is heavy, was the latest choice for the query, or has a
  // context bonus.
  if (top.source == cs_user && (entry_weight(top) >= 4096 || e.is_latest_query_choice(trim(top.text)) ||
                                e.context_query_latest_choice_bonus(trim(top.text)) > 0))
    return;
  const TkxStringArray c = e.split_text_units(trim(top.text));
  if (c.size() < 2) return;
  const std::u16string k = query_span_key(frame, 0, 2);
  if (k.empty() || exact_lookup_has_text(e, k, c[0] + c[1])) return;
  const std::int32_t b = best_row(e.list, [&](std::int32_t i, const TkxCandidate& row) -> std::int64_t {
    if (!is_full_length_complete(e, frame, row)) return kNoRating;
    const TkxStringArray segments = display_path_segments(display_candidate_segment_path(e, frame, row, i));
    // At least two segments are needed, so a row that is one single word for the whole query is
    // not considered here.
    if (segments.size() < 2 || e.count_text_units(segments[0]) != 2 || !exact_lookup_has_text(e, k, segments[0]))
      return kNoRating;
    return candidate_rank_weight(e, row);
  });
  if (b > 0) move_display_candidate_guarded(e, frame, b, 0);
}

// For three syllables, prefers a split of one character plus a word over a word plus a plain
// character. A top that is itself an exact entry for the key stays.
void replace_word_plus_char_three_syllable_top(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  const std::u16string& key = frame.query_key;
  if (list.size() < 2 || frame.syllable_count != 3 || key.empty()) return;
  const TkxCandidate& top = list.front();
  if (is_full_length_complete(e, frame, top) && exact_lookup_has_text(e, key, trim(top.text))) return;
  if (!is_word_plus_plain_char_path(e, display_candidate_segment_path(e, frame, top, 0))) return;
  const std::int32_t b = best_row(e.list, [&](std::int32_t i, const TkxCandidate& row) -> std::int64_t {
    if (!is_full_length_complete(e, frame, row) ||
        !is_lead_char_plus_word_path(e, frame, display_candidate_segment_path(e, frame, row, i)))
      return kNoRating;
    // The added million puts user rows with a weight above 4095 in front of the others; among
    // themselves they still compare by rank weight.
    return static_cast<std::int64_t>(candidate_rank_weight(e, row)) +
           (row.source == cs_user && entry_weight(row) > 4095 ? 1000000 : 0);
  });
  if (b > 0) move_display_candidate_guarded(e, frame, b, 0);
}

// Removes word-plus-character rows, but only when some full-length row offers the other split.
// Without one they may be the best reading there is, and the list is left as it was.
void drop_word_plus_char_three_syllable_candidates(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  if (list.size() < 2 || frame.syllable_count != 3) return;
  // Indexed like the list. Rows that are not full-length keep an empty path, which the keep test
  // below never reads because its first condition already holds for them.
  std::vector<std::u16string> paths(list.size());
  bool lead_reading = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!is_full_length_complete(e, frame, list[i])) continue;
    paths[i] = display_candidate_segment_path(e, frame, list[i], static_cast<std::int32_t>(i));
    lead_reading = lead_reading || is_lead_char_plus_word_path(e, frame, paths[i]);
  }
  if (!lead_reading) return;
  std::vector<bool> keep(list.size(), true);
  for (std::size_t i = 0; i < list.size(); ++i)
    keep[i] = !is_full_length_complete(e, frame, list[i]) ||
              is_exact_listed_full_candidate(e, frame, frame.query_key, list[i]) ||
              !is_word_plus_plain_char_path(e, paths[i]);
  // Rows are removed in one go after all flags are set; dropping them inside the loop would shift
  // the indexes shared by the list, the paths and the flags.
  compact_display_candidates(e, keep);
}

}  // namespace kx
