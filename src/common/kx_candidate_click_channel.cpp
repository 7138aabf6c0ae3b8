/*
 * Formats, posts, parses and receives two kinds of tab-separated text message between processes. A
 * window value carries the target process id in its upper half; posting takes that id out, derives
 * the pipe name from it and writes one message. The listener opens the pipe named for its own
 * process and tries each parser in turn.
 */
#include "common/kx_candidate_click_channel.h"

#include <charconv>
#include <vector>

#include "common/kx_ipc_common.h"
#include "common/kx_text.h"
#include "platform/kx_message_pipe.h"
#include "platform/kx_os_error.h"
#include "platform/kx_process.h"

namespace kx {

namespace {

// A click message is a few dozen bytes; a composition update holds two
// compositions of at most a few hundred characters as Base64.
constexpr std::size_t kClickMessageBytes = 16384;
constexpr int kClickWriteTimeoutMs = 2000;
constexpr int kClickReadTimeoutMs = 2000;

// Accepts digits only: a sign, a space, trailing text or a number beyond 64 bits fails. Since
// "12x" stores 12 before failing, callers must not use the value after false.
bool parse_decimal(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// Process 5 with serial 7 gives 0x0000000500000007.
std::uint64_t candidate_click_window(std::uint32_t process_id, std::uint32_t focus_serial) {
  return (std::uint64_t{process_id} << 32) | focus_serial;
}

std::uint32_t candidate_click_window_process(std::uint64_t window) { return static_cast<std::uint32_t>(window >> 32); }

// Sender and listener both build the name here, so a change to it must reach both processes
// together.
std::u16string candidate_click_pipe_name(std::uint32_t process_id) {
  return u"\\\\.\\pipe\\virelune_ime_candidate_click_" + int_to_text(process_id) + session_name_suffix();
}

std::string format_candidate_click(std::uint64_t token, std::uint64_t foreground) {
  return std::string(kx_candidate_click_message_name) + "\t" + std::to_string(token) + "\t" +
         std::to_string(foreground);
}

bool parse_candidate_click(std::string_view message, std::uint64_t& token, std::uint64_t& foreground) {
  const std::string_view name = kx_candidate_click_message_name;
  // The length test comes first so that the character after the name exists; requiring a tab there
  // rejects longer names that share the prefix.
  if (message.size() <= name.size() || message.substr(0, name.size()) != name || message[name.size()] != '\t')
    return false;
  const std::string_view rest = message.substr(name.size() + 1);
  const std::size_t tab = rest.find('\t');
  if (tab == std::string_view::npos) return false;
  // A third field leaves a tab in the second number, which then fails to parse. The token may
  // already be overwritten when this returns false.
  return parse_decimal(rest.substr(0, tab), token) && parse_decimal(rest.substr(tab + 1), foreground);
}

namespace {

// Writes the message to the pipe of the window's process.
bool post_to_click_window(std::uint64_t window, const std::string& message, std::uint32_t& error) {
  error = 0;
  const std::uint32_t process = candidate_click_window_process(window);
  if (process == 0) {
    error = kx_error_invalid_parameter;
    return false;
  }
  std::unique_ptr<TkxPipeConnection> connection = pipe_connect(u8(candidate_click_pipe_name(process)), error);
  if (!connection) return false;
  const TkxPipeIoResult written = connection->write_message(message, kClickWriteTimeoutMs);
  if (written.status != pio_done) {
    // A failed write that reports no error code gets a general one, so a false result here never
    // comes with error 0.
    error = written.error != 0 ? written.error : kx_error_gen_failure;
    return false;
  }
  return true;
}

}  // namespace

bool post_candidate_click(std::uint64_t window, std::uint32_t token, std::uint64_t foreground, std::uint32_t& error) {
  return post_to_click_window(window, format_candidate_click(token, foreground), error);
}

// Base64 contains no tab, so tabs inside the composition texts cannot add fields and the parser
// can insist on exactly five.
std::string format_composition_update(const TkxCompositionUpdate& update) {
  return std::string(kx_composition_update_message_name) + "\t" + std::to_string(update.window) + "\t" +
         std::to_string(update.input_epoch) + "\t" + u8(encode_ipc_text(update.shown_text)) + "\t" +
         u8(encode_ipc_text(update.final_text));
}

bool parse_composition_update(std::string_view message, TkxCompositionUpdate& update) {
  const std::vector<std::u16string> fields = split_text(u16(message), u'\t');
  if (fields.size() != 5 || fields[0] != u16(kx_composition_update_message_name)) return false;
  const std::string window = u8(fields[1]), epoch = u8(fields[2]);
  TkxCompositionUpdate read;
  if (!parse_decimal(window, read.window) || !parse_decimal(epoch, read.input_epoch)) return false;
  read.shown_text = decode_ipc_text(fields[3]);
  read.final_text = decode_ipc_text(fields[4]);
  // Filled in a local first, so a rejected message leaves the caller's update untouched.
  update = std::move(read);
  return true;
}

bool post_composition_update(const TkxCompositionUpdate& update, std::uint32_t& error) {
  return post_to_click_window(update.window, format_composition_update(update), error);
}

// The callback owns both handlers for as long as the server keeps it. The message names differ, so
// a message can match one parser at most, and text that matches neither is dropped.
TkxCandidateClickListener::TkxCandidateClickListener(TkxHandler handler, TkxUpdateHandler on_update)
    : m_server(u8(candidate_click_pipe_name(current_process_id())), kClickMessageBytes, kClickReadTimeoutMs,
               [handler = std::move(handler), on_update = std::move(on_update)](TkxPipeConnection&,
                                                                                const std::string& message) {
                 std::uint64_t token = 0, foreground = 0;
                 TkxCompositionUpdate update;
                 if (parse_candidate_click(message, token, foreground)) {
                   // Calling an empty std::function throws, so a missing handler means the message
                   // is ignored.
                   if (handler) handler(token, foreground);
                 } else if (parse_composition_update(message, update) && on_update) {
                   on_update(update);
                 }
               }) {}

}  // namespace kx
