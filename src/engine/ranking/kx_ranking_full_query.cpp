/*
 * Brings the exact dictionary entries of the whole query to the front of the list. One pass ranks
 * the provider's entries and inserts or moves the best to row 0 or 1; another sorts the exact rows
 * already shown among their own positions; a third pins a fixed text on top. The first two share
 * full_query_choice_bonus, which puts learned choices far above ordinary weights, and both
 * saturate their ranks to 32 bits.
 */
#include "engine/ranking/kx_ranking_full_query.h"

#include <algorithm>

#include "common/kx_insertion_sort.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "common/kx_int_math.h"
#include "engine/core/kx_engine_lookup_key.h"

namespace kx {
namespace {

void full_path_note(const TkxRankingServices& e, const std::u16string& note) {
  if (e.mode.debug_mode) e.note_full_path_debug(note);
}

// An empty comment means no input is left over, and one text unit per syllable means the text
// spans the query.
bool is_whole_query_entry(const TkxRankingServices& e, const TkxPageFrame& frame, const TkxCandidate& c) {
  const std::u16string t = trim(c.text);
  return trim_view(c.comment).empty() && !t.empty() && e.count_text_units(t) == frame.syllable_count;
}

// Tells whether the current top has a stronger claim from the user than the best exact entry,
// which then goes to row 1. Evidence is tried in order: latest or context choice, a higher query
// choice bonus, then a confirmed user entry. A top with the same text as the entry has no rival
// claim and gives false.
bool top_outranks_full_query_best(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& best) {
  const TkxCandidateList& list = e.list;
  if (list.empty() || best.empty()) return false;
  const TkxCandidate& top = list.front();
  const std::u16string top_text = trim(top.text);
  if (top_text.empty() || same_text_ascii_ci(top_text, best) || !is_whole_query_entry(e, frame, top)) return false;
  if (e.is_latest_query_choice(top_text) || is_latest_query_choice_text(e, frame.query_key, top_text) ||
      e.context_query_latest_choice_bonus(top_text) > 0)
    return true;
  TkxDictionaryProvider* provider = e.provider;
  if (!provider) return false;
  // Strictly greater, so equal bonuses, including none on both sides, do not hold the entry back.
  if (provider->get_query_choice_bonus(frame.query_key, top_text) >
      provider->get_query_choice_bonus(frame.query_key, best))
    return true;
  return top.source == cs_user && provider->is_user_entry(frame.query_key, top_text);
}

// The rank of a row that is a full-length exact text of the query.
bool exact_display_rank(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& row, std::int32_t& rank) {
  const std::u16string t = trim(row.text);
  if (frame.query_key.empty() || t.empty() || !trim_view(row.comment).empty() || frame.syllable_count < 2 ||
      e.count_text_units(t) != frame.syllable_count)
    return false;
  std::int32_t w = 0;
  // The weight comes from the exact entries of the key, not from the row. A row carrying weight 1
  // still ranks by its dictionary weight of 500.
  if (!best_exact_weight_for_text(e, frame.query_key, t, frame.syllable_count, w)) return false;
  rank = saturate_int32(static_cast<std::int64_t>(w) + full_query_choice_bonus(e, frame, t));
  return true;
}

// Keeps a row's candidate and segment path together while sorting, so that they land in the same
// position again.
struct TkxExactDisplayItem {
  TkxCandidate candidate;
  std::u16string path;
  std::int32_t rank = 0;
};

}  // namespace

std::int64_t full_query_choice_bonus(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text) {
  // The three bonuses add up and do not replace one another. A query choice bonus of 3,000,000
  // alone gives 3,050,000,000, which no longer fits in 32 bits; hence the 64-bit sum and the LL
  // factors.
  std::int64_t bonus = 0;
  if (e.is_latest_query_choice(text)) bonus += 200000000;
  if (const std::int32_t c = e.context_query_latest_choice_bonus(text); c > 0) bonus += 1000LL * c + 100000000;
  if (e.provider)
    if (const std::int32_t d = e.provider->get_query_choice_bonus(frame.query_key, text); d > 0)
      bonus += 1000LL * d + 50000000;
  return bonus;
}

bool full_query_exact_rank(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& entry,
                           std::int32_t& rank) {
  const std::u16string t = trim(entry.text);
  if (frame.query_key.empty() || t.empty() || !trim_view(entry.comment).empty() || frame.syllable_count < 2 ||
      e.count_text_units(t) != frame.syllable_count)
    return false;
  TkxDictionaryProvider* provider = e.provider;
  const std::int32_t b = e.context_query_latest_choice_bonus(t);
  const std::int32_t d = provider ? provider->get_query_choice_bonus(frame.query_key, t) : 0;
  const bool u = provider && provider->is_user_entry(frame.query_key, t);
  // A user-source entry needs some evidence for this query: a confirmed entry, the latest choice,
  // or a positive bonus. Otherwise its stored weight, however high, would let it win.
  if (entry.source == cs_user && !u && !e.is_latest_query_choice(t) && b <= 0 && d <= 0) return false;
  // Clamped, not wrapped: 700 plus 3,050,000,000 becomes the largest 32-bit value instead of
  // turning negative.
  rank = saturate_int32(static_cast<std::int64_t>(entry.stored_weight()) + full_query_choice_bonus(e, frame, t));
  return true;
}

void insert_full_query_exact_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  // An apostrophe in any of the three strings marks typed syllable borders, and the pass then
  // stays out. The debug note reads lookup-miss although no lookup was made.
  if (!e.provider || frame.query_key.empty() || n < 2 || has_apostrophe(frame.query_key) ||
      has_apostrophe(e.composition.m_composition_text) || has_apostrophe(e.last_lookup.m_last_lookup_normalized_from)) {
    full_path_note(e, u" fqens=[lookup-miss]");
    return;
  }
  TkxCandidateList entries;
  if (!e.provider->lookup_exact_full_pinyin(frame.query_key, entries)) {
    full_path_note(e, u" fqens=[lookup-miss]");
    return;
  }
  bool found = false;
  std::int32_t best_rank = 0;
  std::size_t best = 0;
  // Only the first 16 entries are ranked; later ones cannot win whatever their weight.
  for (std::size_t i = 0; i < std::min<std::size_t>(entries.size(), 16); ++i) {
    std::int32_t rank = 0;
    if (!full_query_exact_rank(e, frame, entries[i], rank)) continue;
    // The found flag lets a first entry of rank 0 or below be accepted. On equal ranks the earlier
    // entry stays.
    if (!found || rank > best_rank) {
      best_rank = rank;
      best = i;
    }
    found = true;
  }
  if (!found) {
    full_path_note(e, u" fqens=[no-best n=" + int_to_text(static_cast<std::int64_t>(entries.size())) + u"]");
    return;
  }
  const std::u16string text = trim(entries[best].text);
  const TkxCandidateList& list = e.list;
  // A weak three-syllable entry does not displace a whole-query top: rank 499 goes to row 1, rank
  // 500 to row 0. The bonuses are part of the rank, so a learned entry passes this limit easily.
  const bool below = (n == 3 && best_rank < 500 && !list.empty() && is_whole_query_entry(e, frame, list.front())) ||
                     top_outranks_full_query_best(e, frame, text);
  const std::int32_t target = below ? static_cast<std::int32_t>(std::min<std::size_t>(list.size(), 1)) : 0;
  // The empty comment asks for a complete row. A partial row with the same text does not count,
  // and the entry is then inserted beside it.
  const std::int32_t row = find_display_candidate(e, text, u"");
  if (row < 0) {
    insert_display_candidate(e, frame, entries[best], text, target);
    full_path_note(e,
                   u" fqens=[insert " + int_to_text(target) + u" " + text + u" rank=" + int_to_text(best_rank) + u"]");
    return;
  }
  if (row != target) move_display_candidate_guarded(e, frame, row, target);
  full_path_note(e, u" fqens=[move " + int_to_text(row) + u"->" + int_to_text(target) + u" " + text + u"]");
}

void normalize_display_full_query_exact_candidate_order(const TkxRankingServices& e, TkxPageFrame& frame) {
  TkxCandidateList& list = e.ranked_list();
  TkxStringArray& paths = e.ranked_paths();
  if (list.size() < 2 || frame.query_key.empty() || frame.syllable_count < 2) return;
  std::vector<TkxExactDisplayItem> items;
  // Positions held by exact rows, in ascending order. The sorted items go back into these same
  // positions, so the rows between them do not move.
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < std::min<std::size_t>(list.size(), 24); ++i) {
    std::int32_t rank = 0;
    if (!exact_display_rank(e, frame, list[i], rank)) continue;
    // The path list may be shorter than the candidate list; a row beyond its end is given an empty
    // path.
    items.push_back({list[i], i < paths.size() ? paths[i] : std::u16string(), rank});
    rows.push_back(i);
  }
  if (items.size() < 2) return;
  // An item moves only past items of a strictly lower rank.
  insertion_sort(items, [](const TkxExactDisplayItem& a, const TkxExactDisplayItem& b) { return a.rank > b.rank; });
  // With exact rows at 2 and 5 ranked 300 and 500, the sorted items are 500 and 300, so the second
  // row moves to position 2 and the first to 5.
  for (std::size_t k = 0; k < items.size(); ++k) {
    list[rows[k]] = std::move(items[k].candidate);
    if (rows[k] < paths.size()) paths[rows[k]] = std::move(items[k].path);
  }
}

void pin_fixed_top_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  // An empty text means nothing is to be pinned for this query, and the list stays as it is.
  const std::u16string t = fixed_top_text_of_query(e, frame);
  if (t.empty()) return;
  const std::int32_t row = find_display_candidate(e, t, u"");
  if (row >= 0) {
    if (row != 0) move_display_candidate(e, row, 0);
    return;
  }
  // No complete row shows the text, so it is taken from the exact entries of the key. If it is not
  // there either, the list is unchanged.
  TkxCandidateList entries;
  lookup_exact_display_cached(e, frame.query_key, entries);
  for (const TkxCandidate& entry : entries) {
    if (!trim_view(entry.comment).empty() || !same_text_ascii_ci(trim_view(entry.text), t)) continue;
    TkxCandidate pinned = entry;
    const TkxCandidateList& list = e.list;
    // Lifts the score at least 512 above the old top, so the score agrees with the position. An
    // entry of 100 over a top of 9 gets 521; an entry that is already higher keeps its score.
    if (!list.empty())
      pinned.score =
          saturate_int32(std::max<std::int64_t>(pinned.score, static_cast<std::int64_t>(list.front().score) + 512));
    pinned.has_dict_weight = true;
    // The dictionary weight is raised to the new score as well, so the two do not disagree on how
    // strong the row is.
    pinned.dict_weight = std::max(pinned.dict_weight, pinned.score);
    insert_display_candidate_at_top(e, pinned);
    return;
  }
}

}  // namespace kx
