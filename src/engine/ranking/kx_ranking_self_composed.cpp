/*
 * Filters the complete three-character rows of a three-syllable query and drops those that look
 * put together from smaller pieces. The entry point marks rows one by one, is_self_composed
 * decides on each, and the marked rows leave together at the end, so row indices stay valid while
 * rows are compared with each other. The decision first honours choices, then tests the segment
 * path, then lets dictionary entries and strong last pairs keep a row, and only after that weighs
 * its head and tail words against the dictionary and the other rows.
 */
#include "engine/ranking/kx_ranking_self_composed.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_composition_scores.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"

namespace kx {
namespace {

// The three characters of a trimmed text, each trimmed; empty otherwise.
TkxStringArray three_units(const TkxRankingServices& e, const std::u16string& text) {
  TkxStringArray u = e.split_text_units(trim(text));
  // Callers test only for an empty result before they read u[0] to u[2], so another length must
  // not get through.
  if (u.size() != 3) return {};
  for (std::u16string& s : u) s = trim(s);
  return u;
}

bool path_matches_text(const std::u16string& text, const std::u16string& path) {
  // A blank or one-segment path says nothing about the make-up, so it counts as matching. With
  // more segments the joined text must equal the row: 实验 + 是 does not spell 实验室.
  if (trim_view(path).empty() || count_path_segments(path) <= 1) return true;
  std::u16string joined;
  for (const std::u16string& s : display_path_segments(path)) {
    if (s.empty()) return false;
    joined += s;
  }
  return same_text_ascii_ci(joined, trim_view(text));
}

bool is_one_plus_two_path(const TkxRankingServices& e, const std::u16string& path) {
  const TkxStringArray s = display_path_segments(path);
  // The size of s is tested before s[0] and s[1] are read; the counts then accept a path such as 是
  // + 验室.
  return count_path_segments(path) == 2 && s.size() == 2 && e.count_text_units(s[0]) == 1 &&
         e.count_text_units(s[1]) == 2;
}

bool is_word_plus_grammar_char_path(const std::u16string& path) {
  const TkxStringArray s = display_path_segments(path);
  return count_path_segments(path) == 2 && s.size() == 2 && is_grammar_single_char(s[1]);
}

bool is_base_or_user_entry_text(TkxDictionaryProvider* provider, const TkxPageFrame& frame, const TkxCandidate& row,
                                const std::u16string& text) {
  if (!provider || frame.query_key.empty() || text.empty()) return false;
  // A base entry protects a row of any source, a user entry only a row that itself comes from the
  // user dictionary.
  return provider->is_base_entry(frame.query_key, text) ||
         (row.source == cs_user && provider->is_user_entry(frame.query_key, text));
}

bool has_strong_lead_char_pair(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text) {
  if (e.is_short_three_exact_pair_text(frame.query_key, text)) return true;
  const TkxStringArray u = three_units(e, text);
  if (u.empty() || !is_pronoun_or_zui_char(u[0])) return false;
  const std::u16string key = query_span_key(frame, 1, 2);
  const std::u16string pair = u[1] + u[2];
  std::int32_t w = 0;
  // The last two characters must be a word of the last two syllables with a weight of at least
  // 500. 我爱你 passes with 爱你 at 500 and would fail this test at 499.
  return !key.empty() && !pair.empty() && best_exact_weight_for_text(e, key, pair, 2, w) && w >= 500;
}

bool has_exact_tail_pair(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text) {
  const TkxStringArray u = three_units(e, text);
  if (u.empty()) return false;
  const std::u16string key = query_span_key(frame, 1, 2);
  const std::u16string pair = u[1] + u[2];
  // Any weight will do here. In 握爱你 the entry 爱你 is enough, which counts against the row because 握
  // is no lead character.
  return !key.empty() && !pair.empty() && exact_lookup_has_text(e, key, pair);
}

// The exact weight of the first two characters as a word of the first two
// syllables.
bool head_pair_exact_weight(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text,
                            std::int32_t& weight) {
  // Set before the early returns, because has_stronger_head_alternative ignores the result and
  // uses the weight as it stands.
  weight = 0;
  const TkxStringArray u = three_units(e, text);
  if (u.empty()) return false;
  const std::u16string key = query_span_key(frame, 0, 2);
  const std::u16string pair = u[0] + u[1];
  return !key.empty() && !pair.empty() && best_exact_weight_for_text(e, key, pair, 2, weight);
}

bool has_stronger_head_pair_entry(const TkxRankingServices& e, const std::u16string& key, const std::u16string& pair,
                                  std::int32_t w0) {
  TkxCandidateList entries;
  if (key.empty() || pair.empty() || !lookup_exact_display_cached(e, key, entries)) return false;
  // Only the first 16 entries are examined, so a stronger word further down has no effect.
  for (std::size_t i = 0; i < std::min<std::size_t>(entries.size(), 16); ++i) {
    const TkxCandidate& entry = entries[i];
    const std::u16string t = trim(entry.text);
    if (!entry.is_complete() || t.empty() || same_text_ascii_ci(t, pair)) continue;
    // The lead needed is 240: against a head of 1000, a word of 1240 counts and one of 1239 does
    // not. The sum is made in 64 bits so that a weight near the int32 limit cannot overflow.
    if (e.count_text_units(t) == 2 &&
        static_cast<std::int64_t>(entry_weight(entry)) >= static_cast<std::int64_t>(w0) + 240)
      return true;
  }
  return false;
}

bool has_stronger_head_alternative(const TkxRankingServices& e, TkxPageFrame& frame, std::size_t j,
                                   const std::u16string& t) {
  const TkxStringArray u = three_units(e, t);
  if (u.empty() || (u[0] + u[1]).empty() || u[2].empty()) return false;
  std::int32_t w0 = 0;
  head_pair_exact_weight(e, frame, t, w0);
  const std::u16string& key = frame.query_key;
  // The dictionary is asked only when the last character is a grammar character, as in 事严了, where
  // 实验 may be the better head. Other rows are compared with whatever the last character is.
  if (is_grammar_single_char(u[2]) && has_stronger_head_pair_entry(e, query_span_key(frame, 0, 2), u[0] + u[1], w0))
    return true;
  const TkxCandidateList& list = e.list;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i == j) continue;
    const TkxCandidate& row = list[i];
    const std::u16string rt = trim(row.text);
    if (rt.empty() || same_text_ascii_ci(rt, t) || !row.is_complete()) continue;
    // Rows with exact or choice evidence of their own, and user entries below, are not used as
    // rivals; only another composed row can push this one out here.
    if (is_exact_backed_full_candidate(e, frame, key, row) || is_exact_listed_full_candidate(e, frame, key, row) ||
        is_latest_query_choice_text(e, key, rt))
      continue;
    if (row.source == cs_user && e.provider && e.provider->is_user_entry(key, rt)) continue;
    const TkxStringArray ru = three_units(e, rt);
    std::int32_t w = 0;
    // The last characters must agree, so that the two rows differ only in their head word and the
    // two weights can be compared.
    if (!ru.empty() && same_text_ascii_ci(ru[2], u[2]) && head_pair_exact_weight(e, frame, rt, w) &&
        static_cast<std::int64_t>(w) >= static_cast<std::int64_t>(w0) + 240)
      return true;
  }
  return false;
}

// Whether an examined row goes.
bool is_self_composed(const TkxRankingServices& e, TkxPageFrame& frame, std::size_t j) {
  const TkxCandidate& row = e.list[j];
  const std::u16string t = trim(row.text);
  // Comes before the path test, so a row the user chose last stays even when its path does not
  // spell it. User rows stay as long as some text is confirmed.
  if (is_latest_query_choice_text(e, frame.query_key, t) ||
      (!e.confirmed.m_confirmed_text.empty() && row.source == cs_user))
    return false;
  const std::u16string path = display_candidate_segment_path(e, frame, row, static_cast<std::int32_t>(j));
  // Applies to dictionary entries too: a base entry whose path spells another text still goes.
  if (!path_matches_text(t, path)) return true;
  const bool entry = is_base_or_user_entry_text(e.provider, frame, row, t);
  const bool lead_pair = has_strong_lead_char_pair(e, frame, t);
  if (!entry && is_one_plus_two_path(e, path) && !lead_pair) return true;
  if (entry || lead_pair) return false;
  if (has_stronger_head_alternative(e, frame, j, t)) return true;
  // A grammar character at the end, as in 实验 + 了, is ordinary usage and does not condemn the row;
  // a plain one, as in 实验 + 室, does.
  if (is_word_plus_plain_char_path(e, path) && !is_word_plus_grammar_char_path(path)) return true;
  return has_exact_tail_pair(e, frame, t);
}

}  // namespace

void drop_self_composed_three_syllable_candidates(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  if (list.size() < 2 || frame.syllable_count != 3 || frame.query_key.empty()) return;
  const bool fuzzy = display_fuzzy_rules_active(e);
  // Rows are only marked in the loop. One marked early still counts as a rival for later rows, so
  // the outcome does not depend on removals along the way.
  std::vector<bool> keep(list.size(), true);
  for (std::size_t j = 0; j < list.size(); ++j) {
    const TkxCandidate& row = list[j];
    const std::u16string t = trim(row.text);
    if (t.empty() || !row.is_complete() || e.count_text_units(t) != 3) continue;
    // With fuzzy rules active, rows reached at a fuzzy cost stay if they come from the user
    // dictionary or carry a rule weight; their syllables differ from the typed key, which the pair
    // tests look up.
    if (fuzzy && row.fuzzy_cost > 0 && (row.source == cs_user || (row.source == cs_rule && row.has_dict_weight)))
      continue;
    if (is_self_composed(e, frame, j)) keep[j] = false;
  }
  compact_display_candidates_noted(e, keep, u"disp_selfdrop");
}

}  // namespace kx
