#pragma once
// The key topic of TkxEngineHost (kx_engine_host_keys.cpp): TEST_KEY,
// PROCESS_KEY and SELECT_CANDIDATE.
//
// Members of TkxEngineHost defined by this topic: test_key, process_key,
// process_key_admitted. Space first waits for the page it commits from to be
// finished (kx_engine_host_page_models.h).
//
// process_key_admitted runs one key as a sequence of named steps over a
// TkxKeyRun, the working record of one request:
//   1. key_gate_stops           toggle gate (Ctrl/Alt keys that are not ours)
//   2. admit_key_epoch          epoch admission, under the session's engine lock from here
//   3. prepare_key_selection    plain key or click token
//   4. run_engine_key           dictionary reload check and the engine call
//   5. sync_key_modes           the engine's modes into the reply and host
//   6. read_key_page            commit, page read back, debug line
//   7. store_key_page           stored candidates and the window staging
//   8. queue_key_window_tasks   main-thread tasks, after the engine lock is released,
//                               and the page's open model work to its worker
//   9. log_key_timing           the perf line
// and then the configuration file is written when a toggle changed it.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/kx_ipc_keys.h"
#include "common/kx_timing_note.h"
#include "common/kx_types.h"
#include "engine/core/kx_page_model_work.h"
#include "host/kx_host_session.h"

namespace kx {

class TkxEngineHost;
class TkxHostSession;
using TkxHostSessionPtr = std::shared_ptr<TkxHostSession>;

// What the main-thread tasks of one key request share.
struct TkxKeyTaskRecord {
  std::u16string session_id;
  TkxEngineHost* host = nullptr;
  std::uint64_t instance_id = 0;
  std::uint64_t generation = 0;
};

// The working state of one PROCESS_KEY or SELECT_CANDIDATE.
struct TkxKeyRun {
  TkxKeyRun(const TkxKeyRequest& key_request, TkxKeyReply& key_reply) : request(key_request), reply(key_reply) {}

  const TkxKeyRequest& request;
  TkxKeyReply& reply;
  std::shared_ptr<TkxKeyTaskRecord> task;
  TkxHostSession* session = nullptr;
  bool debug = false;
  bool hide = false;
  bool should_queue = false;
  bool content_refresh = false;
  bool config_changed = false;
  TkxEngineConfig config_to_save;
  TkxEngineConfig engine_config;
  std::uint64_t start_tick = 0;
  std::uint64_t reload_ms = 0;
  std::uint64_t proc_ms = 0;
  std::uint64_t read_ms = 0;
  std::uint64_t total_ms = 0;
  // The reply's host timing: when the request came in, the engine's key and
  // the page's read and store after it (steady clock, microseconds), and
  // the processor time this thread spent on both.
  std::chrono::steady_clock::time_point arrived = std::chrono::steady_clock::now();
  std::int64_t engine_us = 0;
  std::int64_t page_us = 0;
  std::int64_t engine_cpu_us = 0;
  // The page read back by read_key_page for store_key_page.
  TkxEngineShownState shown;
  // The open questions of that page, when it waits for its long model work
  // (kx_engine_host_page_models.h); handed to the worker after the key.
  bool page_work_pending = false;
  TkxPageModelWork page_work;
};

// The longest composition a letter key extends: past it a letter or an
// apostrophe is taken and changes nothing. Well above what a long sentence
// typed in one go needs (about 80 letters for the longest clauses people
// type), and still a bound on what one key makes the engine work over.
// A long key costs only its own session: each session's engine has its own
// lock, and a session's backlog is refused rather than left to hold the
// pipe threads (kx_session_waiting_requests).
inline constexpr std::size_t kx_max_composition_letters = 256;

// Whether the key would extend a composition already at the bound: a
// letter, the apostrophe, and the semicolon of a double-pinyin layout that
// spells a final with it (held back like the letter before it, it must not
// commit the composition as punctuation instead).
bool composition_is_full(const std::u16string& composition, std::uint16_t key_code, const TkxKeyState& key_state,
                         TkxPinyinInputScheme scheme = pis_full_pinyin);

// lookup_timing_without_typed_text: common/kx_timing_note.h.
// Ctrl and Alt combinations belong to the application, except the toggle
// shortcuts the engine itself acts on.
bool toggle_gate_passes(const TkxEngineConfig& config, std::uint16_t key_code, const TkxKeyState& key_state);

// The session of the id with its engine lock held (lock_session_engine)
// after acquire_session: a reclaim on the main thread may have taken it out
// of the table in between, and then a fresh one is acquired. Null only when
// the host keeps losing it. The pointer keeps the session alive while the
// request works on it.
TkxHostSessionPtr acquire_session_locked(TkxEngineHost& host, const std::u16string& session_id,
                                         std::unique_lock<std::recursive_mutex>& engine_lock);

}  // namespace kx
