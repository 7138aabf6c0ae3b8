#pragma once
// The engine host service: one object per host process, shared by every pipe
// server thread. It owns the client sessions (one engine each), the prebuilt
// standby session, the configuration all sessions share, the input epochs,
// the maintenance thread and the two named activity events the tray program
// waits on.
//
// Locking: each session's engine has a lock of its own
// (TkxHostSession::m_engine_lock), held for the engine work of a request, so
// a long key of one session holds back no other session. m_lock guards every
// field below and every session's other fields; it is held briefly, and never
// while waiting for an engine lock: the order is m_session_create_lock, then
// one session's engine lock, then m_lock. All are recursive: the operations
// call one another with the locks held. Work on several sessions takes their
// engine locks one at a time (sessions_snapshot, lock_session_engine).
//
// Sessions are shared pointers: a pointer handed out by acquire_session stays
// valid after a reclaim took the session out of the table, but the caller
// must look the id up again under m_lock (find_session_locked) before it
// works on the engine, so a reclaimed session is never used, only kept
// alive. Window work happens on the main thread only (run_on_main_thread /
// post_to_main_thread); the main-thread closures look the session up again by
// id and instance id.
//
// Everything is public: the host is split into topic files and the tests
// drive its parts directly. Outside code uses the request operations only.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "common/kx_candidate_click_channel.h"
#include "common/kx_ipc_common.h"
#include "common/kx_ipc_keys.h"
#include "common/kx_types.h"
#include "host/kx_candidate_window_intf.h"
#include "host/kx_mode_hint_window_intf.h"

namespace kx {

class TkxEngine;
class TkxHostSession;
struct TkxHostSessionRef;
class TkxInputEpochs;
enum TkxInputEpochDecision : std::uint8_t;  // host/kx_input_epoch.h
class TkxMaintenanceThread;
class TkxAutoResetEvent;
class TkxNamedEvent;
class TkxTaskLoop;
class IkxCharLm;
class IkxLongLocalRepair;
class TkxCharLmHost;
class TkxTabSettler;
class TkxPageModelHost;
struct TkxPageModelTask;
struct TkxPageModelWork;

using TkxHostSessionPtr = std::shared_ptr<TkxHostSession>;

// The live sessions a host keeps at most: far above the applications one user
// types into, low enough that a flood of ids cannot exhaust memory.
inline constexpr std::size_t kx_max_live_sessions = 128;

// The requests of one session that may wait behind the one it runs. A
// client sends one key at a time, so more than these are a backlog (a
// client that stopped reading, a burst of retries) and are refused at once:
// otherwise they hold the pipe threads every other session is served by.
inline constexpr std::uint32_t kx_session_waiting_requests = 1;

// How long Space waits for the page of the key before it to be finished by
// the page model worker (kx_page_model_host.h) before it commits the page
// shown: about what the long model work of a slow key costs, far below the
// text service's 3 s for a key.
inline constexpr std::int32_t kx_space_page_wait_ms = 50;

// Builds the engine of a new session; null means "the session's default
// engine". Tests pass engines over fixture dictionaries.
using TkxEngineFactory =
    std::function<std::unique_ptr<TkxEngine>(const TkxEngineConfig& config, bool defer_optional_dictionary_models)>;

struct TkxEngineHostOptions {
  // The main thread's loop: window work and waited-for hand-offs run there.
  // Null runs that work on the calling thread (tests without a loop).
  TkxTaskLoop* main_loop = nullptr;
  // The configuration file; empty means default_config_path().
  std::u16string config_path;
  TkxEngineFactory engine_factory;
  // The program starts its maintenance thread at once; tests may drive the
  // duties themselves instead.
  bool start_maintenance_thread = true;
  // The program folder whose "char_lm" subfolder holds the character model
  // and which holds the runtime libraries; empty runs without the model
  // hosts (the engines then keep their baseline ranking).
  std::u16string model_program_dir;
  // The deadline of each character-model call; 0 runs without one (tests on
  // loaded machines).
  std::int32_t char_lm_timeout_ms = 100;
  // Carries a candidate click to the text service's click window; empty:
  // clicks on a window named by a text service are rejected.
  TkxPostCandidateClick post_candidate_click;
  // Tells the text service of a key's window that the key's finished page
  // shows another composition text; empty: the composition keeps the key's.
  std::function<bool(const TkxCompositionUpdate& update)> post_composition_update;
};

class TkxEngineHost {
 public:
  // Raises what loading the configuration raises; nothing is left running.
  static std::unique_ptr<TkxEngineHost> create(const TkxEngineHostOptions& options = {});
  // Runs on the main thread, after the pipe threads ended: it waits for the
  // maintenance thread (draining the main loop for it) before it frees
  // anything, and withdraws the window work still queued for this host.
  ~TkxEngineHost();
  TkxEngineHost(const TkxEngineHost&) = delete;
  TkxEngineHost& operator=(const TkxEngineHost&) = delete;

  // ---- Requests of the pipe protocol ----

  // Key requests.
  bool test_key(const std::u16string& session_id, std::uint16_t key_code, const TkxKeyState& key_state, bool& handled);
  // PROCESS_KEY and SELECT_CANDIDATE (kx_engine_host_keys.h); false answers
  // "ERROR\tfailed".
  bool process_key(const TkxKeyRequest& request, TkxKeyReply& reply);

  // Session commands.
  void reset_session(const std::u16string& session_id, bool preserve_document_context, std::uint64_t input_epoch);
  void update_caret(const std::u16string& session_id, const TkxPoint& caret_point, bool has_caret,
                    std::int32_t line_height, bool terminal_like_target, bool comless_target,
                    TkxCaretAnchorSource source, std::int32_t anchor_score, std::int32_t input_start_offset,
                    bool input_start_valid);
  void show_mode_hint(const TkxPoint& point, std::int32_t line_height, TkxModeHintReason reason);
  void hide_mode_hint();
  void update_surrounding(const std::u16string& session_id, const std::u16string& left_context,
                          const std::u16string& document_key, const std::u16string& document_snapshot);

  // State, variant, shortcut and activity commands.
  bool get_state(const std::u16string& session_id, TkxInputMode& input_mode, bool& full_width_mode,
                 bool& punctuation_full_width);
  bool set_state(const std::u16string& session_id, TkxInputMode input_mode, bool full_width_mode,
                 bool punctuation_full_width, const std::u16string& state_source);
  bool get_shortcut_config(const std::u16string& session_id, TkxShortcutConfig& shortcuts);
  bool get_dictionary_variant(const std::u16string& session_id, TkxDictionaryVariant& variant);
  bool set_dictionary_variant(const std::u16string& session_id, TkxDictionaryVariant variant);
  bool get_active(bool& active);
  // The page the session's window shows, as text (main thread, waited for),
  // once it is final or final_wait_ms passed; false without such a session
  // or window.
  bool get_candidate_page(const std::u16string& session_id, TkxShownCandidatePage& page,
                          std::int32_t final_wait_ms = 0);
  bool set_active(const std::u16string& session_id, bool active);
  bool release_session(const std::u16string& session_id);
  bool reload_config_now();

  // User-dictionary commands.
  bool clear_user_dictionary(const std::u16string& session_id);
  bool import_user_words(const std::u16string& session_id, const std::u16string& path, std::int32_t& entries,
                         std::int32_t& imported);
  bool export_user_words(const std::u16string& session_id, const std::u16string& path, std::int32_t& exported);
  bool forget_user_words(const std::u16string& session_id, const std::vector<TkxUserWordImportEntry>& entries,
                         std::int32_t& removed);
  // The penalties the user data holds (words and segment paths passed over),
  // for the learned-words window, and the removal of chosen ones.
  bool list_candidate_penalties(const std::u16string& session_id, std::vector<TkxCandidatePenaltyEntry>& entries);
  bool remove_candidate_penalties(const std::u16string& session_id,
                                  const std::vector<TkxCandidatePenaltyEntry>& entries, std::int32_t& removed);

  // ---- Internals (the topic files and tests) ----

  // kx_engine_host.cpp: configuration.
  double config_write_time();
  void persist_engine_config(const TkxEngineConfig& config);
  bool reload_engine_config(bool force);
  bool reload_engine_config_if_changed() { return reload_engine_config(false); }
  void apply_config_to_all_sessions(const TkxEngineConfig& config);
  void push_config_to_session(TkxHostSession* session);
  void push_char_lm_to_workers();

  // kx_engine_host.cpp: session table and activity.
  // Null when the table is full of focused sessions (m_max_live_sessions).
  TkxHostSessionPtr acquire_session(const std::u16string& session_id);
  // Before a session is created: reclaims the sessions idle the longest
  // while the table is full; false when every live session is focused. The
  // caller holds m_session_create_lock, not m_lock.
  bool make_room_for_session();
  // A new session object (no lock needed): its engine from m_engine_factory.
  // The last reference dropped off the main thread frees it on the main
  // thread, so its window is never touched elsewhere.
  TkxHostSessionPtr make_session(const std::u16string& session_id, std::uint64_t instance_id,
                                 const TkxEngineConfig& config, bool defer_optional_dictionary_models);
  // The table's session of the id, or null; the caller holds m_lock.
  TkxHostSession* find_session_locked(const std::u16string& session_id);
  // The same, only when it still has the instance id; the caller holds m_lock.
  TkxHostSession* find_session_locked(const std::u16string& session_id, std::uint64_t instance_id);
  // Takes the engine lock of the table's session of the id (and of this
  // instance when instance_id is not 0) and checks under m_lock that it is
  // still the table's session. The caller holds neither m_lock nor the
  // engine lock of another session. Null, with engine_lock not owning, when
  // there is none.
  TkxHostSessionPtr lock_session_engine(const std::u16string& session_id,
                                        std::unique_lock<std::recursive_mutex>& engine_lock,
                                        std::uint64_t instance_id = 0);
  // The table's sessions now, for work on each in turn.
  std::vector<TkxHostSessionPtr> sessions_snapshot();
  void mark_session_active(const std::u16string& session_id, bool active);
  void note_session_input(const std::u16string& session_id);
  bool has_recent_input_activity();
  void queue_session_prewarm(const std::u16string& session_id);
  void drop_session_prewarm(const std::u16string& session_id);
  std::uint64_t tick_now() const;  // the 64-bit millisecond tick

  // kx_engine_host.cpp: session turns. A pipe request that works on its
  // session's engine enters one of the session's turns first: one request
  // runs and kx_session_waiting_requests more may wait for it; false, with
  // nothing counted, when they are all taken. Counted by id, so a request
  // that creates its session is counted too.
  bool enter_session_turn(const std::u16string& session_id);
  void leave_session_turn(const std::u16string& session_id);
  // The turns of the id taken now (tests).
  std::uint32_t session_turns_taken(const std::u16string& session_id);

  // kx_engine_host.cpp: main-thread hand-off. run_on_main_thread waits (an
  // exception of the closure comes back to the caller) and is false when the
  // main loop went away before the closure ran; post_to_main_thread queues
  // without waiting.
  bool run_on_main_thread(const std::function<void()>& closure);
  void post_to_main_thread(std::function<void()> closure);
  bool on_main_thread() const;
  // Waits for a thread that is ending; keeps the main loop draining when
  // called on it. A thread that does not exist counts as ended.
  bool wait_for_thread_exit(TkxMaintenanceThread* thread, int timeout_ms);

  // kx_engine_host_maintenance.cpp: the maintenance duties.
  void build_standby_session();
  void perform_session_prewarm();
  void reclaim_idle_sessions();
  bool reclaim_session_on_ui_thread(const std::u16string& session_id, std::uint64_t instance_id,
                                    std::uint64_t last_activity_tick, const char* reason);
  // Hands the heap's free memory back to the system (m_release_free_memory)
  // once the user paused kx_memory_release_pause_ms after typing, or after an
  // engine was freed: what a key or an engine left freed between the blocks
  // in use stays resident otherwise.
  void release_free_memory();
  // Writes the learning each session kept while another process held the
  // user dictionary's write lock, now that it may be free (sessions busy
  // with a request are left to their own next batch).
  void write_kept_learning();
  // One cycle of the duties, as the maintenance thread runs it.
  void run_maintenance_cycle();

  // kx_engine_host_checkpoint.cpp.
  void checkpoint_user_dictionary();

  // kx_engine_host_state_commands.cpp.
  void hide_listed_candidate_windows(const std::vector<TkxHostSessionRef>& list);

  // kx_engine_host_user_words.cpp.
  bool change_user_dictionary(const std::u16string& session_id, const std::function<bool(TkxEngine&)>& action);

  // kx_engine_host_keys.cpp: process_key without the in-flight count.
  bool process_key_admitted(const TkxKeyRequest& request, TkxKeyReply& reply);

  // kx_engine_host_page_models.cpp: the first page's long model work off the
  // key's path.
  // Makes the worker (create, with a main loop).
  void start_page_model_worker();
  // Whether the sessions' engines defer their pages' long model work.
  bool page_models_deferred() const;
  // Hands the open questions of the session's page to the worker (no lock
  // held); the session's page waits from the store of the key's page on.
  void offer_page_model_work(const TkxHostSessionRef& session, TkxPageModelWork work);
  // Main thread: the answers of a task, for the page if it still waits.
  void apply_page_model_answers(const TkxPageModelTask& task);
  // m_lock held: tells the text service of the key's window the finished
  // page's composition text when it is not the one the key's reply carried.
  void post_final_composition(TkxHostSession& session, std::u16string final_text);
  // Waits up to wait_ms (the clock's) for the session's page to be finished
  // or dropped; no lock held. False when it still waits.
  bool wait_for_final_page(const std::u16string& session_id, std::int32_t wait_ms);

  // kx_engine_host_session_commands.cpp.
  // Main thread: places and fills the window of a session from the candidate
  // state a request staged for it; nothing when the session is gone or has
  // nothing staged.
  void apply_staged_candidate_state(const std::u16string& session_id, std::uint64_t instance_id);
  void reset_session_admitted(const std::u16string& session_id, bool preserve_document_context,
                              std::uint64_t input_epoch);
  bool remove_user_candidate(const std::u16string& session_id, std::int32_t candidate_index);
  static bool candidate_is_partial(const TkxCandidate& candidate);
  static bool candidate_is_removable(const TkxCandidate& candidate);

  // kx_engine_host_epochs.cpp (input epochs): the caller holds m_lock.
  void trim_input_epochs_locked();
  // admit, with the "[WARN] dropped late" line for a stale request.
  TkxInputEpochDecision report_input_epoch_drop(const std::u16string& session_id, std::uint64_t epoch,
                                                const char* label);
  bool admit_reset_epoch(const std::u16string& session_id, std::uint64_t epoch);

  // ---- Fields (guarded by m_lock unless said otherwise) ----

  std::map<std::u16string, TkxHostSessionPtr> m_sessions;
  std::set<std::u16string> m_active_sessions;
  std::u16string m_active_owner_session_id;
  std::deque<std::u16string> m_session_prewarm_queue;
  std::set<std::u16string> m_session_prewarm_pending;
  std::recursive_mutex m_lock;
  std::recursive_mutex m_session_create_lock;
  // Turns taken per session id (enter_session_turn), under their own lock:
  // taken and given back without touching m_lock. Only ids with a request
  // in progress have an entry.
  std::mutex m_session_turns_lock;
  std::map<std::u16string, std::uint32_t> m_session_turns;
  // Every session's engine writes the one user database through a
  // connection of its own. A key holds this shared (its commit learns), an
  // import batch exclusively: a key waits for at most the running batch, and
  // no batch holds SQLite's write lock while another session's commit needs
  // it (that commit would wait out its busy time-out and go unlearned).
  // Taken before any engine lock.
  std::shared_mutex m_user_words_gate;
  TkxHostSessionPtr m_standby_session;
  bool m_standby_building = false;
  std::unique_ptr<TkxAutoResetEvent> m_maintenance_wakeup;
  std::unique_ptr<TkxNamedEvent> m_active_state_event;
  std::unique_ptr<TkxNamedEvent> m_inactive_state_event;
  std::unique_ptr<TkxMaintenanceThread> m_maintenance_thread;
  std::u16string m_config_path;
  double m_last_config_write = 0;
  std::uint64_t m_last_config_check_tick = 0;
  std::uint64_t m_last_user_activity_tick = 0;
  std::uint64_t m_last_user_dict_checkpoint_attempt_tick = 0;
  std::uint64_t m_last_user_dict_checkpoint_activity_tick = 0;
  std::uint64_t m_next_session_instance_id = 0;
  // Live sessions at most (each holds an engine); set by tests.
  std::size_t m_max_live_sessions = kx_max_live_sessions;
  // Set (not guarded) when the program is asked to stop: long commands end
  // at their next step instead of holding the stop back.
  std::atomic<bool> m_stopping{false};
  TkxEngineConfig m_config;
  // The model hosts come later; the engines get these as they are (null).
  std::shared_ptr<IkxLongLocalRepair> m_long_local_repair;
  std::shared_ptr<IkxCharLm> m_char_lm;
  std::unique_ptr<TkxInputEpochs> m_input_epochs;

  // Not guarded: set once by create.
  TkxTaskLoop* m_main_loop = nullptr;
  TkxEngineFactory m_engine_factory;

  // ---- Fields added by the other topics ----
  // (each under a comment naming its topic)

  // Candidate and mode-hint windows (main thread only). The factories decide
  // which window implementation a session and the host get; empty ones give
  // the recording windows. The click poster and the tray-menu request are
  // the platform's way to reach the text service's and the tray's windows;
  // without them a click token cannot be posted and the menu is not shown.
  // The composition update poster tells the text service of a finished
  // page's composition text (kx_engine_host_page_models.cpp).
  std::unique_ptr<IkxModeHintWindow> m_mode_hint_window;
  TkxCandidateWindowFactory m_candidate_window_factory;
  TkxModeHintWindowFactory m_mode_hint_window_factory;
  TkxPostCandidateClick m_post_candidate_click;
  std::function<bool(const TkxCompositionUpdate& update)> m_post_composition_update;
  std::function<void()> m_post_tray_menu_request;

  // Memory (kx_engine_host_maintenance.cpp; maintenance thread only). The
  // release itself: release_free_heap_memory, set by create; tests count
  // the calls.
  std::function<void()> m_release_free_memory;
  // Unmaps the resident pages of the read-only file mappings once a standby
  // is built (release_all_file_mapping_pages, set by create; tests count the
  // calls): the start-up code and tables of the program and its libraries,
  // which loading the first sessions ran through once, stay resident
  // otherwise. What the keys use comes back from the system's file cache on
  // first use.
  std::function<void()> m_release_file_pages;
  // The typing and the frees the last release came after.
  std::uint64_t m_last_memory_release_activity_tick = 0;
  bool m_engine_freed_since_memory_release = false;

  // Model hosts and the one-key completion's workers (set by create when
  // the options name a model folder; the settler needs the main loop).
  std::shared_ptr<TkxCharLmHost> m_char_lm_host;
  std::unique_ptr<TkxTabSettler> m_tab_settler;
  // The page model worker (kx_engine_host_page_models.h), and the signal of a
  // session's page finished or dropped (with m_lock).
  std::unique_ptr<TkxPageModelHost> m_page_model_host;
  std::condition_variable_any m_page_settled;
  // The live session of the id and instance id (m_lock held), for answers.
  TkxHostSessionPtr find_live_session_locked(const std::u16string& session_id, std::uint64_t instance_id);

 private:
  TkxEngineHost() = default;
  void destroy_fields();
};

}  // namespace kx
