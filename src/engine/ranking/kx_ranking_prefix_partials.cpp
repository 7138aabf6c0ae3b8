/*
 * Adds, moves, drops and sorts rows whose text covers the first syllables of a query while the
 * comment holds the pinyin still open. A row is first split into head and rest, the head is tested
 * against the pinyin of the syllables it covers, and the outcome decides about the row. The
 * functions edit one shared candidate list and the paths that run beside it, so each works on the
 * order its predecessor left. That matters for the whole-input row placed below a head, which
 * looks at whether the current top is partial.
 */
#include "engine/ranking/kx_ranking_prefix_partials.h"

#include <algorithm>
#include <limits>

#include "common/kx_insertion_sort.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_list_filters.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_fast_results.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "engine/ranking/kx_ranking_pair_evidence.h"

namespace kx {
namespace {

// Lowest 64-bit value, handed over as the starting rating so that a row rated zero or below can
// still be chosen.
constexpr std::int64_t kNoRating = std::numeric_limits<std::int64_t>::min();

// Head characters of an aligned partial (a head and comment syllables that
// add up to the query), else 0; the comment is read untrimmed.
std::int32_t aligned_head_units(const TkxRankingServices& e, const TkxPageFrame& frame, const TkxCandidate& c) {
  if (c.is_complete()) return 0;
  const std::int32_t a = e.count_text_units(trim(c.text));
  const std::int32_t b = e.count_key_syllables(normalize_lookup_key(c.comment), false);
  // For "nihaoma" (3 syllables), 泥号 with "ma" gives 2 + 1 and returns 2, 泥 with "haoma" gives 1 +
  // 2 and returns 1. A rest that is too short, such as 泥 with "hao", gives 2 and returns 0.
  return a > 0 && b > 0 && a + b == frame.syllable_count ? a : 0;
}

// A row taken out of the list together with its path, so that both move as one. The sort keys are
// worked out once per row, which keeps dictionary lookups out of the comparison.
struct TkxSortRow {
  TkxCandidate candidate;
  std::u16string path;
  std::int32_t head = 0;
  bool exact = false;
  std::int64_t weight = 0;
};

bool sorts_before(const TkxSortRow& x, const TkxSortRow& y) {
  if (x.head == 0 || y.head == 0) return false;
  if (x.head != y.head) return x.head > y.head;
  // One-character heads compare as equal whatever their weight, so the insertion sort leaves them
  // in the order they came in.
  if (x.head == 1) return false;
  if (x.exact != y.exact) return x.exact;
  // Sources matter only when one of the two rows is a user row; two different non-user sources go
  // on to weight and score.
  if (x.candidate.source != y.candidate.source) {
    if (x.candidate.source == cs_user) return true;
    if (y.candidate.source == cs_user) return false;
  }
  if (x.weight != y.weight) return x.weight > y.weight;
  return x.candidate.score > y.candidate.score;
}

}  // namespace

namespace {

// The first backed aligned partial among the first eight rows whose rest
// (of min_rest to 3 syllables) is spelt by an exact word of its own: head and
// word become one complete row at index `at` (an existing row of that text is
// moved there instead). True when a row was placed.
bool compose_prefix_completion(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t min_rest,
                               std::int32_t at) {
  const std::int32_t n = frame.syllable_count;
  const std::int32_t last = last_row_within(e.list, 7);
  for (std::int32_t i = 0; i <= last; ++i) {
    const TkxCandidate partial = e.list[static_cast<std::size_t>(i)];
    const TkxHeadTailReading r = head_tail_reading(frame, partial);
    const std::u16string tail = normalize_lookup_key(r.tail);
    const std::int32_t a = e.count_text_units(r.head);
    const std::int32_t b = e.count_key_syllables(tail, false);
    // Head and rest must add up to the query exactly, for then the head's pinyin is the span of
    // the first a syllables. With "woaini", 我 and "aini" give 1 + 2 = 3.
    if (r.head.empty() || tail.empty() || a <= 0 || b < min_rest || b > 3 || a + b != n) continue;
    const std::u16string k = query_span_key(frame, 0, a);
    if (k.empty()) continue;
    // A single character only has to be a reading of the first syllable. A longer head needs
    // backing, or a dictionary weight of at least 300 on the row itself.
    const bool backed = a == 1 ? e.provider->single_char_matches_pinyin(k, r.head)
                               : is_backed_prefix_head(e, frame, r.head, a) || partial.dict_weight >= 300;
    if (!backed) continue;
    TkxCandidateList entries;
    // A rest without exact entries ends the attempt for this row only; a later partial may still
    // be completed.
    if (!lookup_exact_or_plain_cached(e, tail, entries)) continue;
    const TkxCandidate* word = nullptr;
    // Entry order decides, not weight: the first complete entry among eight with one character per
    // open syllable is taken. The pointer refers into entries, which lives until the end of this
    // pass of the loop.
    for (std::size_t k2 = 0; k2 < std::min<std::size_t>(entries.size(), 8) && !word; ++k2) {
      const std::u16string t = trim(entries[k2].text);
      if (entries[k2].is_complete() && !t.empty() && e.count_text_units(t) == b) word = &entries[k2];
    }
    if (!word) continue;
    const std::u16string w = trim(word->text);
    const std::u16string text = r.head + w;
    // The text must not be listed twice. A row already at or above the target index stays there,
    // since moving it to `at` could only push it down; either way the search ends here.
    if (const std::int32_t row = find_display_candidate(e, text, u""); row >= 0) {
      if (row > at) move_display_candidate_guarded(e, frame, row, at);
      return true;
    }
    // Starts from the partial so that the fields not set below carry over. The weight comes from
    // the word, and the source becomes a rule even when the partial was a user row.
    TkxCandidate composed = partial;
    composed.text = text;
    composed.comment.clear();
    composed.source = cs_rule;
    composed.has_dict_weight = word->has_dict_weight;
    composed.dict_weight = word->dict_weight;
    // Summed in 64 bits and then saturated, so a score near the 32-bit limit can't wrap. A partial
    // of 500 and a word of 200 give 16500.
    composed.score = saturate_int32(static_cast<std::int64_t>(std::max(partial.score, word->score)) + 16000);
    // The path has two segments, head and word, joined by U+0003, even if the head consists of
    // several words.
    insert_display_candidate(e, frame, composed, r.head + u'\u0003' + w, at);
    return true;
  }
  return false;
}

// A complete row that spells the whole query among the first nine.
bool has_full_length_complete_row(const TkxRankingServices& e, const TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  for (std::size_t i = 0; i < list.size() && i < 9; ++i) {
    const TkxCandidate& c = list[i];
    if (!c.is_complete()) continue;
    const std::u16string t = trim(c.text);
    // Only the length counts, not the reading: 明天间面 is full length for a four-syllable query even
    // if the completion would have been 明天见面.
    if (!t.empty() && e.count_text_units(t) == frame.syllable_count) return true;
  }
  return false;
}

}  // namespace

void compose_typo_short_prefix_completions(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (!is_typo_short_prefix_result(e, frame)) return;
  // Completes rests of two or three syllables only; the raw forms below pass 1 and so accept a
  // single open syllable too.
  compose_prefix_completion(e, frame, 2, 0);
}

namespace {

// Shared gate of both raw forms. The list must not be empty because the second form reads its
// front row, and the provider is needed to check one-character heads.
bool raw_prefix_wants_whole_input(const TkxRankingServices& e, const TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  return n >= 2 && n <= 4 && !e.list.empty() && e.provider && !has_full_length_complete_row(e, frame);
}

}  // namespace

void compose_raw_prefix_whole_input(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (raw_prefix_wants_whole_input(e, frame)) compose_prefix_completion(e, frame, 1, 0);
}

void compose_raw_prefix_whole_input_below_head(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (!raw_prefix_wants_whole_input(e, frame)) return;
  // Read before composing, since the insertion may change the front row. A partial top keeps its
  // place and the new row goes to index 1; a complete but shorter top yields row 0.
  const bool partial_top = !e.list.front().is_complete();
  compose_prefix_completion(e, frame, 1, partial_top ? 1 : 0);
}

void promote_best_backed_prefix_partial(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (n < 2 || n > 4 || e.list.size() < 2 || !e.provider || typed_with_apostrophe(e) ||
      has_short_model_path_candidate(e, frame))
    return;
  // The current top is rated too, so it is displaced only when another row is chosen over it. An
  // index of 0 or a negative result leaves the list as it is.
  const std::int32_t best =
      best_rated_row(e.list, 0, 31, kNoRating, [&](std::int32_t, const TkxCandidate& c, std::int64_t& value) {
        const TkxHeadTailReading r = head_tail_reading(frame, c);
        if (!r.has_both() || !is_clean_prefix_tail(r.tail)) return false;
        const std::int32_t a = e.count_text_units(r.head);
        if (a < 2 || a >= n || !is_backed_prefix_head(e, frame, r.head, a)) return false;
        // The 100000 puts a user row ahead of a base row of weight 90000, while weight still
        // decides between two user rows.
        value = static_cast<std::int64_t>(c.dict_weight) + (c.source == cs_user ? 100000 : 0);
        return true;
      });
  if (best > 0) move_display_candidate(e, best, 0);
}

// Judges only partials whose head has at least two characters and is shorter than the query.
// Complete rows and one-character heads stay without a test.
void drop_unbacked_prefix_partials(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (!e.provider || e.list.empty()) return;
  const bool fuzzy = display_fuzzy_rules_active(e);
  drop_display_candidates_if(e, [&](const TkxCandidate& c) {
    const TkxHeadTailReading r = head_tail_reading(frame, c);
    if (r.tail.empty()) return false;
    const std::int32_t a = e.count_text_units(r.head);
    if (a < 2 || a >= frame.syllable_count) return false;
    // A fuzzy cost protects a row only while the fuzzy rules are active; otherwise its head needs
    // backing like the others.
    if (fuzzy && c.fuzzy_cost > 0) return false;
    // Either kind of support is enough to keep the row; it goes only when both are lacking.
    return two_plus_two_partial_support(e, frame, c) <= 0 && !is_backed_prefix_head(e, frame, r.head, a);
  });
}

void promote_exact_head_partial_same_tail(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  const TkxCandidateList& list = e.list;
  // The parse must have as many entries as the query has syllables, because the head's pinyin is
  // cut out by syllable position.
  if (list.size() < 2 || n < 3 || static_cast<std::int32_t>(frame.query_parse.size()) != n) return;
  const std::u16string rest = normalize_lookup_key(trim_view(list.front().comment));
  if (rest.empty()) return;
  const std::int32_t c = e.count_text_units(trim(list.front().text));
  if (c <= 0 || c >= n) return;
  const std::u16string k = query_span_key(frame, 0, c);
  if (k.empty()) return;
  const std::int32_t best =
      best_rated_row(list, 1, 7, kNoRating, [&](std::int32_t, const TkxCandidate& row, std::int64_t& weight) {
        const std::u16string t = trim(row.text);
        // A replacement must leave the same pinyin open and cover as many characters as the top,
        // so the user's remaining input doesn't change. With 泥号 and "ma" on top, 你好 with "mai"
        // fails and 你好 with "ma" qualifies.
        if (normalize_lookup_key(trim_view(row.comment)) != rest || t.empty() || e.count_text_units(t) != c ||
            !exact_lookup_has_text(e, k, t))
          return false;
        weight = candidate_rank_weight(e, row);
        return true;
      });
  if (best > 0) move_display_candidate(e, best, 0);
}

void promote_longest_partial_after_dangling_prefix(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  const TkxCandidateList& list = e.list;
  if (list.size() < 2 || n < 3 || !e.last_lookup.ended_at("danglingprefixfast") || !e.last_lookup.marker_routes_on())
    return;
  const std::int32_t best = best_rated_row(
      list, 0, kx_every_row, kNoRating, [&](std::int32_t, const TkxCandidate& row, std::int64_t& rating) {
        const std::int32_t c = e.count_text_units(trim(row.text));
        const std::int32_t d = e.count_key_syllables(normalize_lookup_key(trim_view(row.comment)), false);
        if (c <= 0 || d <= 0 || c + d != n) return false;
        // Each character covered is worth 512 points: a two-character head of weight 1500 reaches
        // 2524 and passes a one-character head of 2000, which gets 2512.
        rating = static_cast<std::int64_t>(candidate_rank_weight(e, row)) + 512 * c;
        return true;
      });
  if (best > 0) move_display_candidate_guarded(e, frame, best, 0);
}

void sort_partial_candidate_runs(const TkxRankingServices& e, TkxPageFrame& frame) {
  TkxCandidateList& list = e.ranked_list();
  TkxStringArray& paths = e.ranked_paths();
  if (list.size() < 2 || frame.syllable_count < 2) return;
  // Without a partial of two or more characters a sort could change nothing, as one-character
  // heads keep their order; leaving early saves the lookups.
  if (std::none_of(list.begin(), list.end(),
                   [&](const TkxCandidate& c) { return !c.is_complete() && e.count_text_units(trim(c.text)) >= 2; }))
    return;
  std::size_t i = 0;
  while (i < list.size()) {
    if (aligned_head_units(e, frame, list[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < list.size() && aligned_head_units(e, frame, list[end]) > 0) ++end;
    // At most 32 rows of a run are sorted, which bounds the lookups and the quadratic cost of the
    // insertion sort.
    const std::size_t sorted_end = std::min(end, i + 32);
    std::vector<TkxSortRow> rows;
    bool has_path = false;
    for (std::size_t k = i; k < sorted_end; ++k) {
      // The path array may be shorter than the list; a row beyond its end gets an empty path.
      TkxSortRow row{list[k], k < paths.size() ? paths[k] : std::u16string(), aligned_head_units(e, frame, list[k])};
      has_path = has_path || !row.path.empty();
      const std::u16string t = trim(row.candidate.text);
      const std::u16string head_key = query_span_key(frame, 0, row.head);
      row.exact = !head_key.empty() && exact_lookup_has_text(e, head_key, t);
      row.weight = entry_weight(row.candidate);
      // Only rule rows with a dictionary weight of their own get the bonus for a strong choice.
      if (row.candidate.source == cs_rule && row.candidate.has_dict_weight)
        row.weight += e.strong_query_choice_bonus(query_span_key(frame, 0, e.count_text_units(t)), t);
      rows.push_back(std::move(row));
    }
    insertion_sort(rows, sorts_before);
    // Grown only if a row of this run has a path, since that path may move to an index beyond the
    // current end.
    if (has_path && paths.size() < sorted_end) paths.resize(sorted_end);
    for (std::size_t k = 0; k < rows.size(); ++k) {
      list[i + k] = std::move(rows[k].candidate);
      if (i + k < paths.size()) paths[i + k] = std::move(rows[k].path);
    }
    // Goes on after the whole run, not after the sorted part; otherwise rows past the 32nd would
    // be sorted as a run of their own.
    i = end;
  }
}

}  // namespace kx
