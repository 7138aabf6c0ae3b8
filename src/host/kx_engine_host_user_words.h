#pragma once
// The user-dictionary topic of TkxEngineHost: clearing, importing,
// exporting and forgetting user words. All sessions share one user
// dictionary, so a change made through one engine reaches every other
// engine's caches.
//
// Members of TkxEngineHost defined by this topic:
//   change_user_dictionary, clear_user_dictionary, import_user_words, export_user_words,
//   forget_user_words, list_candidate_penalties, remove_candidate_penalties.
#include <cstddef>
#include <cstdint>

#include "host/kx_engine_host.h"

namespace kx {

// FORGET_USER_WORDS runs in batches of at most this many entries (the pipe
// client's batch size), the first of kx_forget_first_batch_entries, each
// sized as an import's batch is (next_import_batch_entries) and taking the
// session's engine lock and the user-words gate for itself.
inline constexpr std::size_t kx_forget_batch_entries = 150;
inline constexpr std::size_t kx_forget_first_batch_entries = 20;

// IMPORT_USER_WORDS writes in batches, each under the session's engine lock
// and the user-words gate on its own: while a batch runs, every other
// session's key waits for it (its commit learns into the same database). A
// batch is sized to take about kx_import_batch_budget_ms by how long the one
// before took (on the host's clock), so a large dictionary, whose writes
// slow down as it grows, holds keys back no longer than a small one does.
inline constexpr std::uint64_t kx_import_batch_budget_ms = 20;
inline constexpr std::size_t kx_import_first_batch_entries = 50;
inline constexpr std::size_t kx_import_batch_max_entries = 5000;
// The next batch's size after a batch of last_entries that took last_ms: at
// most twice the last, so one fast batch never makes a long one.
std::size_t next_import_batch_entries(std::size_t last_entries, std::uint64_t last_ms);

// A user-dictionary command whose write finds the user dictionary locked by
// another process (a second host, an sqlite3 shell, a backup) tries again
// every kx_user_command_lock_retry_ms, holding none of the host's locks in
// between, for up to kx_user_command_lock_patience_ms on the host's clock,
// and not once the host is stopping.
inline constexpr std::uint64_t kx_user_command_lock_patience_ms = 60000;
inline constexpr int kx_user_command_lock_retry_ms = 50;
class TkxUserDictionaryLockWait {
 public:
  explicit TkxUserDictionaryLockWait(TkxEngineHost& host);
  // After a try that found the lock taken: pauses and answers true when
  // the command should try again, false (said in the log) when it gives up.
  bool pause();

 private:
  TkxEngineHost& m_host;
  std::uint64_t m_first_tick = 0;
  bool m_said = false;
};

}  // namespace kx
