#pragma once
// Wubi mixed input: Wubi 86 codes typed in the same composition as pinyin.
// A code that cannot be pinyin shows the Wubi page; a pinyin-like code keeps
// the lookup and adds its Wubi words to the first page; four-letter groups
// commit as the user types on.
#include <string>
#include <vector>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The Wubi table, the Wubi page of the current composition, the letters a
// group commit left for the next composition, and the model answers of the
// last Wubi key (dropped when the character LM changes).
struct TkxWubiState {
  const TkxWubiTable* m_wubi_table = nullptr;  // not owned
  bool m_wubi_table_tried = false;
  bool m_wubi_page = false;
  std::u16string m_wubi_code;
  TkxCandidateList m_wubi_additions;
  TkxCandidateList m_wubi_followers;
  bool m_wubi_abbreviation = false;
  std::u16string m_wubi_commit_remaining;
  bool m_wubi_commit_explicit = false;
  std::u16string m_wubi_lm_key;
  std::u16string m_wubi_completion_key;
  std::u16string m_wubi_completion_text;
  std::vector<float> m_wubi_lm_logp;

  void clear_page() {
    m_wubi_page = false;
    m_wubi_code.clear();
    m_wubi_additions.clear();
    m_wubi_followers.clear();
    m_wubi_abbreviation = false;
  }
  void clear_commit_carry() {
    m_wubi_commit_remaining.clear();
    m_wubi_commit_explicit = false;
  }
  void clear() {
    clear_page();
    clear_commit_carry();
  }
  void on_reset() { clear(); }
  void on_char_model_change() {
    m_wubi_lm_key.clear();
    m_wubi_completion_key.clear();
  }
};

// Wubi mode on, Chinese input, full pinyin, simplified script and a table.
bool wubi_available(TkxEngineState& e);
// The left context the Wubi ordering and completion score against.
const std::u16string& get_left_context_text(const TkxEngineState& e);
// The display text when it is a Wubi code to look up; else empty.
std::u16string wubi_code_for_composition(TkxEngineState& e);
// The rows of code as cs_wubi candidates, each text once; with extensions a
// shorter code also offers the first word of each one-letter extension
// (its letter in comment).
TkxCandidateList lookup_wubi_candidates(TkxEngineState& e, const std::u16string& code, bool with_extensions);
// The candidates whose first row of code is (want_primary) or is not a
// common character or word, in order.
TkxCandidateList split_wubi_candidates(TkxEngineState& e, const std::u16string& code, const TkxCandidateList& list,
                                       bool want_primary);
// Moves the candidate the character LM clearly prefers after left to the
// front; true when the list was reordered.
bool order_wubi_candidates_by_context(TkxEngineState& e, const std::u16string& left, TkxCandidateList& list);
// True when the Wubi page now replaces the lookup.
bool refresh_wubi_candidates(TkxEngineState& e);
void install_wubi_page(TkxEngineState& e, const TkxCandidateList& page);
// Page 0 assembly: the additions head the page, the followers come right
// after its first row; rows of the same texts leave. Source indices of the
// inserted rows are -1.
void merge_wubi_additions_and_followers(TkxEngineState& e, TkxCandidateList& list, std::vector<std::int32_t>& sources);
// Asked before a letter is appended: true when whole four-letter groups were
// committed instead (the rest stays in m_wubi_commit_remaining).
bool commit_wubi_groups(TkxEngineState& e, char16_t letter, char16_t display_letter, bool explicit_letter);
// After the refresh: a four-letter code with a single word commits itself.
bool auto_commit_unique_wubi_code(TkxEngineState& e);
// The best word of a longer code as the one-key proposal for a 2-3 letter code.
bool refresh_wubi_completion(TkxEngineState& e);

const TkxWubiTable* get_wubi_table(TkxEngineState& e);

}  // namespace kx
