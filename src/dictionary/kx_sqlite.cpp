/*
 * Loads the SQLite library at run time and runs database work through it, with UTF-16 text outside
 * and UTF-8 inside. TkxSqliteLib holds the function pointers and guards each call;
 * TkxSqliteConnection owns one database handle, opens it on demand in prepare and exec, and passes
 * statements down to the library object. Finished statements can be kept idle by their SQL and
 * taken again, until close or an exec that might change the schema finalises them. Read-only
 * connections may share a page cache, which a process-wide table under a lock keeps tied to one
 * state of the file.
 */
#include "dictionary/kx_sqlite.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "common/kx_text.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_known_folders.h"

namespace kx {

// The functions load insists on, in the order of its completeness check. Those it can do without
// are not listed.
const char* const k_sqlite_entry_point_names[k_sqlite_entry_point_count] = {
    "sqlite3_open_v2",        "sqlite3_close",    "sqlite3_prepare_v2",  "sqlite3_step",       "sqlite3_finalize",
    "sqlite3_bind_text",      "sqlite3_bind_int", "sqlite3_column_text", "sqlite3_column_int", "sqlite3_reset",
    "sqlite3_clear_bindings", "sqlite3_errmsg",   "sqlite3_exec",        "sqlite3_bind_int64", "sqlite3_column_int64",
};

namespace {

constexpr char16_t k_not_open_message[] = u"sqlite not open";

// SQLITE_TRANSIENT: SQLite takes its own copy of the bound bytes.
Tsqlite3_destructor transient_destructor() {
  // The wrappers bind bytes from a local string that is gone before the statement is stepped, so
  // SQLite must copy them. The -1 is a marker SQLite recognises, not an address it calls.
  return reinterpret_cast<Tsqlite3_destructor>(static_cast<std::intptr_t>(-1));
}

// SQLite takes byte counts as int; longer texts cannot be passed at all.
bool fits_int(std::size_t n) { return n <= static_cast<std::size_t>(std::numeric_limits<int>::max()); }

// T is deduced from the field, so each address is cast to that field's own function type. load
// takes a field left null as a missing function.
template <typename T>
void bind_symbol(TkxLibraryHandle library, const char* name, T& field) {
  field = reinterpret_cast<T>(find_library_symbol(library, name));
}

// A text SQLite hands out, decoded as u16 decodes it. Runs of ASCII and of
// well-formed three-byte sequences (the Han characters) are decoded here;
// from the first other byte on, u16 decodes the rest (how a byte decodes
// depends on nothing before it). The string is reserved as u16 reserves it,
// and no text takes more units than bytes, so its capacity is the same too.
// decode_c_text; in_place says whether the runs decoded here took every
// byte (their UTF-8 is then exactly the bytes), and size gives the byte count.
std::u16string decode_c_text(const char* text, bool& in_place, std::size_t& size) {
  // Both results are set before the null check, so a NULL column reports no bytes and not in
  // place.
  in_place = false;
  size = 0;
  if (text == nullptr) return std::u16string();
  const std::string_view bytes(text);
  size = bytes.size();
  std::u16string out;
  out.reserve(bytes.size());
  // Sized up front so that units can be written by index. Each step writes one unit for one or
  // three bytes, so n never passes the end.
  out.resize(bytes.size());
  char16_t* units = out.data();
  std::size_t i = 0;
  std::size_t n = 0;
  while (i < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      units[n++] = b0;
      ++i;
      continue;
    }
    // Only lead bytes E0 to EF start a three-byte sequence, and both followers must lie inside the
    // text. Two-byte and four-byte characters end the loop here.
    if (b0 < 0xE0 || b0 > 0xEF || i + 2 >= bytes.size()) break;
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    const auto b2 = static_cast<unsigned char>(bytes[i + 2]);
    // Followers must have the form 10xxxxxx. E0 with a follower below A0 would be an overlong
    // form, and ED with one above 9F would encode a surrogate.
    if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80 || (b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 > 0x9F)) break;
    // For 中, the bytes E4 B8 AD give 0x4000 | 0x0E00 | 0x2D = 0x4E2D.
    units[n++] = static_cast<char16_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
    i += 3;
  }
  out.resize(n);
  in_place = i == bytes.size();
  // i moves only past whole sequences, so the rest starts on a boundary. For 中é the loop stops at
  // i = 3 and u16 decodes the two bytes of é.
  if (!in_place) out += u16(bytes.substr(i));
  return out;
}

std::u16string decode_c_text(const char* text) {
  bool in_place = false;
  std::size_t size = 0;
  return decode_c_text(text, in_place, size);
}

// A lone BEGIN or COMMIT (END), which cannot change the schema: the idle
// statements stay prepared across it. A ROLLBACK may undo a change of the
// schema, and any other text may make one.
bool opens_or_commits_transaction(std::u16string_view sql) {
  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < sql.size() && sql[i] <= u' ') ++i;
  };
  // Consumes the keyword w at i, with ASCII case ignored, and the blanks after it. When it does
  // not match, i stays put, so the next keyword can be tried at the same place.
  auto word = [&](std::u16string_view w) {
    if (sql.size() - i < w.size()) return false;
    for (std::size_t k = 0; k < w.size(); ++k) {
      char16_t c = sql[i + k];
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      if (c != w[k]) return false;
    }
    const std::size_t end = i + w.size();
    // The keyword must end at a blank, a semicolon or the end of the text, so BEGINNING is not
    // read as BEGIN.
    if (end < sql.size() && sql[end] > u' ' && sql[end] != u';') return false;
    i = end;
    skip_blanks();
    return true;
  };
  skip_blanks();
  if (word(u"BEGIN")) {
    // At most one mode is taken; each further word is tried only if the one before it did not
    // match.
    if (!word(u"DEFERRED") && !word(u"IMMEDIATE")) (void)word(u"EXCLUSIVE");
  } else if (!word(u"COMMIT") && !word(u"END")) {
    return false;
  }
  (void)word(u"TRANSACTION");
  if (i < sql.size() && sql[i] == u';') {
    ++i;
    skip_blanks();
  }
  // Anything left over makes the answer false, so "BEGIN; DROP TABLE t" does not pass as a lone
  // BEGIN.
  return i == sql.size();
}

}  // namespace

// Extended result codes carry the primary code in the low byte: 266, a read error, gives 266 &
// 0xFF = 10 and counts as IOERR. A constraint violation, 19, does not count.
bool sqlite_code_loses_writes(int code) {
  switch (code & 0xFF) {
    case 5:   // BUSY
    case 6:   // LOCKED
    case 7:   // NOMEM
    case 8:   // READONLY
    case 10:  // IOERR
    case 11:  // CORRUPT
    case 13:  // FULL
    case 14:  // CANTOPEN
    case 15:  // PROTOCOL
    case 26:  // NOTADB
      return true;
    default: return false;
  }
}

// The versioned name is the one a run-time installation provides; the plain .so name usually comes
// with the development package.
std::vector<std::u16string> sqlite_dll_candidates() { return {u"libsqlite3.so.0"}; }

// ---------------------------------------------------------------------------
// TkxSqliteLib

TkxSqliteLib::~TkxSqliteLib() { unload(); }

// Once a library is loaded, a further call answers true and keeps it, whatever name is given.
// Success depends on the fifteen required functions alone.
bool TkxSqliteLib::load(const std::u16string& dll_name) {
  if (m_loaded) return true;
  unload();
  m_lib_handle = load_dynamic_library(u8(dll_name));
  if (m_lib_handle == nullptr) return false;
  bind_symbol(m_lib_handle, "sqlite3_open_v2", m_open_v2);
  bind_symbol(m_lib_handle, "sqlite3_close", m_close);
  bind_symbol(m_lib_handle, "sqlite3_prepare_v2", m_prepare_v2);
  bind_symbol(m_lib_handle, "sqlite3_step", m_step);
  bind_symbol(m_lib_handle, "sqlite3_finalize", m_finalize);
  bind_symbol(m_lib_handle, "sqlite3_bind_text", m_bind_text);
  bind_symbol(m_lib_handle, "sqlite3_bind_int", m_bind_int);
  bind_symbol(m_lib_handle, "sqlite3_column_text", m_column_text);
  bind_symbol(m_lib_handle, "sqlite3_column_int", m_column_int);
  bind_symbol(m_lib_handle, "sqlite3_reset", m_reset);
  bind_symbol(m_lib_handle, "sqlite3_clear_bindings", m_clear_bindings);
  bind_symbol(m_lib_handle, "sqlite3_errmsg", m_errmsg);
  bind_symbol(m_lib_handle, "sqlite3_exec", m_exec);
  bind_symbol(m_lib_handle, "sqlite3_bind_int64", m_bind_int64);
  bind_symbol(m_lib_handle, "sqlite3_column_int64", m_column_int64);
  // From here to busy_timeout the functions are optional. Where one is null, its user falls back:
  // no system error text, stored_exactly false, a change count of -1, or a plain false.
  bind_symbol(m_lib_handle, "sqlite3_system_errno", m_system_errno);
  bind_symbol(m_lib_handle, "sqlite3_db_status", m_db_status);
  bind_symbol(m_lib_handle, "sqlite3_db_config", m_db_config);
  bind_symbol(m_lib_handle, "sqlite3_column_type", m_column_type);
  bind_symbol(m_lib_handle, "sqlite3_column_bytes", m_column_bytes);
  bind_symbol(m_lib_handle, "sqlite3_total_changes", m_total_changes);
  bind_symbol(m_lib_handle, "sqlite3_busy_timeout", m_busy_timeout);
  const bool complete = m_open_v2 && m_close && m_prepare_v2 && m_step && m_finalize && m_bind_text && m_bind_int &&
                        m_column_text && m_column_int && m_reset && m_clear_bindings && m_errmsg && m_exec &&
                        m_bind_int64 && m_column_int64;
  if (!complete) {
    unload();
    return false;
  }
  m_loaded = true;
  return true;
}

// The pointers lead into the library and must not outlive it. A field added to load has to be set
// to null here as well, or it would keep an address from a freed library.
void TkxSqliteLib::unload() {
  free_dynamic_library(m_lib_handle);
  m_lib_handle = nullptr;
  m_loaded = false;
  m_open_v2 = nullptr;
  m_close = nullptr;
  m_prepare_v2 = nullptr;
  m_step = nullptr;
  m_finalize = nullptr;
  m_bind_text = nullptr;
  m_bind_int = nullptr;
  m_column_text = nullptr;
  m_column_int = nullptr;
  m_reset = nullptr;
  m_clear_bindings = nullptr;
  m_errmsg = nullptr;
  m_exec = nullptr;
  m_bind_int64 = nullptr;
  m_column_int64 = nullptr;
  m_system_errno = nullptr;
  m_db_status = nullptr;
  m_db_config = nullptr;
  m_column_type = nullptr;
  m_column_bytes = nullptr;
  m_total_changes = nullptr;
  m_busy_timeout = nullptr;
}

// db comes back non-null only on success. failure is written only when SQLite itself refuses the
// open, not when the library is not loaded.
int TkxSqliteLib::open(const std::u16string& file_path, TkxSqliteDb*& db, int flags, std::u16string* failure) {
  db = nullptr;
  if (!m_loaded) return k_sqlite_error;
  const std::string path = u8(file_path);
  const int rc = m_open_v2(path.c_str(), &db, flags, nullptr);
  // The message and the system error belong to the handle, so both are read before the handle is
  // closed below.
  if (rc != k_sqlite_ok && failure != nullptr) {
    *failure = db != nullptr ? errmsg(db) : u"cannot open";
    const int system_errno = db != nullptr && m_system_errno != nullptr ? m_system_errno(db) : 0;
    if (system_errno != 0) *failure += u" (" + u16(errno_text(system_errno)) + u")";
  }
  if (rc != k_sqlite_ok && db != nullptr) {
    // SQLite usually allocates the handle even when the open fails; it must
    // still be closed or it leaks.
    m_close(db);
    db = nullptr;
  }
  return rc;
}

int TkxSqliteLib::close(TkxSqliteDb* db) {
  if (!m_loaded) return k_sqlite_error;
  return m_close(db);
}

int TkxSqliteLib::prepare(TkxSqliteDb* db, std::u16string_view sql, TkxSqliteStmt*& stmt) {
  stmt = nullptr;
  if (!m_loaded) return k_sqlite_error;
  const std::string bytes = u8(sql);
  if (!fits_int(bytes.size())) return k_sqlite_error;
  // The length is passed, so SQLite needs no closing NUL. The null last argument drops the unread
  // tail: of several statements in the text only the first is compiled.
  return m_prepare_v2(db, bytes.data(), static_cast<int>(bytes.size()), &stmt, nullptr);
}

int TkxSqliteLib::step(TkxSqliteStmt* stmt) {
  if (!m_loaded) return k_sqlite_error;
  // prepare can answer OK and still leave a null statement, as it does for blank text or a lone
  // comment.
  if (stmt == nullptr) return k_sqlite_misuse;
  return m_step(stmt);
}

int TkxSqliteLib::finalize(TkxSqliteStmt* stmt) {
  if (!m_loaded) return k_sqlite_error;
  return m_finalize(stmt);  // a null statement is a harmless no-op in SQLite
}

// Parameters are numbered from 1, while the column readers number columns from 0, as SQLite does.
int TkxSqliteLib::bind_text(TkxSqliteStmt* stmt, int index, std::u16string_view text) {
  if (!m_loaded) return k_sqlite_error;
  if (stmt == nullptr) return k_sqlite_misuse;
  const std::string bytes = u8(text);
  if (!fits_int(bytes.size())) return k_sqlite_error;
  // data() of an empty std::string is a valid pointer, so SQLite stores an
  // empty text rather than NULL.
  return m_bind_text(stmt, index, bytes.data(), static_cast<int>(bytes.size()), transient_destructor());
}

int TkxSqliteLib::bind_int(TkxSqliteStmt* stmt, int index, std::int32_t value) {
  if (!m_loaded) return k_sqlite_error;
  if (stmt == nullptr) return k_sqlite_misuse;
  return m_bind_int(stmt, index, value);
}

int TkxSqliteLib::bind_int64(TkxSqliteStmt* stmt, int index, std::int64_t value) {
  if (!m_loaded) return k_sqlite_error;
  if (stmt == nullptr) return k_sqlite_misuse;
  return m_bind_int64(stmt, index, static_cast<long long>(value));
}

// A NULL column and an empty text both come back as an empty string.
std::u16string TkxSqliteLib::column_text(TkxSqliteStmt* stmt, int index) {
  if (!m_loaded || stmt == nullptr) return {};
  return decode_c_text(reinterpret_cast<const char*>(m_column_text(stmt, index)));
}

// SQLite converts here: NULL or a text that is no number reads as 0, and a larger integer keeps
// only its low 32 bits. column_int64 is the one for such values.
std::int32_t TkxSqliteLib::column_int(TkxSqliteStmt* stmt, int index) {
  if (!m_loaded || stmt == nullptr) return 0;
  return m_column_int(stmt, index);
}

std::int64_t TkxSqliteLib::column_int64(TkxSqliteStmt* stmt, int index) {
  if (!m_loaded || stmt == nullptr) return 0;
  return static_cast<std::int64_t>(m_column_int64(stmt, index));
}

// stored_exactly is true only for a value of type TEXT that was decoded in place up to its full
// byte count, so encoding the result again gives the stored bytes. The integer 42 reads as "42"
// and é reads correctly, yet both report false.
std::u16string TkxSqliteLib::column_text(TkxSqliteStmt* stmt, int index, bool& stored_exactly) {
  stored_exactly = false;
  if (!m_loaded || stmt == nullptr) return {};
  // The storage class is asked first: reading the text may convert the value.
  const bool text_value =
      m_column_type != nullptr && m_column_bytes != nullptr && m_column_type(stmt, index) == k_sqlite_text;
  bool in_place = false;
  std::size_t size = 0;
  std::u16string text = decode_c_text(reinterpret_cast<const char*>(m_column_text(stmt, index)), in_place, size);
  // A NUL inside the value ends the decoded text early.
  stored_exactly = text_value && in_place && static_cast<std::size_t>(m_column_bytes(stmt, index)) == size;
  return text;
}

// SQLite repeats the error of the last step here, so a result other than OK does not mean that the
// statement was not reset.
int TkxSqliteLib::reset(TkxSqliteStmt* stmt) {
  if (!m_loaded) return k_sqlite_error;
  return m_reset(stmt);  // a null statement answers OK in SQLite
}

int TkxSqliteLib::clear_bindings(TkxSqliteStmt* stmt) {
  if (!m_loaded) return k_sqlite_error;
  // SQLite dereferences a null statement here.
  if (stmt == nullptr) return k_sqlite_misuse;
  return m_clear_bindings(stmt);
}

// Decoded into a string of its own at once, because a later SQLite call on the handle may
// overwrite the message.
std::u16string TkxSqliteLib::errmsg(TkxSqliteDb* db) {
  if (!m_loaded) return {};
  return decode_c_text(m_errmsg(db));
}

int TkxSqliteLib::exec(TkxSqliteDb* db, std::u16string_view sql) {
  if (!m_loaded) return k_sqlite_error;
  const std::string bytes = u8(sql);
  // Runs the statements of the text in turn up to the first error. Rows are dropped because no
  // callback is given, and a NUL in the text ends it.
  return m_exec(db, bytes.c_str(), nullptr, nullptr, nullptr);
}

// -1 stands for an unknown count, since 0 is a real answer.
std::int64_t TkxSqliteLib::total_changes(TkxSqliteDb* db) {
  if (!m_loaded || m_total_changes == nullptr || db == nullptr) return -1;
  return m_total_changes(db);
}

bool TkxSqliteLib::busy_timeout(TkxSqliteDb* db, int ms) {
  if (!m_loaded || m_busy_timeout == nullptr || db == nullptr) return false;
  return m_busy_timeout(db, ms) == k_sqlite_ok;
}

bool TkxSqliteLib::db_status(TkxSqliteDb* db, int op, int& current) {
  current = 0;
  if (!m_loaded || m_db_status == nullptr || db == nullptr) return false;
  int highwater = 0;
  // The closing 0 leaves SQLite's high-water mark as it is; only the current figure is handed on.
  return m_db_status(db, op, &current, &highwater, 0) == k_sqlite_ok;
}

bool TkxSqliteLib::db_config_flag(TkxSqliteDb* db, int op, bool on) {
  if (!m_loaded || m_db_config == nullptr || db == nullptr) return false;
  // Starts at -1, which is neither setting, so the call counts as a success only when SQLite
  // reports the requested state back.
  int now = -1;
  return m_db_config(db, op, on ? 1 : 0, &now) == k_sqlite_ok && now == (on ? 1 : 0);
}

// ---------------------------------------------------------------------------
// TkxSqliteConnection

TkxSqliteConnection::TkxSqliteConnection(std::u16string db_path) : m_db_path(std::move(db_path)) {}

// The flag tells an empty list from no list: with an empty one no library is tried, instead of the
// default names.
TkxSqliteConnection::TkxSqliteConnection(std::u16string db_path, std::vector<std::u16string> library_candidates)
    : m_db_path(std::move(db_path)), m_library_candidates(std::move(library_candidates)), m_custom_candidates(true) {}

TkxSqliteConnection::~TkxSqliteConnection() { close(); }

bool TkxSqliteConnection::open() { return open(k_sqlite_open_default); }

namespace {

// The files whose read-only connections share a cache: the file each cache
// was made for (device, inode, size, change time) and how many connections
// are open on it. SQLite finds a shared cache by the file's name alone.
struct TkxSharedCacheFile {
  std::string identity;
  // leave_shared_cache erases an entry whose count falls to 0.
  std::int32_t connections = 0;
};
// Guards the table below, which the connections of the whole process use.
std::mutex g_shared_cache_lock;
std::map<std::string, TkxSharedCacheFile> g_shared_cache_files;

// A file replaced under the same name gets another inode, and one rewritten in place another
// change time, so either shows as a new identity. An empty result means that stat failed.
std::string file_identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

// The key of a connection about to open on the shared cache of `path`; empty
// when it must have one of its own (the file is not there, or another file
// of that name still has readers on the shared one).
std::string join_shared_cache(const std::u16string& path) {
  std::error_code failed;
  // Resolving links and dots gives two spellings of one path the same key. With the error code, a
  // file system error is reported instead of thrown.
  const std::string key = std::filesystem::weakly_canonical(std::filesystem::path(u8(path)), failed).string();
  if (failed || key.empty()) return {};
  const std::string identity = file_identity(key);
  if (identity.empty()) return {};
  std::lock_guard<std::mutex> guard(g_shared_cache_lock);
  TkxSharedCacheFile& file = g_shared_cache_files[key];
  // A new entry starts with no connections and passes. While readers remain, a changed file is
  // refused, because SQLite would match it by name to the cache of the old one.
  if (file.connections > 0 && file.identity != identity) return {};
  file.identity = identity;
  // Counted before the database is opened, so the identity cannot be swapped by another thread in
  // between.
  ++file.connections;
  return key;
}

void leave_shared_cache(const std::string& key) {
  std::lock_guard<std::mutex> guard(g_shared_cache_lock);
  auto found = g_shared_cache_files.find(key);
  if (found == g_shared_cache_files.end()) return;
  if (--found->second.connections <= 0) g_shared_cache_files.erase(found);
}

}  // namespace

bool TkxSqliteConnection::open(int flags) {
  // An open connection keeps the flags it was opened with; other flags passed now have no effect.
  if (m_opened) return true;
  if (m_db_path.empty()) return false;
  std::string shared_key;
  if ((flags & k_sqlite_open_shared_cache) != 0) {
    // Only readers share: a writer on a shared cache locks its readers out.
    if ((flags & k_sqlite_open_readwrite) == 0) shared_key = join_shared_cache(m_db_path);
    // Without a key the connection still opens, only with a cache of its own.
    if (shared_key.empty()) flags &= ~k_sqlite_open_shared_cache;
  }
  // close leaves the library loaded, so a reopening skips the search. Otherwise the candidates are
  // tried in order and the first that loads is kept.
  if (!m_lib.loaded()) {
    const std::vector<std::u16string> candidates = m_custom_candidates ? m_library_candidates : sqlite_dll_candidates();
    for (const std::u16string& candidate : candidates) {
      if (m_lib.load(candidate)) break;
    }
    if (!m_lib.loaded()) return false;
  }
  if (m_lib.open(m_db_path, m_db, flags, &m_open_failure) == k_sqlite_ok) {
    m_opened = true;
    m_read_only = (flags & k_sqlite_open_readwrite) == 0;
    m_shared_cache_key = std::move(shared_key);
    m_open_failure.clear();
    return true;
  }
  // The database did not open, so the place taken on the shared cache is given up again.
  if (!shared_key.empty()) leave_shared_cache(shared_key);
  m_db = nullptr;
  return false;
}

void TkxSqliteConnection::close() {
  // Idle statements go first, because sqlite3_close answers BUSY and keeps the handle while a
  // statement on it is still alive.
  finalize_idle_statements();
  if (m_opened && m_db != nullptr) m_lib.close(m_db);
  m_db = nullptr;
  m_opened = false;
  if (!m_shared_cache_key.empty()) leave_shared_cache(m_shared_cache_key);
  m_shared_cache_key.clear();
  // Statements taken before this point now carry an old generation, so give_back_statement will
  // not keep them idle for the next handle.
  ++m_generation;
}

void TkxSqliteConnection::finalize_idle_statements() {
  for (const TkxIdleStatement& idle : m_idle_statements)
    if (m_opened) m_lib.finalize(idle.stmt);
  m_idle_statements.clear();
}

// Hands out an idle statement whose SQL matches exactly, or prepares a new one. It leaves the list
// while in use, so taking the same SQL twice at once gives two separate statements.
bool TkxSqliteConnection::take_statement(std::u16string_view sql, TkxSqliteStmt*& stmt) {
  stmt = nullptr;
  for (std::size_t i = m_idle_statements.size(); i-- > 0;) {
    if (m_idle_statements[i].sql != sql) continue;
    stmt = m_idle_statements[i].stmt;
    m_idle_statements.erase(m_idle_statements.begin() + static_cast<std::ptrdiff_t>(i));
    // Given back reset; the bindings are cleared here so that a parameter
    // the caller leaves unbound is NULL, as in a new statement.
    m_lib.clear_bindings(stmt);
    return true;
  }
  return prepare(sql, stmt);
}

void TkxSqliteConnection::give_back_statement(std::u16string_view sql, TkxSqliteStmt* stmt,
                                              std::uint64_t taken_generation) {
  if (stmt == nullptr) return;
  if (!m_opened || taken_generation != m_generation) {
    finalize(stmt);
    return;
  }
  // Resetting ends a read still in progress, so an idle statement holds no lock on the database.
  m_lib.reset(stmt);
  for (const TkxIdleStatement& idle : m_idle_statements) {
    if (idle.sql != sql) continue;
    // The SQL is kept idle already (the statement was taken twice at once).
    m_lib.finalize(stmt);
    return;
  }
  // Returned statements are appended and taken ones removed, so the front is the one that has been
  // idle longest and makes room.
  if (m_idle_statements.size() >= k_idle_statement_limit) {
    m_lib.finalize(m_idle_statements.front().stmt);
    m_idle_statements.erase(m_idle_statements.begin());
  }
  // sql is only a view of the caller's text, so the list keeps a copy.
  m_idle_statements.push_back({std::u16string(sql), stmt});
}

// Opens with the default flags, so prepare and exec after a close quietly reopen the database. A
// caller that wants other flags must call open first.
bool TkxSqliteConnection::ensure_open() { return m_opened || open(); }

bool TkxSqliteConnection::prepare(std::u16string_view sql, TkxSqliteStmt*& stmt) {
  stmt = nullptr;
  if (!ensure_open()) return false;
  return m_lib.prepare(m_db, sql, stmt) == k_sqlite_ok;
}

// Each code replaces the last result, but failures that can lose writes are also counted and their
// message kept, so a later success does not hide them. The message is read at once, before another
// call changes it.
int TkxSqliteConnection::note_result(int code) {
  m_last_result = code;
  if (sqlite_code_loses_writes(code)) {
    ++m_write_failures;
    m_last_write_failure = m_lib.errmsg(m_db);
  }
  return code;
}

// On a closed connection the error is returned without being noted as a result.
int TkxSqliteConnection::step(TkxSqliteStmt* stmt) {
  if (!m_opened) return k_sqlite_error;
  return note_result(m_lib.step(stmt));
}

// SQLite returns the error of the last step here, so false may follow a failed statement that was
// finalised all the same.
bool TkxSqliteConnection::finalize(TkxSqliteStmt* stmt) { return m_opened && m_lib.finalize(stmt) == k_sqlite_ok; }

bool TkxSqliteConnection::bind_text(TkxSqliteStmt* stmt, int index, std::u16string_view text) {
  return m_opened && m_lib.bind_text(stmt, index, text) == k_sqlite_ok;
}

bool TkxSqliteConnection::bind_int(TkxSqliteStmt* stmt, int index, std::int32_t value) {
  return m_opened && m_lib.bind_int(stmt, index, value) == k_sqlite_ok;
}

bool TkxSqliteConnection::bind_int64(TkxSqliteStmt* stmt, int index, std::int64_t value) {
  return m_opened && m_lib.bind_int64(stmt, index, value) == k_sqlite_ok;
}

std::u16string TkxSqliteConnection::column_text(TkxSqliteStmt* stmt, int index) {
  if (!m_opened) return {};
  return m_lib.column_text(stmt, index);
}

std::int32_t TkxSqliteConnection::column_int(TkxSqliteStmt* stmt, int index) {
  return m_opened ? m_lib.column_int(stmt, index) : 0;
}

std::int64_t TkxSqliteConnection::column_int64(TkxSqliteStmt* stmt, int index) {
  return m_opened ? m_lib.column_int64(stmt, index) : 0;
}

std::u16string TkxSqliteConnection::column_text(TkxSqliteStmt* stmt, int index, bool& stored_exactly) {
  stored_exactly = false;
  if (!m_opened) return {};
  return m_lib.column_text(stmt, index, stored_exactly);
}

bool TkxSqliteConnection::reset(TkxSqliteStmt* stmt) { return m_opened && m_lib.reset(stmt) == k_sqlite_ok; }

bool TkxSqliteConnection::clear_bindings(TkxSqliteStmt* stmt) {
  return m_opened && m_lib.clear_bindings(stmt) == k_sqlite_ok;
}

std::u16string TkxSqliteConnection::errmsg() {
  if (!m_opened) return k_not_open_message;
  return m_lib.errmsg(m_db);
}

std::int64_t TkxSqliteConnection::total_changes() { return m_opened ? m_lib.total_changes(m_db) : -1; }

TkxSqliteConnection::TkxMemoryUse TkxSqliteConnection::memory_use() {
  // SQLITE_DBSTATUS_CACHE_USED, _SCHEMA_USED and _STMT_USED.
  constexpr int k_cache_used = 1;
  constexpr int k_schema_used = 2;
  constexpr int k_statements_used = 3;
  TkxMemoryUse use;
  if (!m_opened) return use;
  int value = 0;
  // A figure SQLite cannot supply keeps its default in the result instead of a misleading value.
  if (m_lib.db_status(m_db, k_cache_used, value)) use.page_cache = value;
  if (m_lib.db_status(m_db, k_schema_used, value)) use.schema = value;
  if (m_lib.db_status(m_db, k_statements_used, value)) use.statements = value;
  return use;
}

bool TkxSqliteConnection::enable_stable_query_plans() {
  // SQLITE_DBCONFIG_ENABLE_QPSG.
  constexpr int k_dbconfig_enable_qpsg = 1007;
  // With this setting the planner ignores the values bound to parameters, so one SQL text keeps
  // its plan. It belongs to the handle and must be made again after a reopening.
  return m_opened && m_lib.db_config_flag(m_db, k_dbconfig_enable_qpsg, true);
}

bool TkxSqliteConnection::set_busy_timeout(int ms) {
  if (!m_opened) return false;
  if (m_lib.busy_timeout(m_db, ms)) return true;
  // Without the call the pragma does the same, at the price of the idle
  // statements exec finalises.
  return exec(u"PRAGMA busy_timeout=" + u16(std::to_string(ms)) + u";");
}

bool TkxSqliteConnection::exec(std::u16string_view sql) {
  if (!ensure_open()) return false;
  // "COMMIT;" keeps the idle statements, while "COMMIT; VACUUM;" has them finalised before it
  // runs.
  if (!opens_or_commits_transaction(sql)) finalize_idle_statements();
  return note_result(m_lib.exec(m_db, sql)) == k_sqlite_ok;
}

// Answers true when the checkpoint reports no busy state or ends without a row. The three counts
// stay at -1 unless a row was read, and error_message is filled whenever the answer is false.
bool TkxSqliteConnection::checkpoint_wal_truncate(int& busy_frames, int& log_frames, int& checkpointed_frames,
                                                  std::u16string& error_message) {
  error_message.clear();
  busy_frames = -1;
  log_frames = -1;
  checkpointed_frames = -1;
  if (!ensure_open()) {
    error_message = k_not_open_message;
    return false;
  }
  TkxSqliteStmt* stmt = nullptr;
  if (!prepare(u"PRAGMA wal_checkpoint(TRUNCATE);", stmt)) {
    error_message = errmsg();
    finalize(stmt);
    return false;
  }
  bool result = false;
  const int rc = step(stmt);
  if (rc == k_sqlite_row) {
    busy_frames = column_int(stmt, 0);
    log_frames = column_int(stmt, 1);
    checkpointed_frames = column_int(stmt, 2);
    result = busy_frames == 0;
    if (!result) {
      // Three integers of up to 11 characters and the fixed words take at most 68, so 96 is
      // enough. A blocked run reads, for example, "checkpoint busy=1 log=12 checkpointed=5".
      char buffer[96];
      std::snprintf(buffer, sizeof buffer, "checkpoint busy=%d log=%d checkpointed=%d", busy_frames, log_frames,
                    checkpointed_frames);
      error_message = u16(buffer);
    }
  } else if (rc == k_sqlite_done) {
    result = true;
  } else {
    // Read before finalize, which can replace the handle's message.
    error_message = errmsg();
  }
  finalize(stmt);
  return result;
}

}  // namespace kx
