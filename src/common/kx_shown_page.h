#pragma once
// The page a candidate window shows, as text: what the host hands a terminal
// client for GET_CANDIDATE_PAGE, and what the console prints in its place.
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct TkxShownCandidatePage {
  bool visible = false;
  std::int32_t page_index = 0;
  std::int32_t selected_row = -1;  // index into rows, -1 for none
  std::u16string preedit_text;
  // Per row: its selection label and its shown text ("1. 你好"); rows of
  // other pages of the expanded view carry no label.
  std::vector<std::u16string> rows;
  std::vector<std::int32_t> row_pages;
  std::u16string one_key_completion;
  // False while the host still finishes the page after its key (its long
  // model work is answered off the key's path); the page then changes once.
  bool final_page = true;
};

}  // namespace kx
