// Store lifecycle: opening, reopening and closing the two databases, the
// freshness protocol of user data, learning batches and the settings slots.
#include "dictionary/kx_store_lifecycle.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "common/kx_log.h"
#include "common/kx_text.h"
#include "dictionary/kx_dictionary_connection.h"
#include "dictionary/kx_dictionary_schema.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_commit_learning.h"
#include "dictionary/kx_store_deferred_learning.h"
#include "dictionary/kx_store_maintenance.h"
#include "dictionary/kx_store_log.h"
#include "dictionary/kx_store_paths.h"
#include "platform/kx_clock.h"
#include "platform/kx_file_ops.h"

namespace kx {

namespace {

std::uint64_t now_tick() { return current_clock().now_ms(); }

// A database that should be ready is not.
bool store_needs_open(const TkxSqliteStore& s) {
  if (!s.m_ready) return true;
  if (!s.m_base_db_path.empty() && !s.m_base_ready) return true;
  if (!s.m_user_db_path.empty() && !s.m_user_ready) return true;
  return false;
}

// SQLite's verdict on a user database that would not open or take its
// schema: empty when the file reads as a sound database (the failure was
// something else: locked, read-only, out of space), else what is wrong.
std::u16string corruption_of(TkxSqliteConnection& db) {
  TkxSqliteStatement check(db, u"PRAGMA quick_check(1);");
  if (!check.ok()) {
    const std::u16string message = db.errmsg();
    if (message.find(u"not a database") != std::u16string::npos || message.find(u"malformed") != std::u16string::npos)
      return message;
    return {};
  }
  const int code = db.step(check.get());
  if (code == k_sqlite_row) {
    const std::u16string verdict = db.column_text(check.get(), 0);
    return verdict == u"ok" ? std::u16string() : verdict;
  }
  const std::u16string message = db.errmsg();
  if (message.find(u"not a database") != std::u16string::npos || message.find(u"malformed") != std::u16string::npos)
    return message;
  return {};
}

// Moves a corrupt user database (and its WAL and shared-memory files) aside
// under "<name>.corrupt-<ms>" so a fresh one can take its place: a file, or
// whatever else stands at the name (a folder, a link to a device). The path
// of the moved entry, or empty when it could not be moved.
std::u16string move_corrupt_user_file_aside(const std::u16string& path) {
  const std::u16string aside = path + u".corrupt-" + int_to_text(static_cast<std::int64_t>(current_clock().now_ms()));
  if (!rename_no_overwrite(u8(path), u8(aside))) return {};
  for (const char16_t* suffix : {u"-wal", u"-shm"})
    if (file_exists(u8(path + suffix))) move_file_no_overwrite(u8(path + suffix), u8(aside + suffix));
  return aside;
}

// Whether a schema step failed for what the file holds (its tables, its
// pages), not for a lock, the disk or the system: the file is then of no use
// to the store, as a corrupt one.
bool schema_failure_is_the_files(int code) {
  switch (code & 0xFF) {
    case k_sqlite_error:  // a table or index of the same name, other columns
    case 11:              // CORRUPT
    case 24:              // FORMAT
    case 26:              // NOTADB
      return true;
    default: return false;
  }
}

// One attempt: open the file and make sure it has the whole schema. failure
// gets SQLite's message of the step that failed, read before any later
// statement replaces it; unusable is set when the file itself is the reason.
bool open_user_file(TkxSqliteConnection& user, std::u16string& failure, bool& unusable) {
  failure.clear();
  unusable = false;
  // What the user typed is learned here: the file and the journals SQLite
  // makes beside it (which take its mode) are the user's alone.
  if (!user.opened()) prepare_private_database_file(u8(user.db_path()));
  if (!user.open(k_sqlite_open_default)) {
    failure = u"cannot open the file: " + user.open_failure();
    return false;
  }
  // Another opener of the same profile may be creating the file this very
  // moment: wait for it rather than fail at once and turn learning off.
  user.exec(u"PRAGMA busy_timeout=1000;");
  // One transaction: a new file gets its whole schema with one sync instead
  // of one per statement. What ran stays even when a later statement fails.
  // Taken as the writer from the start, so that two creators queue instead
  // of one failing on the lock upgrade.
  const bool batched = user.exec(u"BEGIN IMMEDIATE;");
  if (!batched) {
    failure = user.errmsg();
    // Another process holds the write lock (a second host, an sqlite3 shell,
    // a backup): a file whose schema is complete needs no write to be used,
    // and learning keeps its batches until the lock is free.
    const int code = user.last_result() & 0xFF;
    int version = 0;
    if ((code == k_sqlite_busy || code == k_sqlite_locked) && read_schema_version(&user, version) &&
        version >= k_dictionary_schema_version) {
      failure.clear();
      return true;
    }
  }
  bool ready = ensure_schema(&user);
  if (!ready && failure.empty()) failure = user.errmsg();
  if (!ready && batched && schema_failure_is_the_files(user.last_result())) unusable = true;
  if (batched && !user.exec(u"COMMIT;")) {
    if (failure.empty()) failure = user.errmsg();
    user.exec(u"ROLLBACK;");
    ready = false;
  }
  if (ready) failure.clear();
  return ready;
}

// The user databases of this process that some store found unusable. Every
// session's engine has a store of its own on the one file, so the news that
// learning is off (and on again) is told once for the file, not once per
// session.
std::mutex g_unavailable_lock;
std::set<std::u16string> g_unavailable_user_files;

// Says once per file, and clearly, that learning is off and why.
void note_user_dictionary_unavailable(TkxSqliteStore& s, std::u16string_view why) {
  if (s.m_user_unavailable_logged) return;
  s.m_user_unavailable_logged = true;
  {
    std::lock_guard<std::mutex> guard(g_unavailable_lock);
    if (!g_unavailable_user_files.insert(s.m_user_db_path).second) return;
  }
  store_log(ll_error, u"user dictionary unavailable, learning is off: " + escape_log_text(why) + u" path=" +
                          escape_log_text(s.m_user_db_path));
}

void note_user_dictionary_available(TkxSqliteStore& s) {
  if (!s.m_user_unavailable_logged) return;
  s.m_user_unavailable_logged = false;
  {
    std::lock_guard<std::mutex> guard(g_unavailable_lock);
    if (g_unavailable_user_files.erase(s.m_user_db_path) == 0) return;
  }
  store_log(ll_info, u"user dictionary available again, learning is on");
}

void open_base_dictionary(TkxSqliteStore& s, bool defer) {
  if (!s.m_base_connection) s.m_base_connection = std::make_unique<TkxSqliteConnection>(s.m_base_db_path);
  TkxSqliteConnection& base = *s.m_base_connection;
  // Read-only, the base dictionary's pages and its map are the process's:
  // every session's store reads them through one shared cache.
  s.m_base_ready = base.open(k_sqlite_open_readonly | k_sqlite_open_shared_cache);
  s.m_base_connection_read_only = s.m_base_ready;
  if (!s.m_base_ready && (s.m_create_missing_base || file_exists(u8(s.m_base_db_path)))) {
    s.m_base_ready = base.open(k_sqlite_open_default);
    s.m_base_connection_read_only = false;
    if (s.m_base_ready) ensure_schema(&base);
  }
  if (!s.m_base_ready) return;
  apply_base_dictionary_pragmas(base);
  if (!defer) {
    build_base_pinyin_bloom(s);
    load_query_path_bonuses(s);
  }
}

// Seeding, dropping and entry pruning: a full open with both databases ready
// and pruning requested.
void run_open_maintenance(TkxSqliteStore& s, bool defer) {
  if (!s.m_base_ready || !s.m_user_ready || !s.m_prune_user_entries_on_open || defer) return;
  seed_user_words_from_base(s);
  drop_user_words_found_in_base(s);
  prune_user_entries(s);
}

// Records the current data version as the baseline. A version that moved
// while the connection stayed open (a retry of a partly failed open) means
// another connection committed meanwhile.
void restart_user_data_freshness(TkxSqliteStore& s) {
  if (!s.m_user_ready) return;
  const std::int32_t previous = s.m_user_data_version;
  s.m_user_data_version = 0;
  s.m_last_user_data_version_check_tick = 0;
  refresh_user_data_freshness(s, true);
  if (previous != 0 && s.m_user_data_version != 0 && s.m_user_data_version != previous) {
    s.m_literal_user_words_available = -1;
    clear_user_derived_caches(s);
  }
}

void finish_open_attempt(TkxSqliteStore& s) {
  s.m_ready = s.m_base_ready || s.m_user_ready;
  s.m_open_retry_pending = store_needs_open(s);
  s.m_last_open_attempt_tick = now_tick();
}

// The base stayed open and ready: only the user database is tried again, so
// the base-derived state (Bloom filter, preloads) is kept.
bool retry_user_dictionary(TkxSqliteStore& s) {
  const bool defer = s.m_defer_optional_model_loads;
  open_user_dictionary(s);
  if (s.m_user_ready) {
    s.m_literal_user_words_available = -1;
    run_open_maintenance(s, defer);
    restart_user_data_freshness(s);
  }
  finish_open_attempt(s);
  return s.m_ready;
}

class TkxOpenInProgress {
 public:
  explicit TkxOpenInProgress(TkxSqliteStore& s) : m_store(s), m_outer(s.m_open_in_progress) {
    s.m_open_in_progress = true;
  }
  ~TkxOpenInProgress() { m_store.m_open_in_progress = m_outer; }
  TkxOpenInProgress(const TkxOpenInProgress&) = delete;
  TkxOpenInProgress& operator=(const TkxOpenInProgress&) = delete;

 private:
  TkxSqliteStore& m_store;
  bool m_outer;
};

}  // namespace

bool prepare_kept_statement(TkxSqliteStore& s, bool user_connection, TkxKeptStatement& stmt, std::u16string_view sql) {
  if (stmt.held()) return true;
  TkxSqliteConnection* connection = user_connection ? s.m_user_connection.get() : s.m_base_connection.get();
  if (connection == nullptr) return false;
  return stmt.prepare(*connection, sql);
}

bool user_tables_empty(TkxSqliteStore& s, TkxStoreCacheValue<std::int32_t>& flag, TkxKeptStatement& stmt,
                       std::u16string_view sql) {
  if (flag.value() < 0) {
    std::int32_t empty = 0;
    if (prepare_kept_statement(s, true, stmt, sql)) {
      TkxSqliteConnection& user = *s.m_user_connection;
      user.reset(stmt);
      if (user.step(stmt) == k_sqlite_row) empty = user.column_int(stmt, 0) != 0 ? 1 : 0;
      user.reset(stmt);
    }
    flag = empty;
  }
  return flag.value() == 1;
}

void clear_caches_for(TkxSqliteStore& s, TkxStoreCacheEvent event) { s.m_registries.m_caches.clear_for(event); }

void clear_user_derived_caches(TkxSqliteStore& s) { clear_caches_for(s, sce_user_data_change); }

void clear_after_rollback(TkxSqliteStore& s) {
  clear_caches_for(s, sce_rollback);
  s.m_literal_user_words_available = -1;
}

void finalize_user_statements(TkxSqliteStore& s) {
  if (s.m_user_connection) s.m_registries.m_statements.finalize_on(s.m_user_connection.get());
}

void finalize_base_statements(TkxSqliteStore& s) {
  if (s.m_base_connection) s.m_registries.m_statements.finalize_on(s.m_base_connection.get());
}

namespace {

// Something at the user dictionary's name that no store can use is moved
// aside, and a fresh file opened in its place.
void set_aside_unusable_user_file(TkxSqliteStore& s, std::u16string_view why, std::u16string& failure) {
  TkxSqliteConnection& user = *s.m_user_connection;
  finalize_user_statements(s);
  user.close();
  const std::u16string aside = move_corrupt_user_file_aside(s.m_user_db_path);
  if (aside.empty()) {
    failure = std::u16string(why) + u" and could not be moved aside";
    return;
  }
  store_log(ll_error, u"user dictionary unusable (" + std::u16string(why) + u"), moved aside to " +
                          escape_log_text(aside) + u"; learning starts again in a fresh file");
  bool unusable = false;
  s.m_user_ready = open_user_file(user, failure, unusable);
}

}  // namespace

bool open_user_dictionary(TkxSqliteStore& s) {
  s.m_user_ready = false;
  if (s.m_user_db_path.empty()) return false;
  const bool defer = s.m_defer_optional_model_loads;
  // A missing file is created at once, deferred open or not: commits learned
  // from the first key on need it.
  if (!s.m_user_connection) s.m_user_connection = std::make_unique<TkxSqliteConnection>(s.m_user_db_path);
  TkxSqliteConnection& user = *s.m_user_connection;
  std::u16string failure;
  bool unusable = false;
  // What is no file at all (a folder, a link to a device) is set aside as a
  // corrupt file is, before anything opens it.
  if (names_other_than_a_file(u8(s.m_user_db_path))) {
    set_aside_unusable_user_file(s, u"not a file", failure);
  } else {
    s.m_user_ready = open_user_file(user, failure, unusable);
  }
  if (!s.m_user_ready && user.opened()) {
    // A corrupt file, or one whose tables are not this store's, is moved
    // aside and replaced by a fresh one instead of leaving typing without
    // learning for good.
    const std::u16string corruption = unusable ? u"its tables are not this store's: " + failure : corruption_of(user);
    if (!corruption.empty()) {
      finalize_user_statements(s);
      user.close();
      const std::u16string aside = move_corrupt_user_file_aside(s.m_user_db_path);
      if (aside.empty()) {
        note_user_dictionary_unavailable(s, u"corrupt (" + corruption + u") and could not be moved aside");
        return false;
      }
      store_log(ll_error, u"user dictionary corrupt (" + escape_log_text(corruption) + u"), moved aside to " +
                              escape_log_text(aside) + u"; learning starts again in a fresh file");
      s.m_user_ready = open_user_file(user, failure, unusable);
    }
  }
  if (!s.m_user_ready) {
    note_user_dictionary_unavailable(s, failure.empty() ? std::u16string(u"unknown failure") : failure);
    return false;
  }
  note_user_dictionary_available(s);
  apply_user_dictionary_pragmas(user);
  // Learning a closed session or an earlier run could not write yet.
  adopt_orphaned_learning(s, true);
  if (!defer) {
    prune_bigrams(s, true);
    prune_trigrams(s, true);
    prune_query_paths(s, true);
    prune_query_path_penalties(s, true);
  }
  return true;
}

bool reopen_vanished_user_dictionary(TkxSqliteStore& s) {
  if (!s.m_user_ready || !s.m_user_connection || s.m_write_batch_depth > 0) return false;
  if (file_exists(u8(s.m_user_db_path))) return false;
  // The file (or its folder) was deleted under the open connection: what is
  // written now goes to an unlinked file and is lost at close.
  store_log(ll_warn, u"user dictionary vanished while open (file or folder deleted), recreating it: path=" +
                         escape_log_text(s.m_user_db_path));
  finalize_user_statements(s);
  s.m_user_connection->close();
  s.m_user_ready = false;
  clear_user_derived_caches(s);
  s.m_literal_user_words_available = -1;
  s.m_user_data_version = 0;
  s.m_last_user_data_version_check_tick = 0;
  const std::size_t slash = s.m_user_db_path.find_last_of(u'/');
  if (slash != std::u16string::npos && slash > 0) force_directories(u8(s.m_user_db_path.substr(0, slash)));
  open_user_dictionary(s);
  s.m_ready = s.m_base_ready || s.m_user_ready;
  s.m_open_retry_pending = store_needs_open(s);
  s.m_last_open_attempt_tick = now_tick();
  if (s.m_user_ready) refresh_user_data_freshness(s, true);
  return s.m_user_ready;
}

namespace {

std::u16string batches_lost_text(std::int32_t n) {
  return int_to_text(n) + (n == 1 ? u" learning batch lost" : u" learning batches lost");
}

}  // namespace

void note_learning_failed(TkxSqliteStore& s, std::u16string_view why) {
  ++s.m_learning_batches_lost;
  if (s.m_learning_failing) return;
  s.m_learning_failing = true;
  s.m_learning_failure = std::u16string(why);
  store_log(ll_error, u"learning failed: " + escape_log_text(why) +
                          u" (1 learning batch lost; said again when "
                          u"learning resumes) path=" +
                          escape_log_text(s.m_user_db_path));
}

void note_learning_resumed(TkxSqliteStore& s) {
  if (!s.m_learning_failing) return;
  store_log(ll_info, u"learning resumed (" + batches_lost_text(s.m_learning_batches_lost) + u" since: " +
                         escape_log_text(s.m_learning_failure) + u")");
  s.m_learning_failing = false;
  s.m_learning_batches_lost = 0;
  s.m_learning_failure.clear();
}

bool open_dictionaries(TkxSqliteStore& s, bool defer) {
  // Maintenance run by the open may ask ensure_dictionary_ready itself.
  TkxOpenInProgress opening(s);
  s.m_ready = false;
  s.m_base_ready = false;
  s.m_base_connection_read_only = false;
  s.m_user_ready = false;
  s.m_defer_optional_model_loads = defer;
  s.m_literal_user_words_available = -1;
  if (s.m_base_db_path.empty() && s.m_user_db_path.empty()) {
    finish_open_attempt(s);
    return false;
  }
  if (!s.m_base_db_path.empty()) open_base_dictionary(s, defer);
  open_user_dictionary(s);
  run_open_maintenance(s, defer);
  restart_user_data_freshness(s);
  finish_open_attempt(s);
  return s.m_ready;
}

bool ensure_dictionary_ready(TkxSqliteStore& s) {
  if (s.m_open_in_progress) return s.m_base_ready || s.m_user_ready;
  if (!store_needs_open(s)) {
    refresh_user_data_freshness(s, false);
    return true;
  }
  // A closed or never opened store opens at once; a partly failed one waits
  // between retries instead of redoing the open on every operation.
  if (s.m_open_retry_pending && now_tick() - s.m_last_open_attempt_tick < k_open_retry_interval_ms) {
    if (s.m_ready) refresh_user_data_freshness(s, false);
    return s.m_ready;
  }
  const bool base_settled = s.m_base_db_path.empty() || base_usable(s);
  if (s.m_ready && base_settled) {
    TkxOpenInProgress opening(s);
    return retry_user_dictionary(s);
  }
  return open_dictionaries(s, s.m_defer_optional_model_loads);
}

void note_user_data_written(TkxSqliteStore& s) {
  s.m_process_user_data_generation = process_user_data_generation().fetch_add(1) + 1;
  clear_user_derived_caches(s);
  if (!s.m_user_connection) return;
  std::int32_t version = 0;
  if (read_data_version(*s.m_user_connection, version)) {
    s.m_user_data_version = version;
    s.m_last_user_data_version_check_tick = now_tick();
  }
}

void refresh_user_data_freshness(TkxSqliteStore& s, bool force) {
  if (!s.m_user_ready || !s.m_user_connection) return;
  const std::int32_t generation = process_user_data_generation().load();
  if (generation != s.m_process_user_data_generation) {
    s.m_process_user_data_generation = generation;
    s.m_literal_user_words_available = -1;
    clear_user_derived_caches(s);
  }
  const std::uint64_t now = now_tick();
  if (!force && s.m_last_user_data_version_check_tick != 0 &&
      now - s.m_last_user_data_version_check_tick < k_user_data_version_poll_ms)
    return;
  s.m_last_user_data_version_check_tick = now;
  if (reopen_vanished_user_dictionary(s)) return;
  if (!s.m_user_ready) return;
  std::int32_t version = 0;
  if (!read_data_version(*s.m_user_connection, version)) return;
  if (s.m_user_data_version == 0) {
    s.m_user_data_version = version;
    return;
  }
  if (version != s.m_user_data_version) {
    s.m_user_data_version = version;
    s.m_literal_user_words_available = -1;
    clear_user_derived_caches(s);
  }
}

// --- Public operations of the store ---

bool TkxSqliteDictionary::open() { return open_dictionaries(*m_store, false); }

bool TkxSqliteDictionary::open_deferred() { return open_dictionaries(*m_store, true); }

bool TkxSqliteDictionary::reload_user_dictionary() {
  TkxSqliteStore& s = *m_store;
  // Never cut an open transaction.
  if (s.m_write_batch_depth >= 1) return false;
  // A file (or folder) deleted under us is recreated the one way, whoever
  // noticed it first.
  if (reopen_vanished_user_dictionary(s)) return true;
  finalize_user_statements(s);
  s.m_user_ready = false;
  if (s.m_user_connection) s.m_user_connection->close();
  clear_user_derived_caches(s);
  s.m_literal_user_words_available = -1;
  s.m_user_data_version = 0;
  s.m_last_user_data_version_check_tick = 0;
  open_user_dictionary(s);
  refresh_user_data_freshness(s, true);
  s.m_ready = s.m_base_ready || s.m_user_ready;
  s.m_open_retry_pending = store_needs_open(s);
  s.m_last_open_attempt_tick = now_tick();
  return s.m_user_ready || s.m_user_db_path.empty();
}

void TkxSqliteDictionary::close() {
  TkxSqliteStore& s = *m_store;
  close_deferred_learning(s);
  if (s.m_learning_failing)
    store_log(ll_error, u"learning failed: " + escape_log_text(s.m_learning_failure) + u" (" +
                            batches_lost_text(s.m_learning_batches_lost) + u", the user dictionary closes)");
  s.m_learning_failing = false;
  s.m_learning_batches_lost = 0;
  finalize_user_statements(s);
  finalize_base_statements(s);
  if (s.m_base_connection) s.m_base_connection->close();
  if (s.m_user_connection) s.m_user_connection->close();
  s.m_write_batch_depth = 0;
  s.m_ready = false;
  s.m_base_ready = false;
  s.m_base_connection_read_only = false;
  s.m_user_ready = false;
  clear_caches_for(s, sce_close);
  s.m_user_data_version = 0;
  s.m_last_user_data_version_check_tick = 0;
  // The next operation reopens at once.
  s.m_open_retry_pending = false;
  s.m_last_open_attempt_tick = 0;
}

// --- Learning batches and settings ---

void TkxSqliteDictionary::begin_learning_batch() {
  TkxSqliteStore& s = *m_store;
  const int wait_override = s.m_deferred.m_wait_override_ms;
  s.m_deferred.m_wait_override_ms = -1;
  if (!ensure_dictionary_ready(s)) return;
  // Checked before every batch, not only at the poll: a commit must not go
  // to a file that was deleted since.
  reopen_vanished_user_dictionary(s);
  if (!s.m_user_ready) return;
  if (s.m_write_batch_depth >= 1) {
    ++s.m_write_batch_depth;
    return;
  }
  // Taking the write lock at the start keeps the batch from failing halfway
  // on a lock upgrade. Another connection's lock is waited for only
  // briefly: the batch then keeps its writes for later instead of holding
  // the key that learns it.
  s.m_deferred.m_wait_override_ms = wait_override;
  switch (start_learning_transaction(s)) {
    case bs_locked:
      s.m_write_batch_depth = 1;
      s.m_batch_write_failures_mark = s.m_user_connection->write_failures();
      s.m_batch_changes_mark = s.m_user_connection->total_changes();
      write_kept_batches(s);
      return;
    case bs_deferred: s.m_write_batch_depth = 1; return;
    case bs_failed: break;
  }
  note_learning_failed(s, s.m_user_connection->errmsg());
}

void TkxSqliteDictionary::commit_learning_batch() {
  TkxSqliteStore& s = *m_store;
  if (s.m_write_batch_depth <= 0) return;
  --s.m_write_batch_depth;
  if (s.m_write_batch_depth > 0) return;
  if (s.m_deferred.m_deferring) {
    keep_deferred_batch(s);
    return;
  }
  // A write that failed inside the batch (SQLite may then have rolled the
  // whole batch back itself) is the reason, not what COMMIT says after it.
  const bool writes_failed =
      s.m_user_connection && s.m_user_connection->write_failures() != s.m_batch_write_failures_mark;
  const bool committed = !s.m_user_connection || s.m_user_connection->exec(u"COMMIT;");
  // Kept batches written in this transaction are done once it committed.
  settle_written_batches(s, committed);
  if (!committed) {
    const std::u16string why =
        writes_failed ? s.m_user_connection->last_write_failure() : s.m_user_connection->errmsg();
    s.m_user_connection->exec(u"ROLLBACK;");
    // The caches may hold rows of the lost batch.
    clear_after_rollback(s);
    note_learning_failed(s, why);
  } else if (writes_failed) {
    // Committed, but writes inside the batch failed (a full disk refuses the
    // pages a statement needs): what the commit should have taught is lost.
    note_learning_failed(s, s.m_user_connection->last_write_failure());
  } else if (s.m_user_connection &&
             (s.m_batch_changes_mark < 0 || s.m_user_connection->total_changes() != s.m_batch_changes_mark)) {
    // Learning is back only once a batch has learned something: one that
    // wrote nothing proves nothing while the disk may still be full.
    note_learning_resumed(s);
  }
  note_user_data_written(s);
}

void TkxSqliteDictionary::rollback_learning_batch() {
  TkxSqliteStore& s = *m_store;
  if (s.m_write_batch_depth <= 0) return;
  s.m_write_batch_depth = 0;
  if (s.m_deferred.m_deferring) {
    drop_deferred_batch(s);
    return;
  }
  if (s.m_user_connection) s.m_user_connection->exec(u"ROLLBACK;");
  settle_written_batches(s, false);
  // The writers of the batch filled or emptied caches with rows that are
  // gone now.
  clear_after_rollback(s);
}

bool begin_user_command_batch(TkxSqliteStore& s) {
  s.m_user_command_found_lock = false;
  const bool outermost = s.m_write_batch_depth == 0;
  // The caller holds the locks keys wait for: it does not wait itself.
  if (outermost) s.m_deferred.m_wait_override_ms = 0;
  s.m_self.begin_learning_batch();
  s.m_deferred.m_wait_override_ms = -1;
  if (s.m_write_batch_depth == 0) return false;
  if (outermost && s.m_deferred.m_deferring) {
    s.m_self.rollback_learning_batch();
    s.m_user_command_found_lock = true;
    return false;
  }
  return true;
}

bool TkxSqliteDictionary::flush_deferred_learning(std::int32_t wait_ms) {
  TkxSqliteStore& s = *m_store;
  // A store that is closed or inside a batch is left alone.
  if (s.m_write_batch_depth > 0 || !user_usable(s)) return s.m_deferred.m_pending.empty();
  adopt_orphaned_learning(s, false);
  if (s.m_deferred.m_pending.empty()) return true;
  s.m_deferred.m_wait_override_ms = std::max(0, wait_ms);
  begin_learning_batch();
  s.m_deferred.m_wait_override_ms = -1;
  commit_learning_batch();
  return s.m_deferred.m_pending.empty();
}

void TkxSqliteDictionary::set_debug_mode(bool enabled) {
  TkxSqliteStore& s = *m_store;
  s.m_debug_mode = enabled;
  if (!enabled) s.m_last_lookup_debug_hint.clear();
}

void TkxSqliteDictionary::set_fuzzy_pinyin_config(bool enabled, TkxFuzzyPinyinRules rules) {
  TkxSqliteStore& s = *m_store;
  if (s.m_fuzzy.m_fuzzy_pinyin_enabled == enabled && s.m_fuzzy.m_fuzzy_pinyin_rules == rules) return;
  s.m_fuzzy.m_fuzzy_pinyin_enabled = enabled;
  s.m_fuzzy.m_fuzzy_pinyin_rules = rules;
  clear_caches_for(s, sce_fuzzy_rules_change);
}

}  // namespace kx
