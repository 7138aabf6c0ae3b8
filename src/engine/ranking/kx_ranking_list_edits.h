#pragma once
// The edits of the display stages on m_candidates, each carrying the rows'
// segment paths with them so the two lists stay parallel (the path list may
// be shorter; a row from beyond it arrives with no path): removing rows,
// moving a row, inserting a row, and the rule that keeps a well-founded
// full-length top at row 0 against a weaker newcomer.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// Keeps the rows whose keep entry is true, in order, with their paths; both
// lists are cut to the kept count (the path list only when longer).
void compact_display_candidates(const TkxRankingServices& e, const std::vector<bool>& keep);
// The same for a pass that notes what it removed: when any row goes, debug
// mode adds " <name>=[n=<rows removed>]" to the full-path debug text; when
// every row is kept, nothing happens.
void compact_display_candidates_noted(const TkxRankingServices& e, const std::vector<bool>& keep,
                                      std::u16string_view name);
// Removes the rows the predicate names.
void drop_display_candidates_if(const TkxRankingServices& e, const std::function<bool(const TkxCandidate&)>& drop);

// Moves row from to `to` (clamped to the list); nothing for a source outside it.
void move_display_candidate(const TkxRankingServices& e, std::int32_t from, std::int32_t to);
// The same, except that a move to row 0 stops at row 1 under a protected top;
// a row that moved makes the visible page cache stale.
void move_display_candidate_guarded(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t from,
                                    std::int32_t to);
// Moves the row to row 0, or row 1 under a protected top.
void promote_display_candidate(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t index);
// Inserts at the clamped index (row 1 instead of 0 under a protected top),
// unless it is a weak four-syllable composition or head partial that matches
// no u/v variant head.
void insert_display_candidate(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate,
                              const std::u16string& segment_path, std::int32_t index);
// Inserts at row 0 with no path, without refusal or protection.
void insert_display_candidate_at_top(const TkxRankingServices& e, const TkxCandidate& candidate);
// Inserts at the index clamped to the list, with its path, without refusal or
// protection (the path list is first lengthened to the row count).
void insert_display_candidate_at(const TkxRankingServices& e, const TkxCandidate& candidate,
                                 const std::u16string& segment_path, std::int32_t index);
// The first row whose trimmed text and comment equal these (ASCII letters
// folded); an empty comment finds complete rows only. -1 when none.
std::int32_t find_display_candidate(const TkxRankingServices& e, const std::u16string& text,
                                    const std::u16string& comment);
// Whether the full-length complete top must stay at row 0 against the
// candidate.
bool is_top_protected_against(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate);
// +1 when a complete full-length text ends in the character the query's last
// syllable asks for (yi, ba, ma, le, zhe, de, he, wo), -1 when it ends in
// another, 0 when the test does not apply.
std::int32_t particle_tail_agreement(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate);
// The fixed-top table's text of the query; empty once the single characters
// were ordered by the character model.
std::u16string fixed_top_text_of_query(const TkxRankingServices& e, const TkxPageFrame& frame);
// The row's stored path, else the engine's path of its text and comment, else
// the path inferred over the query.
std::u16string display_candidate_segment_path(const TkxRankingServices& e, TkxPageFrame& frame,
                                              const TkxCandidate& candidate, std::int32_t index);

}  // namespace kx
