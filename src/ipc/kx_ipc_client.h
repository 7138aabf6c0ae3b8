#pragma once
// The client side of the engine host's pipe protocol, linked by the tray
// program and the text service. Every operation builds one request, sends it
// on a fresh connection (one request per connection), retries transient pipe
// failures and, with auto-start, starts the host once when its pipe is absent.
//
// Operations never raise: they return false, keep their out values at the
// defaults named below and leave an error code in last_error() (87 bad
// arguments, 13 unusable reply, 1460 time-out, 2 pipe absent, 1237 start
// refused by the rate limit, else the failing call's code). False with
// last_error() 0 means the host answered but refused or gave an unusable reply.
//
// A client has no lock and serves one thread at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "common/kx_ipc_common.h"
#include "common/kx_ipc_keys.h"
#include "common/kx_types.h"

namespace kx {

class TkxIpcClient {
 public:
  // An empty pipe_name selects engine_pipe_name().
  TkxIpcClient(bool auto_start, std::uint32_t transaction_timeout_ms, std::u16string pipe_name = {});
  virtual ~TkxIpcClient() = default;

  std::uint32_t last_error() const { return m_last_error; }
  std::uint32_t last_start_error() const { return m_last_start_error; }
  const std::u16string& last_start_detail() const { return m_last_start_detail; }
  const std::u16string& pipe_name() const { return m_pipe_name; }
  // The time-out of each following request.
  void set_transaction_timeout_ms(std::uint32_t timeout_ms) { m_transaction_timeout_ms = timeout_ms; }

  bool is_host_running();

  // handled defaults to false.
  bool test_key(const std::u16string& session_id, std::uint16_t key_code, const TkxKeyState& key_state, bool& handled);
  // A keystroke (PROCESS_KEY), or a click on the candidate window
  // (SELECT_CANDIDATE, which needs the token and the window), or TEST_KEY.
  // A request key_request_is_sendable refuses is not sent (error 87). reply
  // keeps its defaults on failure.
  bool send_key(const TkxKeyRequest& request, TkxKeyReply& reply);
  bool get_state(const std::u16string& session_id, TkxInputMode& input_mode, bool& full_width_mode,
                 bool& punctuation_full_width);
  // Default: default_shortcut_config().
  bool get_shortcut_config(const std::u16string& session_id, TkxShortcutConfig& shortcut_config);
  bool get_dictionary_variant(const std::u16string& session_id, TkxDictionaryVariant& dictionary_variant);
  bool get_active(const std::u16string& session_id, bool& active);
  bool set_state(const std::u16string& session_id, TkxInputMode input_mode, bool full_width_mode,
                 bool punctuation_full_width, const std::u16string& source = {});
  bool set_dictionary_variant(const std::u16string& session_id, TkxDictionaryVariant dictionary_variant);
  bool set_active(const std::u16string& session_id, bool active);
  bool release_session(const std::u16string& session_id);
  bool set_caret(const std::u16string& session_id, TkxPoint point, bool has_caret, std::int32_t line_height,
                 TkxCaretAnchorSource source, std::int32_t anchor_score, bool terminal_like_target, bool comless_target,
                 std::int32_t input_start_offset = 0, bool input_start_valid = false);
  bool set_surrounding(const std::u16string& session_id, const std::u16string& left_context,
                       const std::u16string& document_key = {}, const std::u16string& document_snapshot = {});
  bool show_mode_hint(const std::u16string& session_id, TkxPoint point, std::int32_t line_height,
                      TkxModeHintReason reason);
  bool hide_mode_hint(const std::u16string& session_id);
  bool reload_config(const std::u16string& session_id);
  bool clear_user_dictionary(const std::u16string& session_id);
  bool import_user_words(const std::u16string& session_id, const std::u16string& path, std::int32_t& entries,
                         std::int32_t& imported);
  bool export_user_words(const std::u16string& session_id, const std::u16string& path, std::int32_t& exported);
  // Sent in batches of 150; removed sums the batches answered before a failure.
  bool forget_user_words(const std::u16string& session_id, const std::vector<TkxUserWordImportEntry>& entries,
                         std::int32_t& removed);
  // The penalties of the user data (LIST_PENALTIES) and the removal of
  // chosen ones (REMOVE_PENALTIES), for the learned-words window.
  bool list_candidate_penalties(const std::u16string& session_id, std::vector<TkxCandidatePenaltyEntry>& entries);
  bool remove_candidate_penalties(const std::u16string& session_id,
                                  const std::vector<TkxCandidatePenaltyEntry>& entries, std::int32_t& removed);
  bool reset_session(const std::u16string& session_id, bool preserve_document_context, std::uint64_t input_epoch = 0);

  // One request with retries and, with auto-start, one host start.
  virtual bool send_request(const std::u16string& request, std::u16string& reply);

  bool ping_host();
  // Pings until the host answers or timeout_ms passed.
  bool wait_for_host(std::uint32_t timeout_ms);
  // A host holds its start-up mutex while it starts and runs.
  static bool host_startup_mutex_exists();
  // Starts the host program found by resolve_host_path, at most once per
  // 1500 ms.
  bool start_host();

  static constexpr std::size_t kForgetBatchSize = 150;

 protected:
  // A user-word file command (IMPORT_USER_WORDS, EXPORT_USER_WORDS): the
  // path is its one field, and fields gets an OK reply of at least
  // min_fields fields. No session or no path is an invalid parameter.
  bool user_words_file_command(const char16_t* command, const std::u16string& session_id, const std::u16string& path,
                               std::size_t min_fields, std::vector<std::u16string>& fields);
  // One round trip on a fresh connection; at most capacity reply bytes.
  bool transact(const std::string& request, std::size_t capacity, std::string& reply);

  std::u16string m_pipe_name;
  bool m_auto_start;
  std::uint32_t m_last_start_tick = 0;
  std::uint32_t m_last_start_error = 0;
  std::u16string m_last_start_detail;
  std::uint32_t m_last_error = 0;
  std::uint32_t m_transaction_timeout_ms;
  std::uint64_t m_unresponsive_until_tick = 0;
};

// The folder of a loaded text service library, else of the module holding
// this code, else of the executable; empty when none can be read.
std::u16string runtime_module_directory();

// Pipe errors worth another attempt after a short wait: 109, 121, 231, 232, 233.
bool is_transient_pipe_error(std::uint32_t error);

}  // namespace kx
