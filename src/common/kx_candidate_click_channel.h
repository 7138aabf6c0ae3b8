#pragma once
// How a click on the host's candidate window reaches the text service that
// named the window for it. The text service names a click window in its key
// requests; here that is its process with the serial of its focused
// document, and the process listens on a message pipe of its own. The host
// posts the registered message "VireluneIme.CandidateClick.v1" there with
// the click token and the window it saw in front (the one it posts to), the
// way a window message carries them in its two parameters; the text service
// answers with "SELECT_CANDIDATE". Only processes of the same user reach the
// pipe (kx_message_pipe.h).
//
// The same pipe carries "VireluneIme.CompositionUpdate.v1": a key's page that
// the host finished after the key's reply shows another text in the
// composition than the reply did. It names the window and input epoch of
// that key, the text the reply showed and the text to show now; the text
// service takes it only while its composition still shows the reply's text
// in that window and epoch.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/kx_message_pipe.h"

namespace kx {

inline constexpr char kx_candidate_click_message_name[] = "VireluneIme.CandidateClick.v1";
inline constexpr char kx_composition_update_message_name[] = "VireluneIme.CompositionUpdate.v1";

// The click window of a process: its id in the high half, the serial of its
// focused document in the low half. Never 0 for a real process.
std::uint64_t candidate_click_window(std::uint32_t process_id, std::uint32_t focus_serial);
// The process of a click window; 0 for none.
std::uint32_t candidate_click_window_process(std::uint64_t window);
// The pipe a process receives its clicks on.
std::u16string candidate_click_pipe_name(std::uint32_t process_id);

// The message: the name, the token and the foreground window, TAB-separated,
// the numbers in decimal.
std::string format_candidate_click(std::uint64_t token, std::uint64_t foreground);
// False for any other text.
bool parse_candidate_click(std::string_view message, std::uint64_t& token, std::uint64_t& foreground);

// Posts the click to the window's process without waiting for it to be
// handled. False with the error when the window names no process
// (kx_error_invalid_parameter), nobody listens (kx_error_file_not_found) or
// the message cannot be written.
bool post_candidate_click(std::uint64_t window, std::uint32_t token, std::uint64_t foreground, std::uint32_t& error);

// A finished page's new composition text for the key that named the window.
struct TkxCompositionUpdate {
  std::uint64_t window = 0;
  std::uint64_t input_epoch = 0;
  // What the key's reply showed, and what the finished page shows.
  std::u16string shown_text;
  std::u16string final_text;
  bool operator==(const TkxCompositionUpdate&) const = default;
};

// The message: the name, the window and the epoch in decimal, the two texts
// as Base64, TAB-separated.
std::string format_composition_update(const TkxCompositionUpdate& update);
// False for any other text.
bool parse_composition_update(std::string_view message, TkxCompositionUpdate& update);
// Posts the update to its window's process without waiting for it to be
// handled; the errors of post_candidate_click.
bool post_composition_update(const TkxCompositionUpdate& update, std::uint32_t& error);

// The receiving end in this process: a thread that accepts the posted
// clicks and composition updates and hands each well-formed one to its
// handler, on that thread. Destroying it stops and joins the thread: no
// handler call runs after that.
class TkxCandidateClickListener {
 public:
  using TkxHandler = std::function<void(std::uint64_t token, std::uint64_t foreground)>;
  using TkxUpdateHandler = std::function<void(const TkxCompositionUpdate& update)>;
  explicit TkxCandidateClickListener(TkxHandler handler, TkxUpdateHandler on_update = {});
  bool listening() const { return m_server.listening(); }
  std::uint32_t error() const { return m_server.error(); }

 private:
  TkxPipeMessageServer m_server;
};

}  // namespace kx
