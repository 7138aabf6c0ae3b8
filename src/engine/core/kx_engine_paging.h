#pragma once
// Candidate paging: page index and selection, page counts and moves, and the
// preedit text.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The page and the selection; a reset returns to the first row of the first page.
struct TkxPagingState {
  bool m_candidate_navigation_started = false;
  bool m_candidate_paging_expanded = false;
  std::int32_t m_page_index = 0;
  std::int32_t m_selected_index = 0;

  void on_reset() { *this = {}; }
};

// Pages of the long visible pool when it matches, else of m_candidates.
std::int32_t current_page_count(TkxEngineState& e, std::int32_t page_size);
// Rows on the current page of the paging source.
std::int32_t paging_candidate_count(TkxEngineState& e, std::int32_t page_size);
std::int32_t get_page_count(TkxEngineState& e);
bool move_candidate_page(TkxEngineState& e, std::int32_t delta);
bool next_page(TkxEngineState& e);
bool prev_page(TkxEngineState& e);
void set_candidate_paging_expanded(TkxEngineState& e, bool expanded);
// The display text when there is one, else the composition text.
std::u16string get_composition_text(const TkxEngineState& e);
// Confirmed text plus the selected row (or the typed text), before script conversion.
std::u16string build_display_text(TkxEngineState& e);

void clamp_page_selection(TkxEngineState& e);

// Shows a list no lookup built (quick input's, a Wubi page) as it is: it
// becomes the last lookup's list, under the composition as its key, and the
// visible pool row for row, from the first row of its first page.
void show_list_from_first_page(TkxEngineState& e, TkxCandidateList list);

}  // namespace kx
