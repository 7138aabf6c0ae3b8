#pragma once
// The records the candidate window takes from its owner: one update's
// content, the rows of the expanded page strip, the answer to a row click.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/kx_shown_page.h"
#include "common/kx_types.h"

namespace kx {

// One row of the page strip: the candidates of one page.
struct TkxCandidatePage {
  std::int32_t page_index = 0;
  TkxCandidateList candidates;
};
using TkxCandidatePageList = std::vector<TkxCandidatePage>;

// What a click on a row led to.
enum TkxCandidateClickResult : std::uint8_t {
  ccr_rejected,
  ccr_prepared,   // the engine's selection moved; the window then sends a Space
  ccr_dispatched  // a click token went to the text service
};

// Gives the Wubi codes of a candidate text; empty function: no code hints.
using TkxCandidateCodeHint = std::function<std::u16string(const std::u16string&)>;

// Everything update_candidates hands the window in one go.
struct TkxCandidateWindowContent {
  TkxCandidateList candidates;
  std::int32_t page_index = 0;
  std::int32_t page_count = 0;
  std::int32_t selected_index = 0;
  std::u16string preedit_text;
  TkxOneKeyCompletion one_key_completion;
  TkxOneKeyCompletionKey one_key_completion_key = ock_tab;
  bool debug_mode = false;
  TkxPinyinInputScheme pinyin_scheme = pis_full_pinyin;
  TkxCandidatePageList pages;
  std::uint64_t generation = 0;
  bool quick_input_active = false;
  std::u16string selection_keys;
  std::u16string raw_input_text;
  bool raw_input_selected = false;
  TkxCandidateCodeHint code_hint;
};

using TkxRemoveUserCandidateEvent = std::function<void(std::int32_t candidate_index)>;
using TkxPrepareCandidateEvent = std::function<TkxCandidateClickResult(
    std::int32_t page_index, std::int32_t candidate_index, std::uint64_t generation)>;
using TkxContextMenuEvent = std::function<void()>;

}  // namespace kx
