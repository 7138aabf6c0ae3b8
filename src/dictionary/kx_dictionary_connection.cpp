#include "dictionary/kx_dictionary_connection.h"

#include <string>

#include "common/kx_text.h"
#include "dictionary/kx_store_deferred_learning.h"

namespace kx {

void apply_user_dictionary_pragmas(TkxSqliteConnection& connection) {
  connection.exec(u"PRAGMA journal_mode=WAL;");
  connection.exec(u"PRAGMA synchronous=NORMAL;");
  connection.exec(u"PRAGMA temp_store=MEMORY;");
  // Another connection's lock is waited for briefly: a learning batch that
  // does not get it keeps its writes for later (kx_store_deferred_learning.h)
  // instead of holding the key that learns it.
  connection.exec(u"PRAGMA busy_timeout=" + u16(std::to_string(kx_learning_lock_wait_ms)) + u";");
  // A log that grew while a reader held an old snapshot goes back to this
  // size once it is checkpointed, instead of keeping its largest size.
  connection.exec(u"PRAGMA journal_size_limit=" + u16(std::to_string(kx_user_journal_size_limit_bytes)) + u";");
  // Every session's store opens the user dictionary with a connection of its
  // own, and each connection's page cache keeps up to its bound (2 MB by
  // default) of pages of the file and its log. 1 MB holds the pages a
  // session reads again; the rest come back from the system's file cache.
  connection.exec(u"PRAGMA cache_size=-1024;");
  connection.enable_stable_query_plans();
}

void apply_base_dictionary_pragmas(TkxSqliteConnection& connection) {
  // No map of the file: every page of a map a lookup ever touched stays in
  // the process's resident set (62 MB of the host's after minutes of
  // typing), where reads through the page cache below keep only what it
  // holds. Typing keys is no slower without it. The page cache is the one
  // the process shares for the file (k_sqlite_open_shared_cache): 2 MB of
  // pages, about 2.5 MB of the heap with their headers. The pages it drops
  // are read again from the system's file cache, behind the store's own row
  // caches; keys were no slower with 2 MB than with 4 or 8 MB.
  connection.exec(u"PRAGMA mmap_size=0;");
  connection.exec(u"PRAGMA cache_size=-2048;");
  connection.exec(u"PRAGMA temp_store=MEMORY;");
  connection.enable_stable_query_plans();
  if (connection.opened_read_only()) connection.exec(u"PRAGMA locking_mode=EXCLUSIVE;");
}

bool read_data_version(TkxSqliteConnection& connection, std::int32_t& version) {
  if (!connection.opened()) return false;
  TkxCachedStatement stmt(connection, u"PRAGMA data_version");
  if (!stmt.ok() || connection.step(stmt.get()) != k_sqlite_row) return false;
  version = connection.column_int(stmt.get(), 0);
  return true;
}

bool checkpoint_user_dictionary(const std::u16string& user_db_path, int& busy_frames, int& log_frames,
                                int& checkpointed_frames, std::u16string& error_message) {
  TkxSqliteConnection connection(user_db_path);
  if (connection.open()) connection.exec(u"PRAGMA busy_timeout=250;");
  return connection.checkpoint_wal_truncate(busy_frames, log_frames, checkpointed_frames, error_message);
}

}  // namespace kx
