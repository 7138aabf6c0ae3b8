/*
 * Edits the ranked candidates and their segment paths together, so that a row's path follows it
 * through compaction, moves and insertions. The moves check their source index and end in
 * move_row; the guarded ones, and insert_display_candidate, first ask is_top_protected_against,
 * which turns a target of row 0 into row 1. That verdict compares the newcomer with the current
 * row 0 by learned choices, exact entries, particle tails and rank weight, so it must be taken
 * before the list changes. Insertions pad a short path list first, while moves and compaction
 * leave it short.
 */
#include "engine/ranking/kx_ranking_list_edits.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_fixed_top_policy.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_pair_evidence.h"

namespace kx {
namespace {

// Row s moves to row t; the rows between shift one place toward s.
void move_row(const TkxRankingServices& e, std::size_t s, std::size_t t) {
  // Both indexes must lie inside the list; the callers check or clamp them first.
  TkxCandidateList& list = e.ranked_list();
  TkxStringArray& paths = e.ranked_paths();
  if (s == t) return;
  // The row and its path are copied out before the shift, because the first step of the loop
  // overwrites slot s.
  const TkxCandidate row = list[s];
  const std::u16string path = s < paths.size() ? paths[s] : std::u16string();
  // A path is written only where the path list has a slot, so one carried past its end is dropped;
  // a row coming from past the end brings an empty path, which clears the one left in the slot.
  auto copy = [&](std::size_t from, std::size_t to) {
    list[to] = list[from];
    if (to < paths.size()) paths[to] = from < paths.size() ? paths[from] : std::u16string();
  };
  if (t < s)
    for (std::size_t i = s; i > t; --i) copy(i - 1, i);
  else
    for (std::size_t i = s; i < t; ++i) copy(i + 1, i);
  list[t] = row;
  if (t < paths.size()) paths[t] = path;
}

// Needs at least one row: with a count of 0 the upper bound would be -1, below the lower bound,
// which std::clamp does not allow. Callers ensure this by first finding the source row inside the
// list.
std::size_t clamp_row(std::int32_t index, std::size_t count) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(count) - 1));
}

std::int32_t full_length(const TkxRankingServices& e, const std::u16string& text) {
  return e.count_text_units(trim(text));
}

}  // namespace

// keep needs an entry for each row. kept never runs ahead of i, so a row moves toward the front
// and overwrites nothing still to be read.
void compact_display_candidates(const TkxRankingServices& e, const std::vector<bool>& keep) {
  TkxCandidateList& list = e.ranked_list();
  TkxStringArray& paths = e.ranked_paths();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!keep[i]) continue;
    if (kept != i) {
      list[kept] = std::move(list[i]);
      if (kept < paths.size()) paths[kept] = i < paths.size() ? std::move(paths[i]) : std::u16string();
    }
    ++kept;
  }
  list.resize(kept);
  if (paths.size() > kept) paths.resize(kept);
}

void compact_display_candidates_noted(const TkxRankingServices& e, const std::vector<bool>& keep,
                                      std::u16string_view name) {
  // Counts the false entries of keep, so the number noted equals the rows removed when keep is
  // exactly as long as the list.
  const auto dropped = static_cast<std::int64_t>(std::count(keep.begin(), keep.end(), false));
  if (dropped == 0) return;
  compact_display_candidates(e, keep);
  if (e.mode.debug_mode) e.note_full_path_debug(u" " + std::u16string(name) + u"=[n=" + int_to_text(dropped) + u"]");
}

void drop_display_candidates_if(const TkxRankingServices& e, const std::function<bool(const TkxCandidate&)>& drop) {
  const TkxCandidateList& list = e.list;
  std::vector<bool> keep(list.size());
  // The predicate sees every row before any is moved, so it may compare rows with the list as it
  // stood.
  for (std::size_t i = 0; i < list.size(); ++i) keep[i] = !drop(list[i]);
  compact_display_candidates(e, keep);
}

void move_display_candidate(const TkxRankingServices& e, std::int32_t from, std::int32_t to) {
  const std::size_t n = e.list.size();
  if (from < 0 || static_cast<std::size_t>(from) >= n) return;
  move_row(e, static_cast<std::size_t>(from), clamp_row(to, n));
}

void move_display_candidate_guarded(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t from,
                                    std::int32_t to) {
  const std::size_t n = e.list.size();
  if (from < 0 || static_cast<std::size_t>(from) >= n) return;
  // Protection matters just for row 0. With the top protected, a move from 1 to 0 becomes 1 to 1
  // and returns below, before the visible page is marked stale.
  std::size_t target = clamp_row(to, n);
  if (target == 0 && is_top_protected_against(e, frame, e.list[static_cast<std::size_t>(from)]))
    target = std::min<std::size_t>(1, n - 1);
  if (target == static_cast<std::size_t>(from)) return;
  move_row(e, static_cast<std::size_t>(from), target);
  e.mark_visible_stale();
}

// Promoting row 0 changes nothing: a row with the top's own text is not held back, so the target
// stays 0 and move_row returns at once.
void promote_display_candidate(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t index) {
  const std::size_t n = e.list.size();
  if (index < 0 || static_cast<std::size_t>(index) >= n) return;
  std::size_t target = 0;
  if (is_top_protected_against(e, frame, e.list[static_cast<std::size_t>(index)]))
    target = std::min<std::size_t>(1, n - 1);
  move_row(e, static_cast<std::size_t>(index), target);
}

void insert_display_candidate(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate,
                              const std::u16string& segment_path, std::int32_t index) {
  // A refused candidate leaves both lists untouched and nothing is returned, so a caller that
  // needs to know must compare the row counts. A u/v variant head skips both weakness tests.
  if (u_v_variant_head_units(e, frame, candidate) == 0 &&
      (is_weak_two_plus_two_composition(e, frame, candidate) || is_weak_short_head_partial(e, frame, candidate)))
    return;
  TkxCandidateList& list = e.ranked_list();
  TkxStringArray& paths = e.ranked_paths();
  const std::size_t n = list.size();
  // The upper bound is n, not n - 1 as for moves, because an insertion may append.
  std::size_t at = static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(n)));
  if (at == 0 && is_top_protected_against(e, frame, candidate)) at = std::min<std::size_t>(n, 1);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), candidate);
  // Padding to the old row count makes the offset valid in the path list too. With three rows and
  // one path, an insertion at 2 first gives the path list two empty entries.
  if (paths.size() < n) paths.resize(n);
  paths.insert(paths.begin() + static_cast<std::ptrdiff_t>(at), segment_path);
}

void insert_display_candidate_at_top(const TkxRankingServices& e, const TkxCandidate& candidate) {
  insert_display_candidate_at(e, candidate, std::u16string(), 0);
}

void insert_display_candidate_at(const TkxRankingServices& e, const TkxCandidate& candidate,
                                 const std::u16string& segment_path, std::int32_t index) {
  TkxCandidateList& list = e.ranked_list();
  TkxStringArray& paths = e.ranked_paths();
  const std::size_t n = list.size();
  const auto at = static_cast<std::ptrdiff_t>(std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(n)));
  if (paths.size() < n) paths.resize(n);
  list.insert(list.begin() + at, candidate);
  paths.insert(paths.begin() + at, segment_path);
}

// Only the row's side is trimmed, so text and comment must be passed without outer blanks or
// nothing will match.
std::int32_t find_display_candidate(const TkxRankingServices& e, const std::u16string& text,
                                    const std::u16string& comment) {
  const TkxCandidateList& list = e.list;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (same_text_ascii_ci(trim_view(list[i].text), text) && same_text_ascii_ci(trim_view(list[i].comment), comment))
      return static_cast<std::int32_t>(i);
  return -1;
}

// Applies from three syllables up, when the parse has one entry for each syllable and the
// candidate is complete with as many units. For haoleba, 好了吧 gives 1 and 好了把 gives -1.
std::int32_t particle_tail_agreement(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate) {
  const std::int32_t n = frame.syllable_count;
  if (n < 3 || static_cast<std::int32_t>(frame.query_parse.size()) != n || !trim_view(candidate.comment).empty() ||
      full_length(e, candidate.text) != n)
    return 0;
  // Just two of the expected characters, those for ma and zhe, depend on the script.
  const bool trad = e.mode.traditional_script();
  const std::u16string last = normalize_lookup_key(frame.query_parse.back().text);
  std::u16string expected;
  if (last == u"yi")
    expected = u"一";
  else if (last == u"ba")
    expected = u"吧";
  else if (last == u"ma")
    expected = trad ? u"嗎" : u"吗";
  else if (last == u"le")
    expected = u"了";
  else if (last == u"zhe")
    expected = trad ? u"著" : u"着";
  else if (last == u"de")
    expected = u"的";
  else if (last == u"he")
    expected = u"和";
  else if (last == u"wo")
    expected = u"我";
  else
    return 0;
  const TkxStringArray units = e.split_text_units(trim(candidate.text));
  if (static_cast<std::int32_t>(units.size()) != n) return 0;
  return trim(units.back()) == expected ? 1 : -1;
}

// The checks run from strongest to weakest evidence and the first that decides wins, so their
// order is part of the rule. True means the newcomer has to stay below row 0.
bool is_top_protected_against(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate) {
  const TkxCandidateList& list = e.list;
  const std::int32_t n = frame.syllable_count;
  if (list.empty() || n < 2) return false;
  const TkxCandidate& top = list.front();
  const std::u16string top_text = trim(top.text);
  const std::u16string text = trim(candidate.text);
  if (!trim_view(top.comment).empty() || top_text.empty() || full_length(e, top_text) != n) return false;
  // Without this the top would be protected against itself and could not be promoted in place.
  if (same_text_ascii_ci(text, top_text)) return false;
  // A user word, or a text the user chose last, passes whatever its weight.
  if (candidate.source == cs_user || e.is_latest_query_choice(text) || e.context_query_latest_choice_bonus(text) > 0)
    return false;
  const TkxStringArray& paths = e.segment_paths.working_paths();
  const std::u16string top_path = !paths.empty() ? paths.front() : e.get_candidate_segment_path(top, 0);
  const std::u16string& key = frame.query_key;
  if (full_length(e, text) == n) {
    // A learned choice for this query is compared before the dictionary weights, so a lighter word
    // the user has picked can still take row 0.
    if (e.provider && !key.empty() &&
        e.provider->get_query_choice_bonus(key, text) > e.provider->get_query_choice_bonus(key, top_text))
      return false;
    // When both are exact entries their weights settle it, and a tie does not protect: 900 against
    // 400 holds the top, 900 against 900 lets the newcomer in. If either weight is not found, the
    // later checks decide.
    if (!key.empty() && exact_lookup_has_text(e, key, top_text) && exact_lookup_has_text(e, key, text)) {
      std::int32_t top_weight = 0, weight = 0;
      if (best_exact_weight_for_text(e, key, top_text, n, top_weight) &&
          best_exact_weight_for_text(e, key, text, n, weight))
        return top_weight > weight;
    }
    // The newcomer gets through if it ends in the expected particle and the top ends in another
    // character; a 0 on either side settles nothing.
    if (particle_tail_agreement(e, frame, candidate) == 1 && particle_tail_agreement(e, frame, top) == -1) return false;
    if (!key.empty() && is_exact_backed_full_candidate(e, frame, key, candidate) &&
        !is_exact_backed_full_candidate(e, frame, key, top))
      return false;
    // The top stays by default; it yields here just when the newcomer is an exact entry and the
    // top is not.
    return !(!key.empty() && exact_lookup_has_text(e, key, text) && !exact_lookup_has_text(e, key, top_text));
  }
  // A newcomer of another length is held back only by a top of several segments that is at least
  // 2400 heavier. The sum is taken in 64 bits so that it cannot overflow.
  return count_path_segments(top_path) > 1 && static_cast<std::int64_t>(candidate_rank_weight(e, top)) >=
                                                  static_cast<std::int64_t>(candidate_rank_weight(e, candidate)) + 2400;
}

std::u16string fixed_top_text_of_query(const TkxRankingServices& e, const TkxPageFrame& frame) {
  if (frame.single_char_lm_ordered) return {};
  return fixed_top_text(frame.query_key, frame.syllable_count, e.mode.dictionary_variant);
}

std::u16string display_candidate_segment_path(const TkxRankingServices& e, TkxPageFrame& frame,
                                              const TkxCandidate& candidate, std::int32_t index) {
  // A negative index, or one past the path list, skips the stored path, so a candidate that is not
  // in the list can be asked about too.
  const TkxStringArray& paths = e.segment_paths.working_paths();
  if (index >= 0 && static_cast<std::size_t>(index) < paths.size() && !paths[static_cast<std::size_t>(index)].empty())
    return paths[static_cast<std::size_t>(index)];
  std::u16string path = e.get_candidate_segment_path(candidate, index);
  if (!path.empty() || frame.query_key.empty()) return path;
  // The inference has to be given these two outputs, but only its path is used here.
  std::int32_t score = 0, segments = 0;
  return e.infer_segment_path_for_query_text_with_score(frame.query_key, trim(candidate.text), score, segments, false);
}

}  // namespace kx
