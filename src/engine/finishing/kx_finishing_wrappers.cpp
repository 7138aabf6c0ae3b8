/*
 * Tools for the last stage of a candidate lookup: they time the segment builder and the full sort,
 * trim a list by kind of entry, answer yes/no questions about a list and lift chosen entries
 * toward the top. The build context carries the key, its syllable count, the time counters and the
 * services they ask. The predicates take the list as const and leave it alone; only the builder,
 * the sorts, the caps, the fuzzy window fill and the window promotion change one. Checks on the
 * front entry mean something only once the caller has put the list in order.
 */
#include "engine/finishing/kx_finishing_wrappers.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_candidate_predicates.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/sorting/kx_sorting_candidate_sort.h"
#include "engine/sorting/kx_sorting_segment_candidates.h"
#include "engine/spans/kx_spans_dp.h"
#include "engine/spans/kx_spans_path_plausibility.h"
#include "engine/spans/kx_spans_windows.h"
#include "engine/kit/kx_kit_page_services.h"

namespace kx {
namespace {

// Counts text units after trimming, not UTF-16 code units, so the result can be compared directly
// with ctx.syllable_count.
std::int32_t length_of(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  return key_reading(ctx).count_text_units(trim(c.text));
}

// dict_weight when present, else score.

// A plausible path of more than one segment recorded for the candidate.
bool has_plausible_multi_segment_path(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  const std::u16string path = ranking_services(ctx).get_candidate_segment_path(c, -1);
  // A blank path fails first, so a candidate with nothing recorded never counts. A path that holds
  // the whole text as one segment fails the second test.
  return !trim_view(path).empty() && count_path_segments(path) > 1 && is_plausible_segment_path(path);
}

// A comment of at most one syllable (after normalization).
bool comment_within_one_syllable(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  return key_reading(ctx).count_key_syllables(normalize_lookup_key(trim_view(c.comment)), false) <= 1;
}

// Long enough to stand for the key: complete at least max(n - 1, 2)
// characters, partial with a comment of one syllable at most and at least
// max(n - 2, 2) characters.
bool covers_enough(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  // For a key of 4 syllables a complete text needs 3 characters and a partial needs 2. For 2
  // syllables both bounds stop at the floor of 2, which keeps one-character texts out.
  const std::int32_t n = ctx.syllable_count;
  const std::int32_t length = length_of(ctx, c);
  if (c.is_complete()) return length >= std::max(n - 1, 2);
  return comment_within_one_syllable(ctx, c) && length >= std::max(n - 2, 2);
}

bool is_fuzzy_exact(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  // An entry with cost 0 fails even at full length, so the window fill below treats it as one that
  // may be swapped out.
  return c.fuzzy_cost > 0 && c.is_complete() && length_of(ctx, c) == ctx.syllable_count;
}

// Keeps, in order, at most the cap of each kind: user entries, other complete
// entries, other multi-character entries, the rest.
void cap_per_kind(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t users, std::int32_t completes,
                  std::int32_t multi_partials, std::int32_t single_partials) {
  if (list.empty()) return;
  // kept and caps share one index: 0 user, 1 complete, 2 multi-character partial, 3 the rest.
  std::int32_t kept[4] = {0, 0, 0, 0};
  const std::int32_t caps[4] = {users, completes, multi_partials, single_partials};
  TkxCandidateList out;
  out.reserve(list.size());
  for (TkxCandidate& c : list) {
    // The order of these tests matters. A user entry with a comment is still kind 0, and an empty
    // text with a comment stays at kind 3. The comment is not trimmed, so a comment of one blank
    // makes the entry a partial here.
    std::size_t kind = 3;
    if (c.source == cs_user)
      kind = 0;
    else if (c.comment.empty())
      kind = 1;
    else if (length_of(ctx, c) > 1)
      kind = 2;
    if (kept[kind] < caps[kind]) {
      ++kept[kind];
      // Moving the entry out is fine because the whole list is replaced after the loop. Entries
      // over their cap vanish with the old list.
      out.push_back(std::move(c));
    }
  }
  list = std::move(out);
}

bool fuzzy_on(const TkxCandidateBuildContext& ctx) {
  const TkxEngineConfig& config = ctx.mode();
  // Also false when fuzzy pinyin is enabled but no rule is set, so callers need no check of the
  // rule set.
  return config.fuzzy_pinyin_active();
}

}  // namespace

// The top is a blank-complete exact-length text and a user word or locked.
bool is_user_or_locked_exact_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  if (list.empty()) return false;
  const TkxCandidate& top = list.front();
  const std::u16string t = trim(top.text);
  if (!trim_view(top.comment).empty() || t.empty() || key_reading(ctx).count_text_units(t) != ctx.syllable_count)
    return false;
  // The lock check takes the whole list and runs only when the top is not a user word.
  return top.source == cs_user || is_locked_complete_candidate(ctx, list);
}

bool build_segment_candidates_timed(TkxCandidateBuildContext& ctx, TkxCandidateList& out, bool wide_prefixes,
                                    bool zero_initial_split) {
  // The builder empties out itself; its full path search time comes back
  // apart, so path_ms holds the search and segment_ms the whole build.
  const std::uint64_t begin = lookup_tick();
  std::uint64_t full_path_ms = 0;
  const bool found = build_segment_candidates(ctx, out, wide_prefixes, full_path_ms, zero_initial_split);
  // Both counters are added to, so repeated builds in one lookup accumulate. The search time is
  // inside segment_ms as well, so the two must not be summed.
  ctx.segment_ms += lookup_tick() - begin;
  ctx.path_ms += full_path_ms;
  return found;
}

void sort_candidates_timed(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::uint64_t begin = lookup_tick();
  sort_candidates(ctx, list);
  // Read before the note is composed, so the string work stays out of sort_ms.
  const std::uint64_t elapsed = lookup_tick() - begin;
  ctx.sort_ms += elapsed;
  append_full_path_note(ctx, u" sort=[n=" + int_to_text(static_cast<std::int64_t>(list.size())) + u" ms=" +
                                 int_to_text(static_cast<std::int64_t>(elapsed)) + u"]");
}

void cap_candidates_per_kind(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  cap_per_kind(ctx, list, 6, 8, 12, 6);
}

void cap_candidates_per_kind_after_light_sort(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.empty()) return;
  sort_candidates_lightweight(ctx, list);
  // These caps are tighter than those of cap_candidates_per_kind: 6 completes instead of 8, 8
  // multi-character partials instead of 12 and 3 of the rest instead of 6. Since the sort ran
  // first, the survivors are the foremost of each kind in sorted order, not in order of arrival.
  cap_per_kind(ctx, list, 6, 6, 8, 3);
}

std::int32_t window_support_score(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxSegmentPathMemory path_memory = segment_path_memory(ctx);
  const std::u16string text = trim(candidate.text);
  // kx_no_score marks an entry that cannot compete. It is the lowest 32-bit value, so a caller has
  // to test for it before using the result as a score.
  if (!candidate.is_complete() || text.empty() || reading.count_text_units(text) != ctx.syllable_count ||
      path_memory.is_char_composed(ctx.lookup_key, candidate))
    return kx_no_score;
  std::int32_t s = rank_evidence(ctx).rank_score(candidate);
  std::int32_t path_score = 0, segments = 0;
  // With path score 100 and 2 segments this adds 1200 + (4096 - 768) = 4528. The bonus is used up
  // at 11 segments, and the max keeps longer paths from turning it into a penalty. A text without
  // a path loses 4096 instead.
  if (!path_memory.infer_path(ctx.lookup_key, text, path_score, segments, false).empty())
    s += 12 * path_score + std::max(0, 4096 - 384 * segments);
  else
    s -= 4096;
  std::int32_t m = 0, x = 0, sm = 0, sx = 0;
  count_window_agreement(ctx, text, m, x, sm, sx);
  // The sm and sx counts weigh eight times as much as m and x, and a minus term costs twice what
  // its plus term earns. With m = 2, x = 1, sm = 1 and sx = 0 the change is 2048 + 8192 - 2048 =
  // 8192.
  return s + 1024 * m + 8192 * sm - 2048 * x - 16384 * sx;
}

void promote_window_supported_top(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.empty() || ctx.syllable_count < 4) return;
  const std::int32_t top = window_support_score(ctx, list.front());
  std::int32_t best = top;
  std::size_t best_index = 0;
  // size() - 1 cannot wrap because an empty list has already returned. The limit of 7 keeps the
  // work to eight scorings at most, each of which may infer a path.
  const std::size_t last = std::min<std::size_t>(list.size() - 1, 7);
  for (std::size_t i = 1; i <= last; ++i) {
    // With a top of 5000, 6024 does not win but 6025 does. The margin applies anew after each win:
    // for 5000, 6100, 7000 the entry with 6100 is promoted, since 7000 does not exceed 7124. The
    // result is therefore not always the highest score.
    const std::int32_t s = window_support_score(ctx, list[i]);
    // The lowest Integer never wins; best + 1024 is kept in 64 bits so that
    // a missing best does not wrap.
    if (s != kx_no_score && static_cast<std::int64_t>(s) > static_cast<std::int64_t>(best) + 1024) {
      best = s;
      best_index = i;
    }
  }
  // The index leaves 0 only when another entry won, so this also covers a list in which no entry
  // has a score.
  if (best_index == 0) return;
  // Lifts only the winner and shifts the entries it passes down by one, in order: A B C D with
  // index 2 becomes C A B D. A swap would drop the old top into the winner's place.
  std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(best_index),
              list.begin() + static_cast<std::ptrdiff_t>(best_index) + 1);
  if (ctx.mode().debug_mode) {
    // The counts were local to window_support_score, so they are worked out again, and only for
    // the debug note.
    std::int32_t m = 0, x = 0, sm = 0, sx = 0;
    const std::u16string text = trim(list.front().text);
    count_window_agreement(ctx, text, m, x, sm, sx);
    append_full_path_note(ctx, u" vpromote=[text=" + text + u" score=" + int_to_text(best) + u" top=" +
                                   int_to_text(top) + u" win=" + int_to_text(m) + u"/" + int_to_text(sm) + u"]");
  }
}

bool has_weighted_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t n) {
  // Without this an entry with an empty text would match n = 0.
  if (n <= 0) return false;
  return std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    return c.comment.empty() && length_of(ctx, c) == n && (c.has_dict_weight || c.source == cs_user);
  });
}

bool has_segmented_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t n) {
  if (n <= 0) return false;
  return std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    // The path lookup comes last, so it runs only for complete entries of the right length.
    return c.comment.empty() && length_of(ctx, c) == n && has_plausible_multi_segment_path(ctx, c);
  });
}

bool has_weighted_or_segmented_complete(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  // The weight check goes first, so no path is looked up when it already answers yes.
  return has_weighted_complete_candidate(ctx, list, ctx.syllable_count) ||
         has_segmented_complete_candidate(ctx, list, ctx.syllable_count);
}

bool fuzzy_list_has_complete_of_length(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t n) {
  if (!fuzzy_on(ctx) || n <= 0) return false;
  return std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    const std::int32_t m = length_of(ctx, c);
    return c.comment.empty() && (m == n || m == n + 1);
  });
}

bool fuzzy_list_has_fuzzy_complete(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t n) {
  if (!fuzzy_on(ctx) || n <= 0) return false;
  return std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    // The comment is trimmed here, so one made of blanks still counts as complete, unlike in
    // fuzzy_list_has_complete_of_length.
    return trim_view(c.comment).empty() && c.fuzzy_cost > 0 && length_of(ctx, c) == n;
  });
}

void ensure_fuzzy_complete_candidates_in_window(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                std::int32_t window, std::int32_t count) {
  if (!fuzzy_on(ctx) || window <= 0 || count <= 0 || list.empty()) return;
  // Both numbers are clamped: window 9 and count 3 on a list of 2 give w = 2 and target = 2, so
  // the loops stay inside the list.
  const std::size_t w = std::min<std::size_t>(static_cast<std::size_t>(window), list.size());
  const std::size_t target = std::min<std::size_t>(static_cast<std::size_t>(count), w);
  std::size_t have = 0;
  for (std::size_t i = 0; i < w; ++i)
    if (is_fuzzy_exact(ctx, list[i])) ++have;
  while (have < target) {
    // Each round searches again from the window's end. An entry brought in earlier is not found
    // twice, because its old place now holds the plain entry it displaced.
    std::size_t src = w;
    while (src < list.size() && !is_fuzzy_exact(ctx, list[src])) ++src;
    // Having too few fuzzy entries is no error; the swaps made so far stay.
    if (src >= list.size()) return;
    // Walks back over fuzzy entries at the window's end to the last other entry, so the front of
    // the window is disturbed last.
    std::size_t dst = w;
    while (dst > 0 && is_fuzzy_exact(ctx, list[dst - 1])) --dst;
    if (dst == 0) return;
    std::swap(list[dst - 1], list[src]);
    ++have;
  }
}

bool has_non_user_complete_near_length(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t n) {
  if (n <= 0) return false;
  return std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    const std::int32_t m = length_of(ctx, c);
    return c.comment.empty() && c.source != cs_user && (m == n || m == n + 1);
  });
}

bool has_weak_user_complete(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t n) {
  if (n <= 0) return false;
  return std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    // stored_weight() prefers the dictionary weight, so a user word of weight 100 and score 5000
    // still counts as weak.
    return c.comment.empty() && c.source == cs_user && length_of(ctx, c) == n && c.stored_weight() <= 1200;
  });
}

bool is_user_or_locked_complete_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  if (ctx.syllable_count < 4 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key)) return false;
  return is_user_or_locked_exact_top(ctx, list);
}

bool has_multi_segment_path_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  return std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    return has_plausible_multi_segment_path(ctx, c) && covers_enough(ctx, c);
  });
}

bool has_structured_partial_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  if (has_multi_segment_path_candidate(ctx, list)) return true;
  return std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    // Skips the path score lookup for entries that covers_enough would refuse anyway, as its
    // bounds never fall below 2.
    if (length_of(ctx, c) < 2) return false;
    // Any one of the three is enough; kx_no_score means that no path score was found.
    const bool backed =
        c.has_dict_weight || c.source == cs_user || candidate_path_score(ctx.segment_paths(), c) != kx_no_score;
    return backed && covers_enough(ctx, c);
  });
}

bool is_duplicated_stable_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  if (list.size() < 2) return false;
  const TkxCandidate& top = list.front();
  const std::u16string text = trim(top.text);
  if (!top.is_complete() || text.empty() || length_of(ctx, top) != ctx.syllable_count) return false;
  if (ranking_services(ctx).is_char_composed_candidate(ctx.lookup_key, top) || !is_user_or_locked_exact_top(ctx, list))
    return false;
  std::int32_t same = 0;
  // The count starts at the top, which matches itself, so one more copy among the next three
  // entries is enough. Copies may differ in ASCII case.
  for (std::size_t i = 0; i < std::min<std::size_t>(list.size(), 4); ++i)
    if (list[i].is_complete() && same_text_ascii_ci(trim_view(list[i].text), text)) ++same;
  return same >= 2;
}

bool is_trusted_user_or_locked_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  return !list.empty() && is_trusted_complete_candidate(ctx, list.front()) && is_user_or_locked_exact_top(ctx, list);
}

bool has_one_syllable_tail_partial_in_pages(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  if (list.empty()) return false;
  const TkxKeyReading reading = key_reading(ctx);
  const TkxCandidate& top = list.front();
  const std::u16string top_text = trim(top.text);
  if (!trim_view(top.comment).empty() || top_text.empty()) return false;
  // This is the last index, not a count: with a page size of 9, indexes 1 to 18 are examined below
  // the top.
  const std::size_t last = std::min<std::size_t>(2 * max_candidate_page_size(), list.size() - 1);
  for (std::size_t i = 1; i <= last; ++i) {
    const TkxCandidate& c = list[i];
    const std::u16string tail = normalize_lookup_key(trim_view(c.comment));
    // As the rest of the key, ni passes, a bare n is no full syllable and huanni counts as two.
    if (tail.empty() || !reading.is_full_pinyin_key(tail) || reading.count_key_syllables(tail, false) != 1) continue;
    const std::u16string t = trim(c.text);
    // For 4 syllables the text needs at least 3 characters. The size test uses UTF-16 code units,
    // as the substr below does, and rules out texts longer than the top.
    if (t.empty() || reading.count_text_units(t) < ctx.syllable_count - 1 || t.size() > top_text.size()) continue;
    if (same_text_ascii_ci(t, std::u16string_view(top_text).substr(0, t.size()))) return true;
  }
  return false;
}

}  // namespace kx
