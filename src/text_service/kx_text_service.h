#pragma once
// The text service: one object per framework thread where the input method
// is the active keyboard profile. It decides which keys belong to the input
// method, sends them to the engine host and applies the answers to the
// document through edit sessions; it keeps the compartments in step with
// the input mode, and reports the caret and the text left of it to the host.
//
// Every entry point runs on the framework's thread and catches every
// exception (one "[TSF-BOUNDARY]" line in the default log). Edit sessions and
// posted tasks hold a counted reference to the service, so a session the
// framework runs late never meets a released service.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/kx_candidate_click_channel.h"
#include "common/kx_ipc_common.h"
#include "common/kx_types.h"
#include "text_service/kx_punctuation_key_context.h"
#include "text_service/kx_text_framework.h"
#include "text_service/kx_tsf_lifecycle.h"
#include "ipc/kx_ipc_client.h"
#include "ipc/kx_ipc_health.h"
#include "common/kx_logger.h"

namespace kx {

enum TkxActivateResult : std::uint8_t { ar_ok, ar_invalid_arg, ar_failed };

// Activation flag: the application draws its own composition (comless).
inline constexpr std::uint32_t kx_activation_comless = 0x8;

struct TkxTextServiceOptions {
  // Makes a pipe client; the main client and the active-state worker each
  // get their own. Empty: TkxIpcClient with the default pipe name.
  std::function<std::unique_ptr<TkxIpcClient>(bool auto_start, std::uint32_t timeout_ms)> client_factory;
  // Configuration file; empty: <local app data>/VireluneIme/virelune_ime.ini.
  std::u16string config_path;
  // Program that opens the settings; empty: none is known.
  std::u16string settings_program;
};

class TkxTextService : public std::enable_shared_from_this<TkxTextService> {
 public:
  static std::shared_ptr<TkxTextService> create(TkxTextServiceOptions options = {});
  ~TkxTextService();
  TkxTextService(const TkxTextService&) = delete;
  TkxTextService& operator=(const TkxTextService&) = delete;

  // ---- framework entry points ----
  TkxActivateResult activate(IkxTextFramework* framework, std::uint32_t client_id, std::uint32_t flags = 0);
  void deactivate();
  // The key sink gained or lost the foreground.
  void on_set_focus(bool foreground);
  // The thread's focused document changed; nullptr: no document has it.
  void on_document_focus(const TkxTextContextPtr& context);
  bool on_test_key_down(const TkxTextContextPtr& context, std::uint16_t key);
  bool on_key_down(const TkxTextContextPtr& context, std::uint16_t key);
  bool on_test_key_up(const TkxTextContextPtr& context, std::uint16_t key);
  bool on_key_up(const TkxTextContextPtr& context, std::uint16_t key);
  bool on_preserved_key(const TkxTextContextPtr& context);
  void on_key_trace_down(std::uint16_t key, bool repeat);
  void on_key_trace_up(std::uint16_t key);
  // End of an edit: read gives read access to the document; the flag tells
  // that the selection moved while the text stayed as it was.
  void on_end_edit(const TkxTextContextPtr& context, IkxDocumentEdit& read, bool selection_moved_without_text_change);
  void on_layout_change(const TkxTextContextPtr& context);
  // The application ended the service's composition.
  void on_composition_terminated(const TkxTextContextPtr& context);
  void on_compartment_change(TkxCompartmentId id);
  // A click on the host's candidate window (its token, the window in the
  // foreground when it was posted, the window in the foreground now).
  void on_candidate_click(std::uint64_t token, std::uint64_t posted_foreground, std::uint64_t foreground);
  // The host finished a key's page after its reply (window: the click window
  // of the focus now): the composition shows the final text when it still
  // is the one the key's reply showed.
  void on_composition_update(const TkxCompositionUpdate& update, std::uint64_t window);
  // A left click on the panel's input-mode button: flips the input mode.
  void on_mode_button_click();

  // ---- state that the framework adapters and the tests read ----
  bool active() const { return m_framework != nullptr; }
  bool composing() const { return m_composing; }
  const std::u16string& composition_display_text() const { return m_composition_display_text; }
  const std::u16string& session_id() const { return m_session_id; }
  std::uint64_t input_epoch() const { return m_input_epoch; }
  bool session_dirty() const { return m_session_dirty; }
  bool host_resync_pending() const { return m_host_resync_pending; }
  TkxInputMode last_input_mode() const { return m_last_input_mode; }
  // The mode the panel's input-mode button shows.
  TkxInputMode mode_button_mode() const { return m_mode_button_mode; }
  bool last_full_width_mode() const { return m_last_full_width_mode; }
  bool last_punctuation_full_width() const { return m_last_punctuation_full_width; }
  TkxTsfPreservedKeyOwner preserved_input_mode_owner() const { return m_preserved_input_mode_owner; }
  const TkxShortcutConfig& shortcut_config() const { return m_shortcut_config; }
  std::u16string document_key() const;
  // The active-state worker has delivered everything queued so far.
  bool wait_active_state_idle(std::uint32_t timeout_ms);
  // Runs a mode-hint attempt now instead of at the timer (tests).
  bool mode_hint_armed() const { return m_mode_hint_armed; }
  TkxModeHintReason mode_hint_reason() const { return m_mode_hint_reason; }

 private:
  explicit TkxTextService(TkxTextServiceOptions options);
  void initialize();
  friend class TkxServiceEditSession;
  friend class TkxTextServiceInspector;

  // ---- lifecycle (activation) ----
  TkxActivateResult activate_core(IkxTextFramework* framework, std::uint32_t client_id, std::uint32_t flags);
  void deactivate_core();
  void rollback_activation();
  // The context sinks, the compartments, the key-trace and the thread sink,
  // in that order (deactivation and a rolled-back activation alike).
  void release_sinks_after_key_sink();
  void reset_state();
  void report_boundary(const char* operation, const std::exception* e) noexcept;
  // Rolls the activation back; whatever it throws is reported at the boundary.
  void rollback_activation_reported(const char* boundary) noexcept;

  // ---- keys and the host round trip ----
  bool test_key_down(std::uint16_t key);
  bool key_down(const TkxTextContextPtr& context, std::uint16_t key);
  void pass_decimal_after_digit(const TkxTextContextPtr& context, std::uint16_t key, bool eaten);
  bool send_process_key(const char* tag, std::uint16_t key, const TkxKeyState& state, TkxKeyReply& reply,
                        std::uint32_t token, bool click);
  // Milliseconds of the composition update, the caret resolution and the
  // caret report of one applied key.
  struct TkxKeyApplyTimes {
    std::uint64_t comp = 0, anchor = 0, caret = 0;
  };
  void apply_key_result(const TkxTextContextPtr& context, const TkxKeyReply& reply, bool had_composition,
                        TkxKeyApplyTimes* times = nullptr);
  bool commit_raw_before_mode_switch();
  void reset_host_session(bool force);
  // Leaves the host's session (when there is one): the engine's activity
  // event down, the active state off, the session marked and reset.
  void leave_host_session();
  void resync_session_after_timeout();
  void mark_session_dirty();
  void forget_sent_caret();
  void report_ipc_health(const char* tag, bool success);
  bool send_state_to_host(TkxInputMode mode, bool full_width, bool punctuation, const char* source);
  bool get_state_or_last(TkxInputMode& mode, bool& full_width, bool& punctuation);
  // Keys from a password, private or no-input field go to the application
  // without a word to the host.
  bool context_is_protected(const TkxTextContextPtr& context) const;

  // ---- shortcuts ----
  void cancel_shortcuts_of_other_key(std::uint16_t key);
  void track_modifier_transitions(std::uint16_t key, const TkxKeyState& state);
  bool should_fire_chord_shortcut(TkxShortcutAction action, std::uint16_t key, TkxTsfShortcutEventSource source,
                                  bool repeat);
  void clear_system_input_mode_prefix();
  bool consume_system_input_mode_prefix();
  bool rejected_modifier_transition_fresh();
  bool external_input_mode_transition_fresh();
  void clear_shortcut_detection();
  void preserve_input_mode_shortcut();
  void unpreserve_input_mode_shortcut();
  void run_shortcut_action(TkxShortcutAction action);
  void flip_input_mode(const char* source, TkxInputMode& new_mode, bool& host_answered);
  void toggle_input_mode_by_shortcut();
  void toggle_input_mode_from_key_trace();
  // Flips the full-width mode, or the punctuation width, as its shortcut does.
  void toggle_width_by_shortcut(bool punctuation_width);
  void toggle_dictionary_variant_by_shortcut();
  void open_settings_by_shortcut();

  // ---- composition, commit and surrounding text ----
  bool update_composition(const TkxTextContextPtr& context, const std::u16string& text);
  bool end_composition(const TkxTextContextPtr& context);
  bool commit_text(const TkxTextContextPtr& context, const std::u16string& text);
  bool request_caret_edit_session(const TkxTextContextPtr& context);
  TkxEditRequestResult request_session(const TkxTextContextPtr& context, std::shared_ptr<IkxEditSession> session,
                                       TkxEditAccess access);
  void begin_document_context();
  // Forgets the surrounding text last sent and last read under a read lock,
  // so the next key reads and sends it afresh.
  void forget_surrounding_text();
  void capture_surrounding_text(const TkxTextContextPtr& context, IkxDocumentEdit& read);
  bool get_surrounding_text(const TkxTextContextPtr& context, std::u16string& text);
  bool push_surrounding_text(const TkxTextContextPtr& context);
  bool push_surrounding_text_if_due(const TkxTextContextPtr& context, bool force);

  // ---- sinks and context tracking ----
  void set_active_context(const TkxTextContextPtr& context);
  void abandon_composition();
  void advise_context_sinks(const TkxTextContextPtr& context);
  void unadvise_context_sinks();

  // ---- caret ----
  bool resolve_caret_point(TkxPoint& point, std::int32_t& line_height, TkxCaretAnchorSource& source,
                           std::int32_t& score);
  void send_caret_to_host(TkxPoint point, bool has_caret, std::int32_t line_height, bool terminal_like,
                          TkxCaretAnchorSource source, std::int32_t score, bool force);
  void send_resolved_caret(bool force);

  // ---- compartments ----
  void sync_compartments(TkxInputMode mode, bool full_width, bool punctuation);
  void request_deferred_compartment_sync();
  void run_deferred_compartment_sync();
  void handle_compartment_change(TkxCompartmentId id);
  void set_mode_button_mode(TkxInputMode mode);

  // ---- active-state worker and configuration ----
  void start_active_state_worker();
  void stop_active_state_worker();
  void active_state_worker();
  void request_active_state(bool active);
  void set_active_state(bool active);
  void queue_mode_hint(bool show, TkxPoint point, std::int32_t line_height, TkxModeHintReason reason);
  void load_engine_config(TkxEngineConfig& config);
  void reload_config_if_changed(bool force);
  std::int64_t config_file_write_time() const;
  void apply_shortcut_config(const TkxShortcutConfig& config);
  void apply_log_config();
  void save_engine_state(TkxInputMode mode, bool full_width, bool punctuation);

  // ---- mode hints ----
  void arm_mode_hint(TkxModeHintReason reason);
  void cancel_mode_hint(bool hide);
  void try_show_mode_hint();
  void retry_mode_hint(const std::string& text);

  // ---- logging ----
  bool debug_on() const { return m_logger && m_log_config.level == ll_debug; }
  void log(TkxLogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  std::string sid() const;

  std::uint64_t now() const;

  TkxTextServiceOptions m_options;
  IkxTextFramework* m_framework = nullptr;
  std::uint32_t m_client_id = 0;
  std::uint32_t m_activation_flags = 0;
  bool m_key_event_advised = false;
  bool m_thread_sink_advised = false;
  bool m_key_trace_advised = false;
  bool m_compartments_bound = false;
  std::int32_t m_compartment_update_depth = 0;
  std::int32_t m_compartment_notify_depth = 0;
  bool m_compartment_deferred_pending = false;
  bool m_compartment_deferred_posted = false;
  TkxInputMode m_last_input_mode = im_chinese;
  bool m_last_full_width_mode = false;
  bool m_last_punctuation_full_width = false;
  bool m_compartment_state_inited = false;
  TkxInputMode m_mode_button_mode = im_chinese;

  TkxTsfPreservedKeyOwner m_preserved_input_mode_owner = tpko_none;
  TkxPreservedKey m_preserved_input_mode_key;
  bool m_windows_ctrl_space_hotkey = false;

  TkxTextContextPtr m_context;
  TkxTextContextPtr m_context_sinks;
  bool m_composing = false;
  TkxTextContextPtr m_composition_context;
  std::uint64_t m_composition_start_tick = 0;
  std::uint64_t m_composition_window = 0;
  std::uint64_t m_composition_root_window = 0;
  std::u16string m_composition_display_text;

  std::unique_ptr<TkxIpcClient> m_ipc_client;
  std::u16string m_session_id;
  std::uint32_t m_attr_input_atom = 1;
  std::u16string m_config_path;
  std::int64_t m_loaded_config_write_time = 0;
  std::uint64_t m_last_config_check_tick = 0;
  TkxLogConfig m_log_config;
  std::unique_ptr<TkxLogger> m_logger;
  std::u16string m_logger_path;
  std::int32_t m_logger_max_kb = 0;

  TkxPoint m_last_caret_point;
  bool m_has_caret_point = false;
  std::int32_t m_last_caret_line_height = 0;
  TkxPoint m_input_start_point;
  bool m_has_input_start = false;
  std::int32_t m_composition_text_length = 0;
  std::uint32_t m_last_ipc_error = 0;
  TkxIpcHealth m_ipc_health;
  bool m_host_resync_pending = false;
  std::uint64_t m_input_epoch = 0;
  bool m_pending_caret_update = false;
  bool m_session_dirty = false;
  TkxPoint m_last_sent_caret_point;
  bool m_last_sent_has_caret = false;
  bool m_last_sent_caret_valid = false;
  std::int32_t m_last_sent_caret_line_height = 0;
  std::uint32_t m_last_sent_caret_tick = 0;
  std::int32_t m_last_sent_input_start_offset = 0;
  bool m_last_sent_input_start_valid = false;
  std::u16string m_last_sent_surrounding_text;
  std::u16string m_last_sent_document_key;
  bool m_last_sent_surrounding_valid = false;
  std::uint64_t m_document_context_serial = 1;
  std::u16string m_read_lock_surrounding_text;
  TkxPunctuationKeyContext m_punctuation_key_context;
  std::u16string m_read_lock_document_key;
  bool m_read_lock_surrounding_valid = false;
  std::uint64_t m_last_read_lock_capture_tick = 0;
  std::uint64_t m_last_surrounding_request_tick = 0;
  bool m_surrounding_needs_refresh = true;

  // Active-state worker: the fields up to m_pending_mode_hint_request are
  // guarded by m_active_state_lock.
  std::mutex m_active_state_lock;
  std::condition_variable m_active_state_event;
  std::condition_variable m_active_state_idle;
  std::thread m_active_state_thread;
  bool m_active_state_signalled = false;
  bool m_active_state_busy = false;
  bool m_active_state_shutdown = false;
  bool m_active_state_pending = false;
  std::u16string m_pending_active_session_id;
  bool m_pending_active_value = false;
  std::u16string m_last_reported_active_session_id;
  bool m_last_reported_active = false;
  bool m_active_state_synced = false;
  // A badge shown or hidden for a session, as queue_mode_hint asked it.
  struct TkxModeHintRequest {
    bool show = false;
    std::u16string session_id;
    TkxPoint point;
    std::int32_t line_height = 0;
    TkxModeHintReason reason = mhr_focus;
  };
  bool m_pending_mode_hint = false;
  TkxModeHintRequest m_pending_mode_hint_request;

  TkxShortcutConfig m_shortcut_config;
  bool m_modifier_shortcut_pending = false;
  bool m_modifier_shortcut_canceled = false;
  TkxShortcutAction m_modifier_shortcut_action = sa_input_mode_toggle;
  std::uint16_t m_modifier_shortcut_key_code = 0;
  bool m_chord_shortcut_pending = false;
  TkxShortcutAction m_chord_shortcut_action = sa_input_mode_toggle;
  std::uint16_t m_chord_shortcut_key_code = 0;
  std::uint64_t m_chord_shortcut_tick = 0;
  TkxTsfShortcutEventSource m_chord_shortcut_source = tses_key_sink;
  bool m_external_input_mode_transition_pending = false;
  TkxInputMode m_external_input_mode_target = im_chinese;
  std::uint64_t m_external_input_mode_transition_tick = 0;
  bool m_system_input_mode_prefix_pending = false;
  std::uint64_t m_system_input_mode_prefix_tick = 0;
  bool m_rejected_modifier_transition_pending = false;
  std::uint64_t m_rejected_modifier_transition_tick = 0;
  bool m_unconfigured_ctrl_space_pending = false;

  // Mode hints.
  TkxTimerId m_mode_hint_timer = 0;
  bool m_mode_hint_armed = false;
  TkxModeHintReason m_mode_hint_reason = mhr_focus;
  std::int32_t m_mode_hint_attempts = 0;
  std::uint32_t m_mode_hint_serial = 0;
  bool m_mode_hint_probed = false;
  bool m_mode_hint_protected = false;
  TkxTextContextPtr m_mode_hint_target;
  std::uint64_t m_mode_hint_target_tick = 0;
  std::uint64_t m_mode_hint_activation_tick = 0;
  std::uint64_t m_mode_hint_shown_until = 0;
};

// The process-wide input epoch: the first call answers 1.
std::uint64_t next_input_epoch();
// The session's activity event for the tray program, set once.
void signal_engine_active_event(bool active);

}  // namespace kx
