/*
 * Thins or reorders the display list by the shape of the query and by earlier choices. Each rule
 * checks its conditions first and leaves the list alone when they fail; moves and insertions go
 * through the list-edit helpers, which also take the frame. All three rules turn on is_complete(),
 * which separates rows for the whole query from partial ones.
 */
#include "engine/ranking/kx_ranking_query_rules.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_list_edits.h"

namespace kx {

// One vowel or v anywhere disqualifies the key.
bool is_long_initials_query(const TkxPageFrame& frame) {
  const std::u16string& key = frame.query_key;
  return key.size() >= 5 && std::all_of(key.begin(), key.end(), [](char16_t c) {
           return std::u16string_view(u"bpmfdtnlgkhjqxzcsryw").find(c) != std::u16string_view::npos;
         });
}

void keep_partials_for_long_initials_query(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (e.list.empty() || !is_long_initials_query(frame)) return;
  // There is no fallback: a list holding only complete rows ends up empty.
  drop_display_candidates_if(e, [](const TkxCandidate& c) { return c.is_complete(); });
}

void promote_full_length_prefix_entries(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  const TkxCandidateList& list = e.list;
  if (!e.provider || frame.query_key.empty() || n < 3 || n > 6 || list.empty() || list.front().is_complete()) return;
  TkxCandidateList entries;
  if (!e.provider->lookup_full_pinyin_prefix(frame.query_key, entries)) return;
  // Provider order decides, not score: the first complete entry with exactly n characters wins,
  // and only four are tried.
  for (std::size_t i = 0; i < std::min<std::size_t>(entries.size(), 4); ++i) {
    const TkxCandidate& entry = entries[i];
    const std::u16string t = trim(entry.text);
    if (!entry.is_complete() || e.count_text_units(t) != n) continue;
    // A text already listed is moved up with its own score; inserting it too would show it twice.
    if (const std::int32_t row = find_display_candidate(e, t, u""); row >= 0) {
      promote_display_candidate(e, frame, row);
      return;
    }
    TkxCandidate word = entry;
    word.comment.clear();
    word.source = cs_rule;
    // Added in 64 bits and then clamped, so a score near the 32-bit limit cannot wrap to a
    // negative one.
    word.score = saturate_int32(static_cast<std::int64_t>(entry.score) + 12000);
    insert_display_candidate(e, frame, word, t, 0);
    return;
  }
}

void promote_context_query_choice(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  if (list.empty()) return;
  // A remembered choice below the ninth row is not lifted.
  const std::int32_t rows = static_cast<std::int32_t>(std::min<std::size_t>(list.size(), 9));
  std::int32_t best = -1, best_bonus = 0;
  for (std::int32_t i = 0; i < rows; ++i) {
    const TkxCandidate& c = list[static_cast<std::size_t>(i)];
    if (!c.is_complete()) continue;
    const std::int32_t bonus = e.context_query_latest_choice_bonus(trim(c.text));
    // The strict comparison leaves the earlier row ahead on equal bonuses and ignores a bonus of
    // 0.
    if (bonus > best_bonus) {
      best_bonus = bonus;
      best = i;
    }
  }
  // Runs only when no row earned a bonus, and stops at the first match.
  for (std::int32_t i = 0; i < rows && best < 0; ++i) {
    const TkxCandidate& c = list[static_cast<std::size_t>(i)];
    if (c.is_complete() && e.is_latest_query_choice(trim(c.text))) best = i;
  }
  if (best >= 0) promote_display_candidate(e, frame, best);
}

}  // namespace kx
