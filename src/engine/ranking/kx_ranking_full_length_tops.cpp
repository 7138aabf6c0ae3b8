/*
 * Reorders and thins the candidate list when rows cover the whole query, weighing dictionary
 * backing against the way a row's text splits into segments. Each of the five passes returns early
 * when the syllable count or list size does not fit, and otherwise edits e.list through the
 * list-edit helpers. Two passes mark rows in a keep vector and compact once at the end; the other
 * three look for one row below the top and move it to row 0. A move shifts rows, so a pass ends
 * right after it.
 */
#include "engine/ranking/kx_ranking_full_length_tops.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_list_filters.h"
#include "engine/ranking/kx_ranking_composition_scores.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "engine/sorting/kx_sorting_full_segment_path.h"

namespace kx {
namespace {

// Starting value of the best-row searches: the lowest 64-bit number, so a row whose value is zero
// or negative can still win.
constexpr std::int64_t kNoValue = std::numeric_limits<std::int64_t>::min();

// The rank weight, plus the path evidence when it is not negative.
std::int64_t path_value(const TkxRankingServices& e, const TkxCandidate& c) {
  // Added in 64 bits, so a large weight plus large evidence cannot wrap. A weight of 900 with
  // evidence -50 stays 900.
  return static_cast<std::int64_t>(candidate_rank_weight(e, c)) + std::max(0, e.candidate_path_evidence(c));
}

bool is_poorly_structured(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& path) {
  return has_nonprimary_multi_char_segment(e, frame, path);
}

// A top counts as the user's choice when the provider confirms the user row under this key, or
// when it is the latest choice, either in the current state or as remembered for the key. User
// source alone is not enough, because such a row can lack an entry for this very key.
bool is_user_choice_top(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& top) {
  const std::u16string t = trim(top.text);
  const std::u16string& key = frame.query_key;
  if (top.source == cs_user && !key.empty() && e.provider && e.provider->is_user_entry(key, t)) return true;
  return e.is_latest_query_choice(t) || (!key.empty() && is_latest_query_choice_text(e, key, t));
}

// True when the parse has one item per counted syllable. Both structure passes give up without
// this match.
bool parse_matches(const TkxPageFrame& frame) {
  return static_cast<std::int32_t>(frame.query_parse.size()) == frame.syllable_count;
}

// A boundary of the path whose last character (no grammar character) and the
// next segment's first are no exact pair of their syllables, where the pair's
// syllables have exact two-character words.
bool has_unattested_boundary(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& path) {
  if (count_path_segments(path) < 2) return false;
  const TkxStringArray segments = display_path_segments(path);
  const std::int32_t n = frame.syllable_count;
  // Index of the syllable where the current segment starts. It advances by one per character,
  // which ties path positions to query syllables.
  std::int32_t s = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const TkxStringArray units = e.split_text_units(segments[i]);
    const std::int32_t length = static_cast<std::int32_t>(units.size());
    // A path with an empty segment, or with more characters than syllables, cannot be laid over
    // the query. It yields no verdict, so the row is kept.
    if (segments[i].empty() || length <= 0 || s + length > n) return false;
    if (i + 1 < segments.size() && !segments[i + 1].empty()) {
      const std::u16string c = trim(units.back());
      const TkxStringArray next = e.split_text_units(segments[i + 1]);
      const std::u16string d = next.empty() ? std::u16string() : trim(next.front());
      // The two syllables around the boundary: the last one of this segment and the first of the
      // next. For 天 | 剑明得, s is 0 and length is 1, so the span starts at syllable 0 and covers
      // "tianjian".
      const std::u16string k = query_span_key(frame, s + length - 1, 2);
      // Without a two-character word for these syllables the missing pair proves nothing, and the
      // walk goes on. If 添件 is listed for "tianjian" but 天剑 is not, the boundary counts against
      // the path.
      if (!is_grammar_single_char(c) && !k.empty() && exact_lookup_has_length(e, k, 2) &&
          !exact_lookup_has_text(e, k, c + d))
        return true;
    }
    s += length;
  }
  return false;
}

// True when the text has one character per syllable and ends in the character that
// tail_syllable_char gives for the last syllable in this mode. An empty result there means no such
// ending is asked for.
bool ends_in_asked_tail(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text) {
  if (frame.query_parse.empty()) return false;
  const std::u16string tail = tail_syllable_char(e.mode, frame.query_parse.back().text);
  const TkxStringArray units = e.split_text_units(text);
  return !tail.empty() && static_cast<std::int32_t>(units.size()) == frame.syllable_count && !units.empty() &&
         same_text_ascii_ci(trim_view(units.back()), tail);
}

}  // namespace

void drop_unbacked_four_five_syllable_candidates(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  const std::int32_t n = frame.syllable_count;
  const std::u16string& key = frame.query_key;
  if (list.size() < 2 || n < 4 || n > 5 || key.empty()) return;
  std::vector<bool> keep(list.size(), true);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& row = list[i];
    const std::u16string t = trim(row.text);
    // Partial rows and user rows are never dropped here.
    if (t.empty() || !is_full_length_complete(e, frame, row) || row.source == cs_user) continue;
    // Any one of these five supports saves the row, whatever its path looks like.
    if (is_exact_backed_full_candidate(e, frame, key, row) || is_exact_listed_full_candidate(e, frame, key, row) ||
        is_latest_query_choice_text(e, key, t) || ends_in_asked_tail(e, frame, t) ||
        numeral_measure_composition_score(e, frame, row) >= 1)
      continue;
    if (has_unattested_boundary(e, frame, display_candidate_segment_path(e, frame, row, static_cast<std::int32_t>(i))))
      keep[i] = false;
  }
  // Removal waits until the loop is over, because each row's path is looked up by its position in
  // the unchanged list.
  compact_display_candidates(e, keep);
}

void replace_poorly_structured_top_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  if (list.size() < 2 || frame.syllable_count < 3 || !parse_matches(frame)) return;
  const TkxCandidate& top = list.front();
  if (!is_full_length_complete(e, frame, top) || is_user_choice_top(e, frame, top)) return;
  const std::u16string top_path = display_candidate_segment_path(e, frame, top, 0);
  // A one-segment top goes on to the search even if its structure is not poor, since a single
  // segment shows no word boundaries to judge.
  if (count_path_segments(top_path) >= 2 && !is_poorly_structured(e, frame, top_path)) return;
  // The callback returns false to skip a row. The top's own value is not compared, so a row of 850
  // can replace a top of 900; structure alone decides that the top must go.
  const std::int32_t best =
      best_rated_row(list, 1, 11, kNoValue, [&](std::int32_t i, const TkxCandidate& row, std::int64_t& value) {
        if (!is_full_length_complete(e, frame, row)) return false;
        const std::u16string path = display_candidate_segment_path(e, frame, row, i);
        if (count_path_segments(path) <= 1 || is_poorly_structured(e, frame, path)) return false;
        value = path_value(e, row);
        return true;
      });
  if (best > 0) move_display_candidate(e, best, 0);
}

void replace_poorly_structured_long_top_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  if (list.size() < 2 || frame.syllable_count < 6 || !parse_matches(frame)) return;
  const TkxCandidate& top = list.front();
  const std::u16string t = trim(top.text);
  if (!is_full_length_complete(e, frame, top) || is_user_choice_top(e, frame, top)) return;
  const std::u16string noted_text = trim(frame.noted_top_candidate.text);
  // True while the noted top still leads. Its noted path then stands in for the display path, and
  // the rows below face a stricter path test.
  const bool noted = frame.has_noted_top && same_text_ascii_ci(noted_text, t);
  const std::u16string top_path =
      noted && !frame.noted_top_path.empty() ? frame.noted_top_path : display_candidate_segment_path(e, frame, top, 0);
  const std::int32_t m = count_multi_char_segments(top_path);
  const std::int64_t top_value = path_value(e, top) + 800 * static_cast<std::int64_t>(m);
  // The noted top was lost: it comes back when the top has no exact backing.
  if (frame.has_noted_top && !noted_text.empty() && !same_text_ascii_ci(noted_text, t) &&
      !is_exact_backed_full_candidate(e, frame, frame.query_key, top)) {
    const std::int32_t at = find_display_candidate(e, noted_text, trim(frame.noted_top_candidate.comment));
    if (at > 0) {
      move_display_candidate(e, at, 0);
      return;
    }
  }
  const TkxStringArray& paths = e.segment_paths.working_paths();
  std::int64_t best_value = kNoValue;
  std::int32_t best = -1;
  for (std::int32_t i = 1; i <= last_row_within(e.list, 11); ++i) {
    const TkxCandidate& row = list[static_cast<std::size_t>(i)];
    // Rows without a dictionary weight cannot compete here, unlike in the shorter-query pass.
    if (!is_full_length_complete(e, frame, row) || !row.has_dict_weight) continue;
    const std::u16string path = display_candidate_segment_path(e, frame, row, i);
    if (count_path_segments(path) <= 1) continue;
    // Against a noted top, a row needs a non-blank working path of its own; a display path alone
    // does not qualify it.
    if (noted && (static_cast<std::size_t>(i) >= paths.size() || trim_view(paths[static_cast<std::size_t>(i)]).empty()))
      continue;
    const std::int32_t h = count_multi_char_segments(path);
    // Three multi-character segments are the minimum, and the row must also have more of them than
    // the top.
    if (h <= 2 || h <= m) continue;
    const std::int64_t value = path_value(e, row) + 800 * static_cast<std::int64_t>(h);
    if (value > best_value) {
      best_value = value;
      best = i;
    }
  }
  if (best <= 0) return;
  // A top of path value 2000 with one multi-character segment counts 2800, so a weighted one
  // yields only at 3312. A row with three such segments brings 2400 and needs a path value of 912.
  // A top without a dictionary weight has no margin to protect it.
  if (top.has_dict_weight && best_value < top_value + 512) return;
  move_display_candidate(e, best, 0);
}

void trim_extra_full_length_candidates(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  if (list.size() <= 2 || frame.syllable_count < 5 || frame.query_key.empty()) return;
  std::vector<bool> keep(list.size(), true);
  std::int32_t kept_full = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Partial rows neither use up the two places nor get removed, so they keep their order between
    // the full rows.
    if (!is_full_length_complete(e, frame, list[i])) continue;
    if (kept_full < 2)
      ++kept_full;
    else
      keep[i] = false;
  }
  compact_display_candidates_noted(e, keep, u"disp_fulltrim");
}

void promote_exact_backed_over_unbacked_top(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  const std::int32_t n = frame.syllable_count;
  const std::u16string& key = frame.query_key;
  if (list.size() < 2 || n < 2 || key.empty()) return;
  const TkxCandidate& top = list.front();
  const std::u16string t = trim(top.text);
  // A partial top, or one that a non-user exact entry already backs, is left alone.
  if (!is_full_length_complete(e, frame, top) || is_exact_backed_non_user_full_candidate(e, frame, key, top)) return;
  // A user top without a recent choice behind it yields first to a strong dictionary row, one of
  // exact weight 5000 or more. Failing that, the general rules below still apply.
  if (top.source == cs_user && !e.is_latest_query_choice(t) && e.context_query_latest_choice_bonus(t) <= 0) {
    std::int32_t best = -1;
    std::int32_t best_weight = 0;
    // Row 0 can be scanned harmlessly: the check above has just shown that the top has no non-user
    // exact backing, so it is skipped and best never becomes 0.
    for (std::int32_t i = 0; i <= last_row_within(e.list, 11); ++i) {
      const TkxCandidate& row = list[static_cast<std::size_t>(i)];
      std::int32_t w = 0;
      if (!is_full_length_complete(e, frame, row) || !is_exact_backed_non_user_full_candidate(e, frame, key, row) ||
          !best_exact_weight_for_text(e, key, trim(row.text), n, w) || w < 5000)
        continue;
      // The strict comparison keeps the higher-placed row when weights are equal.
      if (best < 0 || w > best_weight) {
        best = i;
        best_weight = w;
      }
    }
    if (best > 0) {
      move_display_candidate(e, best, 0);
      return;
    }
  }
  if (is_exact_backed_full_candidate(e, frame, key, top)) return;
  // A top listed for the key stays even with weak backing, provided its path is not poorly
  // structured and it is not merely composed from characters.
  if (!is_poorly_structured(e, frame, display_candidate_segment_path(e, frame, top, 0)) &&
      !e.is_char_composed_candidate(key, top) && exact_lookup_has_text(e, key, t))
    return;
  // The first backed row wins here, not the heaviest, so the existing order among backed rows
  // decides.
  for (std::int32_t i = 1; i <= last_row_within(e.list, 11); ++i) {
    const TkxCandidate& row = list[static_cast<std::size_t>(i)];
    if (is_full_length_complete(e, frame, row) && exact_lookup_has_text(e, key, trim(row.text)) &&
        is_exact_backed_full_candidate(e, frame, key, row)) {
      move_display_candidate(e, i, 0);
      return;
    }
  }
}

}  // namespace kx
