#pragma once
// One console user's host session: turns typed lines into PROCESS_KEY
// requests key by key, the way a text service would for an application, and
// keeps what such a client keeps (the session id, the input epoch, the last
// composition and input states).
//
// Line rules:
// - every character is sent as its key (console_key_for_char); a blank is
//   Space, which commits the selected candidate;
// - the end of a typed line commits everything the line left open: Space
//   (the selected candidate) as often as it takes, since one Space may
//   confirm only a part of a long composition, so consecutive lines never
//   join; a composition that Space does not end within its bound goes out
//   as typed with Enter (a host that leaves Space alone gets no more keys);
// - an empty line commits a pending composition the same way (one left by a
//   command such as :back) and does nothing otherwise;
// - a key the host leaves alone inserts its character into the "document",
//   as an application would, so it shows in the committed text;
// - a line starting with ':' is a command (console_help_lines); "::" types a
//   line that starts with ':'.
// The first failing request ends its line; the rest of the line is not sent.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/kx_types.h"
#include "console/kx_console_client.h"
#include "console/kx_console_keys.h"

namespace kx {

struct TkxConsoleLineResult {
  bool quit = false;    // :quit
  bool failed = false;  // a request failed (its error is in messages)
  // Text that entered the document during the line: the host's commits and
  // the characters of keys it did not handle.
  std::u16string committed;
  // "error: ...", "note: ..." and help lines, in the order they arose.
  std::vector<std::u16string> messages;
};

class TkxConsoleSession {
 public:
  // first_epoch is the input epoch of the first key; a reset takes the next.
  TkxConsoleSession(TkxConsoleIpcClient& client, std::u16string session_id, std::uint64_t first_epoch = 1);

  TkxConsoleLineResult handle_line(std::u16string_view line);

  // One PROCESS_KEY; false when the request failed (result says why).
  bool send_key(const TkxConsoleKey& key, TkxConsoleLineResult& result);
  // RESET (or RESET_KEEP_DOCUMENT) with a new epoch; the composition is gone
  // either way, since the host drops keys of the old epoch.
  bool reset(bool keep_document, TkxConsoleLineResult& result);
  // SET_ACTIVE true, as a text service reports focus: the host then builds
  // the session's full models instead of leaving a fast start deferred. A
  // refusal changes nothing for typing, so it is not reported.
  bool activate();
  // SET_CARET at the top left of the screen, as a text service reports the
  // caret of its field: the host then places (and shows) the window, whose
  // page a terminal prints. A refusal only leaves the pages unshown.
  bool report_caret();
  // SET_ACTIVE false and RELEASE_SESSION, so the host frees the engine at once.
  bool release();

  const std::u16string& session_id() const { return m_session_id; }
  std::uint64_t input_epoch() const { return m_input_epoch; }
  // The composition as the application shows it; empty when none.
  const std::u16string& display_text() const { return m_display_text; }
  bool composing() const { return !m_display_text.empty(); }
  TkxInputMode input_mode() const { return m_input_mode; }
  bool full_width_mode() const { return m_full_width_mode; }
  bool punctuation_full_width() const { return m_punctuation_full_width; }
  const std::u16string& last_lookup_perf_info() const { return m_last_lookup_perf_info; }
  // The host's own time of the last key ("run=… key=… page=…", microseconds);
  // empty when its reply carried none.
  const std::u16string& last_host_timing() const { return m_last_host_timing; }
  // After every key that leaves a composition, ask the host for the page its
  // window shows and add it to the line's messages (format_candidate_page).
  // Off by default; a host that cannot answer turns it off again.
  void set_show_pages(bool show) { m_show_pages = show; }
  bool show_pages() const { return m_show_pages; }

 private:
  void run_command(std::u16string_view command, TkxConsoleLineResult& result);
  // False when a key request failed.
  bool type_text(std::u16string_view text, TkxConsoleLineResult& result);
  // Commits the whole open composition (the line-end rule).
  void commit_composition(TkxConsoleLineResult& result);
  void note_state_changes(TkxInputMode mode, bool full_width, bool punctuation, TkxConsoleLineResult& result);

  TkxConsoleIpcClient& m_client;
  std::u16string m_session_id;
  std::uint64_t m_input_epoch;
  std::u16string m_display_text;
  TkxInputMode m_input_mode = im_chinese;
  bool m_full_width_mode = false;
  bool m_punctuation_full_width = false;
  bool m_has_state = false;
  // A key timed out: the host may still be working on it, so the next key
  // opens a new epoch (the host then resets the engine and drops stragglers).
  bool m_resync_pending = false;
  std::u16string m_last_lookup_perf_info;
  std::u16string m_last_host_timing;
  // Whether the host handled the last key that it answered.
  bool m_last_key_handled = false;
  bool m_show_pages = false;
};

// The Spaces the end of a line sends at most before it falls back to Enter.
inline constexpr int kx_console_line_end_spaces = 32;

// The lines :help prints.
std::vector<std::u16string> console_help_lines();

}  // namespace kx
