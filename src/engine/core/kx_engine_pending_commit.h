#pragma once
// Confirmed segments and the pending commit. A whole choice becomes the
// pending commit that commit_text hands out right after the key; a partial
// choice is confirmed: its text joins the confirmed text, the composition
// shrinks to the uncovered rest, and Backspace can undo it.
#include <string>
#include <string_view>

#include "engine/core/kx_engine_state.h"

namespace kx {

struct TkxPendingCommitArgs {
  std::u16string text;
  std::u16string remaining;
  bool allow_learning = false;
  std::u16string segment_path;
  bool explicit_choice = false;
  std::u16string remaining_input_code;
  bool literal_choice = false;
  bool fuzzy_choice = false;
  std::u16string fuzzy_text;
  bool learning_locked = false;
  bool selected_short_phrase = false;
};

void set_pending_commit(TkxEngineState& e, const TkxPendingCommitArgs& args);
// Learning allowed, nothing else set.
void set_plain_commit(TkxEngineState& e, const std::u16string& text);
// Learning refused and locked.
void set_locked_commit(TkxEngineState& e, const std::u16string& text);
// A locked commit that bypasses learning entirely (quick input, Wubi, single characters).
void set_direct_commit(TkxEngineState& e, const std::u16string& text);
void clear_pending_commit(TkxEngineState& e);
// Confirms a partial choice; false (nothing changed) when the composition
// cannot be split for it.
bool learn_candidate_choice(TkxEngineState& e, const std::u16string& text, const std::u16string& remaining,
                            const std::u16string& segment_path, bool explicit_choice,
                            const std::u16string& remaining_input_code, bool literal_choice, bool fuzzy_choice);
// The uncovered rest of the composition, spelled as typed.
std::u16string partial_remaining_text(TkxEngineState& e, const std::u16string& text, const std::u16string& comment);
// Appends a segment with a non-empty text and pinyin.
void append_confirmed_segment(TkxEngineState& e, const TkxConfirmedSegment& segment);
bool pop_confirmed_segment(TkxEngineState& e, TkxConfirmedSegment& segment);
void rebuild_confirmed_text(TkxEngineState& e);
void update_segment_left_context(TkxEngineState& e);
// Backspace's undo of the last confirmation.
bool unconfirm_last_segment(TkxEngineState& e);
// The parsed syllables joined by single blanks; empty for fewer than two.
std::u16string join_key_syllables(std::u16string_view text, bool zero_initial_splits);

}  // namespace kx
