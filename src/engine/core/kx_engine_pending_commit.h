#pragma once
// Confirmed segments and the pending commit. A whole choice becomes the
// pending commit that commit_text hands out right after the key; a partial
// choice is confirmed: its text joins the confirmed text, the composition
// shrinks to the uncovered rest, and Backspace can undo it.
#include <string>
#include <string_view>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The commit that commit_text hands out next. A fresh state has nothing
// pending, learning allowed and no segment path; a reset returns to it.
struct TkxPendingCommitState {
  std::u16string m_pending_commit_text;
  std::u16string m_pending_commit_remaining;
  std::u16string m_pending_commit_remaining_input_code;
  bool m_has_pending_commit = false;
  bool m_pending_commit_allow_learning = true;  // true after every reset
  bool m_pending_commit_learning_locked = false;
  bool m_pending_commit_explicit_choice = false;
  bool m_pending_commit_selected_short_phrase = false;
  bool m_pending_commit_literal_choice = false;
  bool m_pending_commit_fuzzy_choice = false;
  std::u16string m_pending_commit_fuzzy_text;
  std::u16string m_pending_commit_segment_path;
  std::u16string m_pending_commit_query_key;

  void clear() { *this = {}; }
  void clear_path() {
    m_pending_commit_segment_path.clear();
    m_pending_commit_query_key.clear();
  }
  void on_new_lookup() { clear_path(); }
  void on_reset() { clear(); }
};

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
