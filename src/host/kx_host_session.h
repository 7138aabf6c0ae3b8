#pragma once
// One client session of the engine host: its engine, and a copy of everything
// its candidate window shows. The main thread draws the window and checks
// clicks against this copy, never against the engine a pipe thread may be
// running. Two generation counters let later consumers (a click, a queued
// window refresh, a background model result) see that what they refer to was
// replaced in the meantime.
//
// The engine is used only with the session's m_engine_lock held (the lock of
// this one session, so one long key holds back no other session); every
// other field is read and written with the owner's m_lock held as well.
// m_engine_lock is taken before the owner's m_lock, never while holding it.
// Window calls happen on the main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/kx_ipc_common.h"
#include "common/kx_types.h"
#include "host/kx_candidate_window_intf.h"
#include "host/kx_host_completion_tasks.h"

namespace kx {

class TkxEngine;
class TkxEngineHost;
struct TkxLongNeuralCompletionResult;

// Names one session object across threads: a session reclaimed and created
// again under the same id has another instance id.
struct TkxHostSessionRef {
  std::u16string session_id;
  std::uint64_t instance_id = 0;
  friend bool operator==(const TkxHostSessionRef&, const TkxHostSessionRef&) = default;
};

// What an engine shows after a change of its own (a rebuilt or edited list):
// the candidates and the completion, the paging and the composition, read
// under the engine's lock and stored into its session under the host's.
struct TkxEngineShownState {
  TkxCandidateList candidates;
  TkxOneKeyCompletion completion;
  std::int32_t page_index = 0;
  std::int32_t page_count = 0;
  std::int32_t selected_index = 0;
  std::u16string composition;
};
TkxEngineShownState read_engine_shown_state(TkxEngine& engine);

// Row labels when the engine names none.
inline constexpr char16_t kx_default_candidate_selection_keys[] = u"123456789";

class TkxHostSession {
 public:
  // owner may be null (then no models, no lock and no owner callbacks are
  // used). Without owned_engine a new engine is made from the configuration.
  TkxHostSession(TkxEngineHost* owner, const std::u16string& session_id, std::uint64_t instance_id,
                 const TkxEngineConfig& config, bool defer_optional_dictionary_models,
                 std::unique_ptr<TkxEngine> owned_engine = nullptr);
  // Frees the candidate window first, then the engine.
  ~TkxHostSession();
  TkxHostSession(const TkxHostSession&) = delete;
  TkxHostSession& operator=(const TkxHostSession&) = delete;

  TkxHostSessionRef ref() const { return {m_session_id, m_instance_id}; }

  // --- Lifecycle -------------------------------------------------------------
  void touch();
  void reactivate();
  void request_release();
  void adopt_session_id(const std::u16string& session_id);

  // --- Candidate state -------------------------------------------------------
  // Keeps a new state handed out by the engine; bumps the generations only
  // when something a window or a click could see changed.
  void store_candidates(const TkxCandidateList& candidates, std::int32_t page_index, std::int32_t page_count,
                        std::int32_t selected_index, const std::u16string& preedit_text,
                        const TkxOneKeyCompletion& one_key_completion);
  void store_candidates(const TkxEngineShownState& shown) {
    store_candidates(shown.candidates, shown.page_index, shown.page_count, shown.selected_index, shown.composition,
                     shown.completion);
  }
  void clear_candidates();
  std::uint64_t candidate_generation() const { return m_candidate_generation; }
  bool has_candidates() const;
  bool has_dirty_candidates() const { return m_candidate_dirty; }
  // Makes a clicked row the engine's selection; false and no change when the
  // click refers to rows the user no longer sees.
  bool prepare_candidate_selection(std::int32_t page_index, std::int32_t candidate_index, std::uint64_t generation);
  // Background results; applied only while the task is still current.
  bool apply_one_key_rerank(const TkxOneKeyRerankTask& task, std::int32_t chosen, std::uint64_t& new_generation);
  bool apply_long_neural_completion(const TkxLocalCompletionTask& task,
                                    const TkxLongNeuralCompletionResult& completion_result,
                                    std::uint64_t& new_generation);
  // Hands a changed configuration to the engine. The window's appearance is
  // not touched here (this runs on pipe threads): the state is marked dirty
  // and the next main-thread fill applies it.
  void update_config(const TkxEngineConfig& config);

  // --- Caret -------------------------------------------------------------------
  void set_caret(TkxPoint point, bool has_caret, std::int32_t line_height, bool terminal_like_target,
                 bool comless_target);
  TkxPoint anchor_at_input_start(TkxPoint point, std::int32_t line_height, std::int32_t input_start_offset,
                                 bool input_start_valid);
  void forget_input_start();
  bool needs_candidate_refresh(TkxPoint point, bool has_caret, std::int32_t line_height, bool terminal_like_target,
                               bool comless_target) const;

  // --- Candidate window (main thread) ----------------------------------------
  void warm_candidate_window();
  // With no candidates: hides the window (the generation's content counts as
  // shown) and answers true.
  bool hide_window_without_candidates(std::uint64_t candidate_generation);
  void apply_candidate_content_only(std::uint64_t candidate_generation);
  void apply_candidate_state(TkxPoint caret, bool has_caret, std::int32_t line_height, bool terminal_like_target,
                             bool comless_target, TkxCaretAnchorSource source, std::int32_t anchor_score,
                             std::uint64_t candidate_generation);
  void hide_candidate_window();
  // Requesting threads, under m_lock: records a caret report for the main
  // thread; should_queue tells the caller to queue one placement closure.
  void stage_candidate_apply(TkxPoint caret, bool has_caret, std::int32_t line_height, bool terminal_like_target,
                             bool comless_target, TkxCaretAnchorSource source, std::int32_t anchor_score,
                             bool& should_queue);
  // Keeps a caret report as the one the queued placement applies.
  void keep_pending_candidate_apply(TkxPoint caret, bool has_caret, std::int32_t line_height, bool terminal_like_target,
                                    bool comless_target, TkxCaretAnchorSource source, std::int32_t anchor_score);
  bool consume_pending_candidate_apply(TkxPoint& caret, bool& has_caret, std::int32_t& line_height,
                                       bool& terminal_like_target, bool& comless_target, TkxCaretAnchorSource& source,
                                       std::int32_t& anchor_score, std::uint64_t& candidate_generation);
  // The window's row-click handler (also called directly by tests).
  TkxCandidateClickResult handle_candidate_click(std::int32_t page_index, std::int32_t candidate_index,
                                                 std::uint64_t generation);

  // --- Fields (in the order the host reads them) -------------------------------
  TkxEngineHost* m_owner = nullptr;
  std::u16string m_session_id;
  // The timing note of this session's last key that read a page back (guarded
  // by the host's m_lock); a key reply carries it, so one client never sees
  // another's typing.
  std::u16string m_last_lookup_perf_info;
  std::uint64_t m_instance_id = 0;
  std::uint64_t m_last_activity_tick = 0;
  bool m_release_requested = false;
  std::unique_ptr<TkxEngine> m_engine;
  std::recursive_mutex m_engine_lock;
  std::unique_ptr<IkxCandidateWindow> m_candidate_window;
  // The last caret the window was placed at that lay on a screen (main
  // thread only).
  TkxPoint m_last_screen_caret;
  TkxPoint m_last_caret;
  bool m_has_caret = false;
  TkxInputStartAnchor m_input_start_anchor;
  std::int32_t m_caret_line_height = 0;
  bool m_terminal_like_target = false;
  bool m_comless_target = false;
  TkxCandidateList m_candidates;
  TkxCandidatePageList m_candidate_pages;
  TkxCandidateViewport m_candidate_viewport;
  TkxOneKeyCompletion m_one_key_completion;
  std::int32_t m_page_index = 0;
  std::int32_t m_page_count = 0;
  std::int32_t m_selected_index = 0;
  std::u16string m_preedit_text;
  bool m_candidate_dirty = true;
  // The engine's generation of the page shown while it waits for its long
  // model work (kx_engine_host_page_models.h); 0 when the page is final.
  // The one-key completion's workers are not asked while it waits.
  std::uint64_t m_page_work_generation = 0;
  // The composition text the last key's reply carried: a finished page that
  // shows another one tells the text service.
  std::u16string m_reply_display_text;
  std::uint64_t m_candidate_generation = 0;
  std::uint64_t m_candidate_selection_generation = 0;
  bool m_quick_input_active = false;
  std::u16string m_candidate_selection_keys = kx_default_candidate_selection_keys;
  std::u16string m_raw_input_candidate;
  bool m_raw_input_selected = false;
  std::uint64_t m_selection_window = 0;
  std::uint64_t m_selection_epoch = 0;
  TkxCandidateClick m_click;
  TkxPoint m_pending_candidate_caret;
  bool m_pending_candidate_has_caret = false;
  std::int32_t m_pending_candidate_line_height = 0;
  bool m_pending_candidate_terminal_like_target = false;
  bool m_pending_candidate_comless_target = false;
  TkxCaretAnchorSource m_pending_candidate_source = casCursor;
  std::int32_t m_pending_candidate_score = INT32_MIN;
  std::uint64_t m_pending_candidate_generation = 0;
  bool m_candidate_apply_queued = false;
  TkxCaretAnchorSource m_last_candidate_source = casCursor;
  std::int32_t m_last_candidate_score = INT32_MIN;
  std::uint32_t m_last_candidate_apply_tick = 0;
  bool m_last_candidate_debug_mode = false;
  std::u16string m_debug_context;
  TkxLeftContextSource m_debug_context_source = lcs_none;
  bool m_debug_context_reported = false;

  // Platform hooks, taken from the owner at creation (tests set them
  // directly): the window a session gets, and the click-token post. Without
  // a factory the session records what its window is told; without a poster
  // every post fails (no text-service window to post to).
  TkxCandidateWindowFactory m_candidate_window_factory;
  TkxPostCandidateClick m_post_candidate_click;

 private:
  // A worker's answer for the candidates of (session_instance_id,
  // candidate_generation), applied by `apply` only while they are still the
  // session's current ones; then the completion is read again and the
  // candidates' generation moves on (new_generation).
  bool apply_worker_answer(std::uint64_t session_instance_id, std::uint64_t candidate_generation,
                           const std::function<bool(TkxEngine&)>& apply, std::uint64_t& new_generation);
  void rebuild_candidate_pages(bool reset);
  void ensure_candidate_window();
  TkxCandidateCodeHint candidate_code_hint();
  void push_debug_context();
  void fill_candidate_window_if_needed();
  void handle_remove_user_candidate(std::int32_t candidate_index);
  void handle_candidate_context_menu();
};

}  // namespace kx
