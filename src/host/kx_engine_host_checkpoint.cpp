// The idle-time checkpoint of the user dictionary's write-ahead log: once the
// user has stopped typing for a while, fold the log back into the database on
// a connection of our own. One process at a time, never waiting for another.
#include "host/kx_engine_host_checkpoint.h"

#include <mutex>

#include "common/kx_config.h"
#include "common/kx_log.h"
#include "common/kx_text.h"
#include "dictionary/kx_sqlite.h"
#include "host/kx_engine_host.h"
#include "host/kx_engine_host_format.h"
#include "host/kx_host_log.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_named_mutex.h"

namespace kx {

namespace {

// Processes meet through this name, so each one that checkpoints the dictionary must use the same
// text.
constexpr char kx_user_dict_checkpoint_mutex_name[] = "Local\\VireluneImeUserDictCheckpoint";
constexpr std::uint64_t kx_checkpoint_idle_ms = 5000;
constexpr std::uint64_t kx_checkpoint_retry_ms = 5000;
// Read-write, create.
constexpr int kx_checkpoint_open_flags = 6;

}  // namespace

// Copies the ticks under m_lock, rejects the cases that are not due, then works on the database
// without m_lock, so requests that need that lock are not held up by disk work.
void TkxEngineHost::checkpoint_user_dictionary() {
  std::u16string path;
  bool debug_mode = false;
  std::uint64_t activity = 0;
  std::uint64_t covered = 0;
  std::uint64_t attempt = 0;
  {
    std::lock_guard lock(m_lock);
    path = user_dict_path();
    debug_mode = m_config.debug_mode;
    activity = m_last_user_activity_tick;
    covered = m_last_user_dict_checkpoint_activity_tick;
    attempt = m_last_user_dict_checkpoint_attempt_tick;
  }
  const std::uint64_t now = tick_now();
  if (path.empty() || !file_exists(u8(path))) return;
  if (activity == 0) return;
  // The first test keeps the unsigned subtraction from wrapping. With activity at 10000, a now of
  // 14999 is too early and 15000 is due.
  if (now < activity || now - activity < kx_checkpoint_idle_ms) return;
  if (activity <= covered) return;
  if (attempt != 0 && (now < attempt || now - attempt < kx_checkpoint_retry_ms)) return;
  if (has_recent_input_activity()) return;

  TkxNamedMutex mutex(kx_user_dict_checkpoint_mutex_name);
  const TkxMutexWait wait = mutex.acquire(0);
  // An abandoned mutex is owned too: its last holder ended without releasing it.
  if (wait != TkxMutexWait::mw_acquired && wait != TkxMutexWait::mw_abandoned) return;
  {
    std::lock_guard lock(m_lock);
    // Stamped before the work, so a failure also waits out the retry time, but after the mutex is
    // won, so losing it costs no delay.
    m_last_user_dict_checkpoint_attempt_tick = now;
  }

  int busy = -1;
  int log_frames = -1;
  int checkpointed = -1;
  std::u16string error;
  bool ok = false;
  {
    // The inner block closes the connection before the mutex is released at the end of the method.
    TkxSqliteConnection connection(path);
    prepare_private_database_file(u8(path));
    if (connection.open(kx_checkpoint_open_flags)) {
      connection.exec(u"PRAGMA busy_timeout=250;");
      ok = connection.checkpoint_wal_truncate(busy, log_frames, checkpointed, error);
    } else {
      error = connection.errmsg();
    }
  }

  if (ok) {
    {
      std::lock_guard lock(m_lock);
      // Records the tick copied at the start, not the present one, so input that arrived during
      // the checkpoint stays uncovered and makes another one due.
      if (m_last_user_dict_checkpoint_activity_tick < activity) m_last_user_dict_checkpoint_activity_tick = activity;
    }
    if (debug_mode)
      host_log_info(host_format("[DEBUG] user_dict wal_checkpoint busy=%d log=%d checkpointed=%d idle=%d", busy,
                                log_frames, checkpointed, static_cast<int>(now - activity)));
  } else if (debug_mode) {
    host_log_info(host_format("[DEBUG] user_dict wal_checkpoint skipped busy=%d log=%d checkpointed=%d err=%s", busy,
                              log_frames, checkpointed, u8(escape_log_text(error)).c_str()));
  }
  // The mutex is released and closed with its object.
}

}  // namespace kx
