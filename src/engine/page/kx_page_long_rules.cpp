/*
 * Reorders the first page of a long key in place through four passes that share only the frame.
 * One pass sorts the page into groups; the three promotions each look at a few entries below the
 * top, settle on at most one and move it to the front. A promotion returns at once unless page[0]
 * is a full-length complete sentence, so grouping first can give it a top to judge. Each entry
 * travels with its number in page_sources, the row of the candidate list it came from, or -1 for
 * none.
 */
#include "engine/page/kx_page_long_rules.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "engine/ranking/kx_ranking_span_support.h"
#include "engine/kit/kx_kit_list_utilities.h"

namespace kx {
namespace {

// The size test also protects the callers that read page[0] straight after it.
bool long_rules_apply(const TkxPageFrame& frame, std::size_t min_entries) {
  return frame.syllable_count >= 6 && !frame.short_exact && frame.page.size() >= min_entries;
}

std::int32_t source_of(const TkxPageFrame& frame, std::size_t i) {
  return i < frame.page_sources.size() ? frame.page_sources[i] : -1;
}

bool is_exact_text_of_key(const TkxPageServices& e, const TkxPageFrame& frame, const std::u16string& t) {
  return !frame.query_key.empty() && exact_lookup_has_text(e, frame.query_key, t);
}

void append_vhscore_note(const TkxPageServices& e, std::int32_t index, const std::u16string& text) {
  if (!e.mode.debug_mode) return;
  e.note_full_path_debug(u" vhscore=[idx=" + u16(std::to_string(index)) + u" text=" + text + u"]");
}

}  // namespace

// The sum is kept in 64 bits and capped at INT32_MAX, so a user word near the limit cannot wrap to
// a negative weight. Score 300 with dictionary weight 900 from the user gives 1900.
std::int32_t page_rank_weight(const TkxCandidate& c) {
  std::int64_t w = c.score;
  if (c.has_dict_weight && c.dict_weight > w) w = c.dict_weight;
  if (c.source == cs_user) w += 1000;
  return static_cast<std::int32_t>(std::min<std::int64_t>(w, INT32_MAX));
}

std::u16string page_candidate_segment_path(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c,
                                           std::int32_t source) {
  const TkxCandidateList& list = e.list;
  std::u16string path;
  if (source >= 0 && static_cast<std::size_t>(source) < list.size())
    path = display_candidate_segment_path(e, frame, list[static_cast<std::size_t>(source)], source);
  // Reached for an entry without a row and for a row that yields no path; with an empty query key
  // as well, the result is empty.
  if (path.empty() && !frame.query_key.empty()) {
    std::int32_t score = 0, segments = 0;
    path = e.infer_segment_path_for_query_text_with_score(frame.query_key, trim(c.text), score, segments, false);
  }
  return path;
}

std::int32_t page_path_segment_count(const TkxPageServices& e, TkxPageFrame& frame, std::size_t i) {
  const std::int32_t s = source_of(frame, i);
  const TkxStringArray& paths = e.segment_paths.working_paths();
  const TkxCandidateList& list = e.list;
  if (s >= 0 && static_cast<std::size_t>(s) < paths.size() && !paths[static_cast<std::size_t>(s)].empty())
    return count_path_segments(paths[static_cast<std::size_t>(s)]);
  const TkxCandidate& c =
      s >= 0 && static_cast<std::size_t>(s) < list.size() ? list[static_cast<std::size_t>(s)] : frame.page[i];
  return count_path_segments(e.get_candidate_segment_path(c, s));
}

bool breaks_strong_exact_span(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& top,
                              const TkxCandidate& alternative) {
  const std::int32_t n = frame.syllable_count;
  const TkxStringArray t = e.split_text_units(trim(top.text));
  const TkxStringArray a = e.split_text_units(trim(alternative.text));
  // Positions are compared one to one, so a text that does not split into one unit per syllable is
  // never reported as a break.
  if (static_cast<std::int32_t>(t.size()) != n || static_cast<std::int32_t>(a.size()) != n) return false;
  for (std::int32_t p = 0; p < n; ++p) {
    if (same_text_ascii_ci(t[static_cast<std::size_t>(p)], a[static_cast<std::size_t>(p)])) continue;
    for (std::int32_t len = 2; len <= std::min(n, 4); ++len) {
      // Only windows that cover the differing position p are tried. With n = 6, p = 4 and len = 2
      // the start s runs from 3 to 4.
      for (std::int32_t s = std::max(0, p - len + 1); s <= std::min(p, n - len); ++s) {
        const std::u16string key = query_span_key(frame, s, len);
        const std::u16string tf = join_text_units(t, s, len);
        const std::u16string af = join_text_units(a, s, len);
        if (key.empty() || same_text_ascii_ci(tf, af)) continue;
        std::int32_t wt = 0, wa = 0;
        // Both forms must be exact entries of the span's key, or nothing counts as broken. Weights
        // 800 against 100 break, since 800 >= 180; 750 against 700 do not, since 750 < 780.
        if (best_exact_weight_for_text(e, key, tf, len, wt) && best_exact_weight_for_text(e, key, af, len, wa) &&
            wt >= 700 && static_cast<std::int64_t>(wt) >= static_cast<std::int64_t>(wa) + 80)
          return true;
      }
    }
  }
  return false;
}

void order_long_page_by_coverage(const TkxPageServices& e, TkxPageFrame& frame) {
  if (!long_rules_apply(frame, 3)) return;
  frame.page_sources.resize(frame.page.size(), -1);
  std::vector<int> cls(frame.page.size(), 2);
  bool has_a = false, has_b = false;
  for (std::size_t i = 0; i < frame.page.size(); ++i) {
    const TkxCandidate& c = frame.page[i];
    if (is_full_length_complete(e, frame, c)) {
      cls[i] = 0;
      has_a = true;
      continue;
    }
    if (c.is_complete()) continue;
    const std::int32_t head = count_text_units(trim_view(c.text));
    const std::int32_t tail = e.count_key_syllables(normalize_lookup_key(trim_view(c.comment)), false);
    // 我们去 with three syllables left fits a six-syllable key as 3 + 3; a head of two units stays in
    // the last group even when the sum fits.
    if (head > 2 && tail > 0 && head + tail == frame.syllable_count) {
      cls[i] = 1;
      has_b = true;
    }
  }
  if (!has_a || !has_b) return;
  TkxCandidateList page;
  TkxIntArray sources;
  // One sweep per group keeps the earlier order inside each group.
  for (int k = 0; k < 3; ++k)
    for (std::size_t i = 0; i < frame.page.size(); ++i)
      if (cls[i] == k) {
        page.push_back(frame.page[i]);
        sources.push_back(frame.page_sources[i]);
      }
  frame.page = std::move(page);
  frame.page_sources = std::move(sources);
}

void promote_multi_segment_long_top(const TkxPageServices& e, TkxPageFrame& frame) {
  if (!long_rules_apply(frame, 2) || !is_full_length_complete(e, frame, frame.page[0])) return;
  const TkxCandidate& top = frame.page[0];
  if (count_path_segments(page_candidate_segment_path(e, frame, top, source_of(frame, 0))) > 1 ||
      is_exact_text_of_key(e, frame, trim(top.text)))
    return;
  std::int32_t best = -1;
  std::int64_t best_worth = 0;
  for (std::size_t i = 1; i <= 4 && i < frame.page.size(); ++i) {
    const TkxCandidate& c = frame.page[i];
    // An entry exactly 150000 below the top still takes part; the sum is made in 64 bits so that a
    // high score cannot overflow.
    if (!is_full_length_complete(e, frame, c) ||
        static_cast<std::int64_t>(c.score) + 150000 < static_cast<std::int64_t>(top.score))
      continue;
    const std::int32_t s = source_of(frame, i);
    const std::int32_t f = count_path_segments(page_candidate_segment_path(e, frame, c, s));
    if (f < 4) continue;
    // One more segment is worth 64000 points of score. Four segments, score 6400 and a row give
    // 4000 + 100 + 100 = 4200, which loses to five segments with score 0 and no row at 5000.
    const std::int64_t worth = static_cast<std::int64_t>(f) * 1000 + c.score / 64 + (s >= 0 ? 100 : 0);
    if (best < 0 || worth > best_worth) {
      best = static_cast<std::int32_t>(i);
      best_worth = worth;
    }
  }
  if (best > 0) move_page_entry(frame, static_cast<std::size_t>(best), 0);
}

void promote_span_supported_long_alternative(const TkxPageServices& e, TkxPageFrame& frame) {
  if (!long_rules_apply(frame, 2)) return;
  const TkxCandidate top = frame.page[0];
  if (top.source == cs_user || !is_full_length_complete(e, frame, top)) return;
  const std::int64_t a = page_rank_weight(top);
  const std::int32_t b = page_path_segment_count(e, frame, 0);
  const std::int64_t c = span_support_score(e, frame, top);
  std::size_t run_index = 0, plain_index = 0;
  // Two contests start from the top's own figures: run_value joins span support with a twelfth of
  // the weight, plain_weight is weight alone. An index of 0 means the top still holds.
  std::int64_t run_weight = a, run_value = a / 12 + c, plain_weight = a;
  for (std::size_t i = 1; i <= 5 && i < frame.page.size(); ++i) {
    const TkxCandidate& alt = frame.page[i];
    if (!is_full_length_complete(e, frame, alt)) continue;
    const std::int64_t w = page_rank_weight(alt);
    const std::int32_t segments = page_path_segment_count(e, frame, i);
    // A one-run alternative to a segmented top is held back unless it is an exact entry of the key
    // or 40000 heavier: it cannot win on weight and needs 8000 more span support instead of 1200.
    const bool single_run = b > 1 && segments <= 1 && !is_exact_text_of_key(e, frame, trim(alt.text)) && w < a + 40000;
    if (!single_run && w > plain_weight) {
      plain_index = i;
      plain_weight = w;
    }
    const std::int64_t f = span_support_score(e, frame, alt);
    // The weight floor follows the last winner, not the top. An alternative 120000 lighter than
    // the top gives up 10000 in w / 12, so it needs support more than 10000 above c.
    if (f >= c + 1200 && (!single_run || f >= c + 8000) && w + 120000 >= run_weight &&
        !breaks_strong_exact_span(e, frame, top, alt) && !differs_in_non_grammar_chars(e, frame, top, alt) &&
        f + w / 12 > run_value) {
      run_index = i;
      run_weight = w;
      run_value = f + w / 12;
    }
  }
  std::size_t chosen = run_index;
  // Weight alone decides only when span support found no winner, and then from 12000 above the
  // top: 13000 replaces 1000, 12999 does not.
  if (chosen == 0 && plain_index > 0 && plain_weight >= static_cast<std::int64_t>(page_rank_weight(top)) + 12000)
    chosen = plain_index;
  if (chosen == 0) return;
  move_page_entry(frame, chosen, 0);
  // Written after the move, so the text is the new top's while the index is the place it came
  // from.
  append_vhscore_note(e, static_cast<std::int32_t>(chosen), trim(frame.page[0].text));
}

void promote_shifted_word_boundary_candidate(const TkxPageServices& e, TkxPageFrame& frame) {
  if (!long_rules_apply(frame, 2) || !is_full_length_complete(e, frame, frame.page[0])) return;
  const std::int32_t n = frame.syllable_count;
  const TkxCandidate& top = frame.page[0];
  const TkxStringArray t = e.split_text_units(trim(top.text));
  if (static_cast<std::int32_t>(t.size()) != n) return;
  std::int32_t best = -1;
  std::int64_t best_worth = 0;
  for (std::size_t i = 1; i <= 5 && i < frame.page.size(); ++i) {
    const TkxCandidate& alt = frame.page[i];
    if (!is_full_length_complete(e, frame, alt) || alt.score < top.score) continue;
    const TkxStringArray a = e.split_text_units(trim(alt.text));
    if (static_cast<std::int32_t>(a.size()) != n) continue;
    // p is where the top's two-character word starts and p - 1 where the alternative's does; the
    // bounds keep both words inside the key.
    for (std::int32_t p = 1; p <= n - 2; ++p) {
      auto same = [&](std::int32_t q) {
        return same_text_ascii_ci(t[static_cast<std::size_t>(q)], a[static_cast<std::size_t>(q)]);
      };
      // The texts may differ only at p and p + 1: p - 1 is tested here, the positions further out
      // in the loop.
      bool agrees = same(p - 1);
      for (std::int32_t q = 0; agrees && q < n; ++q)
        if ((q < p - 1 || q > p + 1) && !same(q)) agrees = false;
      if (!agrees) continue;
      const std::u16string top_key = query_span_key(frame, p, 2);
      const std::u16string alt_key = query_span_key(frame, p - 1, 2);
      if (top_key.empty() || alt_key.empty()) continue;
      std::int32_t wt = 0, wa = 0;
      if (!best_exact_weight_for_text(e, top_key, join_text_units(t, p, 2), 2, wt) ||
          !best_exact_weight_for_text(e, alt_key, join_text_units(a, p - 1, 2), 2, wa))
        continue;
      if (static_cast<std::int64_t>(wa) + 16 < wt) continue;
      const std::int64_t worth = static_cast<std::int64_t>(wa) - wt + alt.score / 128;
      // worth can be negative, so the first find is taken whatever its value: 484 - 500 + 1000 /
      // 128 is -9.
      if (best < 0 || worth > best_worth) {
        best = static_cast<std::int32_t>(i);
        best_worth = worth;
      }
    }
  }
  if (best > 0) move_page_entry(frame, static_cast<std::size_t>(best), 0);
}

}  // namespace kx
