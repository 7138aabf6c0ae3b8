#include "dictionary/kx_dictionary_connection.h"

namespace kx {

void apply_user_dictionary_pragmas(TkxSqliteConnection& connection) {
  connection.exec(u"PRAGMA journal_mode=WAL;");
  connection.exec(u"PRAGMA synchronous=NORMAL;");
  connection.exec(u"PRAGMA temp_store=MEMORY;");
  connection.exec(u"PRAGMA busy_timeout=1000;");
  connection.enable_stable_query_plans();
}

void apply_base_dictionary_pragmas(TkxSqliteConnection& connection) {
  // No map of the file: every page of a map a lookup ever touched stays in
  // the process's resident set (62 MB of the host's after minutes of
  // typing), where reads through the page cache below keep only what it
  // holds. Typing keys is no slower without it. The page cache is the one
  // the process shares for the file (k_sqlite_open_shared_cache): 4 MB of
  // pages, which take about 5 MB of the heap with their headers. The pages
  // it drops are read again from the system's file cache; keys were no
  // slower with 4 MB than with 8 MB, and the host held 6 to 9 MB less.
  connection.exec(u"PRAGMA mmap_size=0;");
  connection.exec(u"PRAGMA cache_size=-4096;");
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
