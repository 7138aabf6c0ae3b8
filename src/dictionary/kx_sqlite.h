#pragma once
// The only code that touches the SQLite 3 C interface. The library is not
// linked: a connection finds it by file name at run time and binds fifteen
// entry points. Every operation answers with a Boolean, a SQLite result code,
// an integer or a UTF-16 string and never throws; SQL and text cross into
// SQLite as UTF-8.
//
// Typical use by the store:
//   TkxSqliteConnection db(u"/path/user_dict.db");
//   TkxSqliteStmt* stmt = nullptr;
//   if (db.prepare(u"SELECT weight FROM dict_user WHERE pinyin = ?1", stmt)) {
//     if (db.bind_text(stmt, 1, pinyin) && db.step(stmt) == k_sqlite_row)
//       weight = db.column_int(stmt, 0);
//   }
//   db.finalize(stmt);   // every prepared statement, before the connection closes
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kx_dynamic_library.h"

namespace kx {

// Opaque SQLite handles (the library's sqlite3 and sqlite3_stmt).
struct TkxSqliteDb;
struct TkxSqliteStmt;

// SQLite's result codes and open flags, as far as callers need them.
inline constexpr int k_sqlite_ok = 0;
inline constexpr int k_sqlite_error = 1;
inline constexpr int k_sqlite_busy = 5;
inline constexpr int k_sqlite_locked = 6;
inline constexpr int k_sqlite_misuse = 21;
// A result code (its primary part) that means written data did not reach
// the file: busy or locked, out of memory, read-only, I/O error, corrupt,
// full, cannot open, locking protocol, not a database.
bool sqlite_code_loses_writes(int code);
inline constexpr int k_sqlite_row = 100;
inline constexpr int k_sqlite_done = 101;
// sqlite3_column_type's answer for a TEXT value.
inline constexpr int k_sqlite_text = 3;
inline constexpr int k_sqlite_open_readonly = 1;
inline constexpr int k_sqlite_open_readwrite = 2;
inline constexpr int k_sqlite_open_create = 4;
// Read-write and create: what the parameterless open uses.
inline constexpr int k_sqlite_open_default = k_sqlite_open_readwrite | k_sqlite_open_create;
// With k_sqlite_open_readonly: the read-only connections of this process to
// one file share SQLite's page cache and its map of the file instead of
// each keeping its own (SQLITE_OPEN_SHAREDCACHE). Connections made while an
// older one still reads a file since replaced under the same name get a
// cache of their own, so none reads the old file's pages for the new one.
inline constexpr int k_sqlite_open_shared_cache = 0x00020000;

// Entry points of the library, each typed after its export.
using Tsqlite3_destructor = void (*)(void*);
using Tsqlite3_exec_callback = int (*)(void*, int, char**, char**);
using Tsqlite3_open_v2 = int (*)(const char* filename, TkxSqliteDb** db, int flags, const char* vfs);
using Tsqlite3_close = int (*)(TkxSqliteDb* db);
using Tsqlite3_prepare_v2 = int (*)(TkxSqliteDb* db, const char* sql, int n_byte, TkxSqliteStmt** stmt,
                                    const char** tail);
using Tsqlite3_step = int (*)(TkxSqliteStmt* stmt);
using Tsqlite3_finalize = int (*)(TkxSqliteStmt* stmt);
using Tsqlite3_bind_text = int (*)(TkxSqliteStmt* stmt, int index, const char* text, int n_byte,
                                   Tsqlite3_destructor destructor);
using Tsqlite3_bind_int = int (*)(TkxSqliteStmt* stmt, int index, int value);
using Tsqlite3_bind_int64 = int (*)(TkxSqliteStmt* stmt, int index, long long value);
using Tsqlite3_column_text = const unsigned char* (*)(TkxSqliteStmt* stmt, int index);
using Tsqlite3_column_int = int (*)(TkxSqliteStmt* stmt, int index);
using Tsqlite3_column_int64 = long long (*)(TkxSqliteStmt* stmt, int index);
using Tsqlite3_reset = int (*)(TkxSqliteStmt* stmt);
using Tsqlite3_clear_bindings = int (*)(TkxSqliteStmt* stmt);
using Tsqlite3_errmsg = const char* (*)(TkxSqliteDb* db);
using Tsqlite3_exec = int (*)(TkxSqliteDb* db, const char* sql, Tsqlite3_exec_callback callback, void* argument,
                              char** error_message);

// Export names in binding order.
inline constexpr int k_sqlite_entry_point_count = 15;
extern const char* const k_sqlite_entry_point_names[k_sqlite_entry_point_count];

// The library files a connection tries: only the system library by its
// soname, found through the system's library path. Folders beside the
// program or relative to it are never searched, so a planted library there
// cannot be loaded into the host.
std::vector<std::u16string> sqlite_dll_candidates();

// One binding of the library. Loaded only while every entry point is bound.
// While nothing is loaded every call answers 1 (ERROR), an empty string or 0.
// A null statement answers 21 (MISUSE) instead of reaching SQLite, except
// finalize and reset, which answer 0 as SQLite does.
class TkxSqliteLib {
 public:
  TkxSqliteLib() = default;
  ~TkxSqliteLib();
  TkxSqliteLib(const TkxSqliteLib&) = delete;
  TkxSqliteLib& operator=(const TkxSqliteLib&) = delete;

  // True at once when already loaded (the name is then ignored); else loads
  // the file and binds every entry point. A library lacking any of them is
  // released again and the answer is false.
  bool load(const std::u16string& dll_name);
  void unload();
  bool loaded() const { return m_loaded; }

  // db is null before the call; a handle SQLite hands back with a failure
  // is closed again, so db is non-null exactly when the result is 0.
  // failure, when given, gets SQLite's message with the system's errno.
  int open(const std::u16string& file_path, TkxSqliteDb*& db, int flags, std::u16string* failure = nullptr);
  int close(TkxSqliteDb* db);
  // The SQL's UTF-8 byte length is passed, so an empty SQL text answers 0
  // with a null statement.
  int prepare(TkxSqliteDb* db, std::u16string_view sql, TkxSqliteStmt*& stmt);
  int step(TkxSqliteStmt* stmt);
  int finalize(TkxSqliteStmt* stmt);
  // SQLite copies the bytes; an empty text binds an empty value, never NULL.
  int bind_text(TkxSqliteStmt* stmt, int index, std::u16string_view text);
  int bind_int(TkxSqliteStmt* stmt, int index, std::int32_t value);
  int bind_int64(TkxSqliteStmt* stmt, int index, std::int64_t value);
  // A NULL value reads as the empty string.
  std::u16string column_text(TkxSqliteStmt* stmt, int index);
  std::int32_t column_int(TkxSqliteStmt* stmt, int index);
  std::int64_t column_int64(TkxSqliteStmt* stmt, int index);
  // column_text, and whether the value is stored as exactly that text: TEXT
  // (not NULL, a number or a blob) whose bytes are the text's UTF-8, as
  // bind_text would pass it. Only texts of ASCII and well-formed three-byte
  // sequences are vouched for (a NUL inside or bytes the codec decodes are
  // not), and none when the library lacks the optional sqlite3_column_type
  // or sqlite3_column_bytes.
  std::u16string column_text(TkxSqliteStmt* stmt, int index, bool& stored_exactly);
  int reset(TkxSqliteStmt* stmt);
  int clear_bindings(TkxSqliteStmt* stmt);
  std::u16string errmsg(TkxSqliteDb* db);
  // No callback, no error-message out-parameter.
  int exec(TkxSqliteDb* db, std::u16string_view sql);
  // sqlite3_db_status: the current value of one of the handle's counters;
  // false when the library lacks the call (it is optional) or refuses.
  bool db_status(TkxSqliteDb* db, int op, int& current);
  // sqlite3_db_config with an on/off option (an int, then the int the
  // library reports the setting in); false when the library lacks the call
  // or refuses.
  bool db_config_flag(TkxSqliteDb* db, int op, bool on);
  // sqlite3_total_changes: the rows the handle's statements changed since it
  // opened; -1 when the library lacks the call (it is optional).
  std::int64_t total_changes(TkxSqliteDb* db);
  // sqlite3_busy_timeout; false when the library lacks the call or refuses.
  bool busy_timeout(TkxSqliteDb* db, int ms);

 private:
  TkxLibraryHandle m_lib_handle = nullptr;
  bool m_loaded = false;
  Tsqlite3_open_v2 m_open_v2 = nullptr;
  Tsqlite3_close m_close = nullptr;
  Tsqlite3_prepare_v2 m_prepare_v2 = nullptr;
  Tsqlite3_step m_step = nullptr;
  Tsqlite3_finalize m_finalize = nullptr;
  Tsqlite3_bind_text m_bind_text = nullptr;
  Tsqlite3_bind_int m_bind_int = nullptr;
  Tsqlite3_column_text m_column_text = nullptr;
  Tsqlite3_column_int m_column_int = nullptr;
  Tsqlite3_reset m_reset = nullptr;
  Tsqlite3_clear_bindings m_clear_bindings = nullptr;
  Tsqlite3_errmsg m_errmsg = nullptr;
  Tsqlite3_exec m_exec = nullptr;
  Tsqlite3_bind_int64 m_bind_int64 = nullptr;
  Tsqlite3_column_int64 m_column_int64 = nullptr;
  // Optional (SQLite 3.12 and later): the errno behind the last failure.
  int (*m_system_errno)(TkxSqliteDb* db) = nullptr;
  // Optional: the handle's memory counters (benchmarks read them).
  int (*m_db_status)(TkxSqliteDb* db, int op, int* current, int* highwater, int reset) = nullptr;
  // Optional: the handle's settings (the connections set the plan stability).
  int (*m_db_config)(TkxSqliteDb* db, int op, ...) = nullptr;
  // Optional: a column's storage class and byte length.
  int (*m_column_type)(TkxSqliteStmt* stmt, int index) = nullptr;
  int (*m_column_bytes)(TkxSqliteStmt* stmt, int index) = nullptr;
  // Optional: the rows changed, to tell a batch that learned from an empty one.
  int (*m_total_changes)(TkxSqliteDb* db) = nullptr;
  // Optional: the handle's wait for another connection's lock, set without
  // a statement.
  int (*m_busy_timeout)(TkxSqliteDb* db, int ms) = nullptr;
};

// One database handle on one file, with its own binding of the library.
// Statements belong to the caller, who finalises each through this
// connection before it closes; close does not finalise them. One thread at a
// time.
class TkxSqliteConnection {
 public:
  explicit TkxSqliteConnection(std::u16string db_path);
  // Tries these library files instead of sqlite_dll_candidates().
  TkxSqliteConnection(std::u16string db_path, std::vector<std::u16string> library_candidates);
  ~TkxSqliteConnection();
  TkxSqliteConnection(const TkxSqliteConnection&) = delete;
  TkxSqliteConnection& operator=(const TkxSqliteConnection&) = delete;

  // open() is open(k_sqlite_open_default). True at once when already open;
  // false for an empty path, when no candidate library loads, or when SQLite
  // refuses the file (the library then stays loaded).
  bool open();
  bool open(int flags);
  // Closes the handle whatever SQLite answers; the connection may be opened again.
  void close();
  bool opened() const { return m_opened; }
  // Open, and without the read-write flag: SQLite refuses every write.
  bool opened_read_only() const { return m_opened && m_read_only; }
  // Open on the cache the process shares for its file (k_sqlite_open_shared_cache).
  bool shares_cache() const { return m_opened && !m_shared_cache_key.empty(); }
  const std::u16string& db_path() const { return m_db_path; }

  // prepare and exec first open the connection (read-write, create) when it
  // is not open. The other statement operations never open: unopened, they
  // answer false, 1, 0 or an empty string.
  bool prepare(std::u16string_view sql, TkxSqliteStmt*& stmt);
  // The SQLite result code (100 ROW, 101 DONE, ...).
  int step(TkxSqliteStmt* stmt);
  bool finalize(TkxSqliteStmt* stmt);
  bool bind_text(TkxSqliteStmt* stmt, int index, std::u16string_view text);
  bool bind_int(TkxSqliteStmt* stmt, int index, std::int32_t value);
  // Unix times and other values wider than 32 bits.
  bool bind_int64(TkxSqliteStmt* stmt, int index, std::int64_t value);
  std::u16string column_text(TkxSqliteStmt* stmt, int index);
  std::int32_t column_int(TkxSqliteStmt* stmt, int index);
  std::int64_t column_int64(TkxSqliteStmt* stmt, int index);
  // See TkxSqliteLib::column_text; nothing is vouched for when not open.
  std::u16string column_text(TkxSqliteStmt* stmt, int index, bool& stored_exactly);
  bool reset(TkxSqliteStmt* stmt);
  bool clear_bindings(TkxSqliteStmt* stmt);
  // SQLite's message for the handle; "sqlite not open" when not open.
  std::u16string errmsg();
  bool exec(std::u16string_view sql);
  // Why the last open failed: SQLite's message and the errno behind it.
  const std::u16string& open_failure() const { return m_open_failure; }
  // Steps and execs that answered a code that loses writes
  // (sqlite_code_loses_writes), counted since the connection was made, and
  // SQLite's message for the last of them.
  std::uint32_t write_failures() const { return m_write_failures; }
  const std::u16string& last_write_failure() const { return m_last_write_failure; }
  // Rows changed since the handle opened; -1 when not open or not known.
  std::int64_t total_changes();
  // The result code of the last step or exec (0 before any).
  int last_result() const { return m_last_result; }
  // How long a statement waits for another connection's lock before it
  // answers busy; keeps the idle statements. False when not open.
  bool set_busy_timeout(int ms);

  // The heap memory the open handle holds, in bytes, from SQLite's own
  // counters: its page cache, its schemas and its prepared statements; -1
  // each when not open or when the library cannot tell.
  struct TkxMemoryUse {
    std::int64_t page_cache = -1;
    std::int64_t schema = -1;
    std::int64_t statements = -1;
  };
  TkxMemoryUse memory_use();

  // SQLITE_DBCONFIG_ENABLE_QPSG: the query planner keeps the plan a
  // statement was prepared with whatever values are bound later, so binding
  // a new LIKE pattern no longer prepares the statement again. Only for a
  // schema whose plans do not depend on bound values (no NOCASE index that a
  // LIKE pattern could use, no statistics tables): the rows are then the same.
  // False when not open or the library cannot.
  bool enable_stable_query_plans();

  // "PRAGMA wal_checkpoint(TRUNCATE);". True when nothing blocked the
  // checkpoint (busy_frames 0) or the pragma gave no row (counts stay -1);
  // otherwise false with "checkpoint busy=%d log=%d checkpointed=%d", the
  // SQLite message, or "sqlite not open".
  bool checkpoint_wal_truncate(int& busy_frames, int& log_frames, int& checkpointed_frames,
                               std::u16string& error_message);

  // Statements kept prepared between the calls of a lookup that runs often
  // (TkxCachedStatement). take_statement hands out the idle statement of
  // that SQL text, reset with its bindings cleared, or prepares one;
  // give_back_statement resets it and keeps it idle for the next take,
  // unless the connection closed since it was taken (it is then finalised
  // as a scoped statement would be). Idle statements hold no lock; they are
  // finalised when the connection closes, by every exec but a lone BEGIN or
  // COMMIT (any other text may change the schema) and, oldest first, beyond
  // k_idle_statement_limit.
  static constexpr std::size_t k_idle_statement_limit = 48;
  bool take_statement(std::u16string_view sql, TkxSqliteStmt*& stmt);
  void give_back_statement(std::u16string_view sql, TkxSqliteStmt* stmt, std::uint64_t taken_generation);
  // Counts the closes: a statement taken before a close is not given back.
  std::uint64_t generation() const { return m_generation; }
  std::size_t idle_statement_count() const { return m_idle_statements.size(); }

 private:
  bool ensure_open();
  int note_result(int code);
  void finalize_idle_statements();

  TkxSqliteLib m_lib;
  std::u16string m_open_failure;
  std::uint32_t m_write_failures = 0;
  int m_last_result = 0;
  std::u16string m_last_write_failure;
  TkxSqliteDb* m_db = nullptr;
  std::u16string m_db_path;
  bool m_opened = false;
  bool m_read_only = false;
  // The file's key in the process's shared caches while open on one.
  std::string m_shared_cache_key;
  std::vector<std::u16string> m_library_candidates;
  bool m_custom_candidates = false;
  struct TkxIdleStatement {
    std::u16string sql;
    TkxSqliteStmt* stmt = nullptr;
  };
  std::vector<TkxIdleStatement> m_idle_statements;  // the most recently given back last
  std::uint64_t m_generation = 0;
};

// A statement prepared on a connection and finalised when the scope ends.
class TkxSqliteStatement {
 public:
  TkxSqliteStatement(TkxSqliteConnection& connection, std::u16string_view sql)
      : m_connection(connection), m_prepared(connection.prepare(sql, m_stmt)) {}
  ~TkxSqliteStatement() { m_connection.finalize(m_stmt); }
  TkxSqliteStatement(const TkxSqliteStatement&) = delete;
  TkxSqliteStatement& operator=(const TkxSqliteStatement&) = delete;

  // Prepared, with a statement to run (an SQL text of only blanks gives none).
  bool ok() const { return m_prepared && m_stmt != nullptr; }
  TkxSqliteStmt* get() const { return m_stmt; }

 private:
  TkxSqliteConnection& m_connection;
  TkxSqliteStmt* m_stmt = nullptr;
  bool m_prepared = false;
};

// A scoped statement like TkxSqliteStatement whose prepared form outlives
// the scope: it comes from the connection's idle statements and goes back
// there (take_statement / give_back_statement). For the read statements of
// lookups that run on every key; the rows are those a fresh statement gives.
class TkxCachedStatement {
 public:
  TkxCachedStatement(TkxSqliteConnection& connection, std::u16string_view sql)
      : m_connection(connection),
        m_sql(sql),
        m_prepared(connection.take_statement(sql, m_stmt)),
        m_generation(connection.generation()) {}
  ~TkxCachedStatement() { m_connection.give_back_statement(m_sql, m_stmt, m_generation); }
  TkxCachedStatement(const TkxCachedStatement&) = delete;
  TkxCachedStatement& operator=(const TkxCachedStatement&) = delete;

  bool ok() const { return m_prepared && m_stmt != nullptr; }
  TkxSqliteStmt* get() const { return m_stmt; }

 private:
  TkxSqliteConnection& m_connection;
  std::u16string m_sql;
  TkxSqliteStmt* m_stmt = nullptr;
  bool m_prepared = false;
  std::uint64_t m_generation = 0;
};

}  // namespace kx
