/*
 * Builds throwaway SQLite dictionaries for tests inside a temporary folder that lives as long as
 * the fixture object. Fixture data passes through one writer, which opens the file, ensures the
 * schema and inserts words, aliases and table rows in a single transaction, so a bad row leaves
 * none behind. Base files are written afresh or swapped in by a move, while the user file is added
 * to in place. Write failures are reported as non-fatal gtest failures, so the test goes on. The
 * remaining helpers run SQL or read one value over a short-lived connection of their own.
 */
#include "dictionary/testing/kx_fixture_dictionary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "common/kx_gcc_workarounds.h"
#include "common/kx_text.h"
#include "dictionary/kx_dictionary_schema.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "platform/kx_file_ops.h"

namespace kx {

namespace {

namespace fs = std::filesystem;

// Makes an SQL identifier by doubling inner quotes: a"b becomes "a""b". Table and column names
// cannot be bound as parameters, so they have to be quoted into the statement text.
std::u16string quoted(const std::u16string& name) {
  std::u16string out = u"\"";
  for (char16_t c : name) {
    if (c == u'"') out += u'"';
    out += c;
  }
  return out + u"\"";
}

// A value that is neither text nor integer binds nothing and still counts as success. It becomes
// NULL only if the caller has cleared the bindings left by the previous row.
bool bind_value(TkxSqliteConnection& db, TkxSqliteStmt* stmt, int index, const TkxFixtureValue& v) {
  if (const auto* text = std::get_if<std::u16string>(&v.value)) return db.bind_text(stmt, index, *text);
  if (const auto* number = std::get_if<std::int64_t>(&v.value)) return db.bind_int64(stmt, index, *number);
  return true;  // left unbound: NULL
}

bool run_step(TkxSqliteConnection& db, TkxSqliteStmt* stmt) {
  const int rc = db.step(stmt);
  return rc == k_sqlite_done || rc == k_sqlite_row;
}

// The name is compared case-sensitively and views do not count, so a table must be named just as
// the schema spells it to be found.
bool table_exists(TkxSqliteConnection& db, const std::u16string& name) {
  TkxSqliteStatement stmt(db, u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
  return stmt.ok() && db.bind_text(stmt.get(), 1, name) && db.step(stmt.get()) == k_sqlite_row;
}

// Fills a table the schema already made, or creates one with untyped columns. For columns a and b
// the lists are "a", "b" and ?1, ?2. Returning false midway leaves earlier rows inserted, and the
// caller's rollback removes them.
bool write_table(TkxSqliteConnection& db, const TkxFixtureTable& table) {
  if (table.name.empty() || table.columns.empty()) return false;
  std::u16string columns;
  std::u16string params;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) {
      columns += u", ";
      params += u", ";
    }
    columns += quoted(table.columns[i]);
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    params += u"?" + int_to_text(std::int64_t(i + 1));
    KX_GCC12_BOGUS_RESTRICT_END
  }
  if (!table_exists(db, table.name) && !db.exec(u"CREATE TABLE " + quoted(table.name) + u"(" + columns + u");"))
    return false;
  TkxSqliteStatement insert(db, u"INSERT INTO " + quoted(table.name) + u"(" + columns + u") VALUES (" + params + u")");
  if (!insert.ok()) return false;
  for (const TkxFixtureRow& row : table.rows) {
    // A row must give a value for each column; NULL has to be stated, not left out.
    if (row.size() != table.columns.size()) return false;
    db.reset(insert.get());
    // A reset keeps the old bindings in SQLite, so without this a NULL would repeat the value of
    // the row before.
    db.clear_bindings(insert.get());
    for (std::size_t i = 0; i < row.size(); ++i)
      if (!bind_value(db, insert.get(), int(i + 1), row[i])) return false;
    if (!run_step(db, insert.get())) return false;
  }
  return true;
}

// Drops the syllable apostrophes and lowers the letters, so Xi'an gives xian.
std::u16string letters_only(const std::u16string& pinyin) {
  std::u16string out;
  for (char16_t c : pinyin)
    if (c != u'\'') out += ascii_lower_char(c);
  return out;
}

// All words go in before the explicit aliases, so an alias may name any word of the fixture
// whatever their order.
bool write_words(TkxSqliteConnection& db, const TkxFixtureBase& base) {
  TkxSqliteStatement word(db,
                          u"INSERT INTO dict_base(pinyin, text, weight, comment, contains_popularity_eligible) "
                          u"VALUES (?1, ?2, ?3, ?4, ?5)");
  TkxSqliteStatement last_id(db, u"SELECT last_insert_rowid()");
  TkxSqliteStatement alias(db,
                           u"INSERT OR IGNORE INTO dict_base_pinyin_alias(compact_pinyin, word_id) VALUES (?1, ?2)");
  TkxSqliteStatement jianpin(db, u"INSERT OR IGNORE INTO dict_jianpin(word_id, jianpin, weight) VALUES (?1, ?2, ?3)");
  TkxSqliteStatement find(db, u"SELECT id FROM dict_base WHERE pinyin = ?1 AND text = ?2 ORDER BY id LIMIT 1");
  if (!word.ok() || !last_id.ok() || !alias.ok() || !jianpin.ok() || !find.ok()) return false;

  // A duplicate alias is skipped by OR IGNORE and still counts as success.
  auto add_alias = [&](const std::u16string& compact, std::int64_t id) {
    db.reset(alias.get());
    return db.bind_text(alias.get(), 1, compact) && db.bind_int64(alias.get(), 2, id) && run_step(db, alias.get());
  };

  for (const TkxFixtureWord& w : base.words) {
    db.reset(word.get());
    if (!db.bind_text(word.get(), 1, w.pinyin) || !db.bind_text(word.get(), 2, w.text) ||
        !db.bind_int(word.get(), 3, w.weight) || !db.bind_text(word.get(), 4, w.comment) ||
        !db.bind_int(word.get(), 5, w.contains_popularity_eligible) || !run_step(db, word.get()))
      return false;
    // The id has to be read before the alias and jianpin inserts, since those can change
    // last_insert_rowid().
    db.reset(last_id.get());
    if (db.step(last_id.get()) != k_sqlite_row) return false;
    const std::int64_t id = db.column_int64(last_id.get(), 0);
    // Only a pinyin with an apostrophe gets a derived alias; without one no alias row is added
    // here.
    if (base.derive_aliases && w.pinyin.find(u'\'') != std::u16string::npos && !add_alias(letters_only(w.pinyin), id))
      return false;
    for (const std::u16string& key : w.jianpin) {
      db.reset(jianpin.get());
      if (!db.bind_int64(jianpin.get(), 1, id) || !db.bind_text(jianpin.get(), 2, key) ||
          !db.bind_int(jianpin.get(), 3, w.weight) || !run_step(db, jianpin.get()))
        return false;
    }
  }
  // An alias finds its word by exact pinyin and text, taking the lowest id among duplicates. An
  // alias that matches no word fails the whole write.
  for (const TkxFixtureAlias& a : base.aliases) {
    db.reset(find.get());
    if (!db.bind_text(find.get(), 1, a.pinyin) || !db.bind_text(find.get(), 2, a.text) ||
        db.step(find.get()) != k_sqlite_row)
      return false;
    if (!add_alias(a.compact_pinyin, db.column_int64(find.get(), 0))) return false;
  }
  return true;
}

// Schema, then the rows in one transaction.
bool write_database(const std::u16string& db_path, const TkxFixtureBase* base,
                    const std::vector<TkxFixtureTable>& tables) {
  TkxSqliteConnection db(db_path);
  if (!db.open()) return false;
  // A fixture needs no durability; without the syncs the schema goes in at once.
  db.exec(u"PRAGMA synchronous=OFF;");
  if (!ensure_schema(&db)) return false;
  // The schema is set up before the transaction begins, so a rollback takes back the rows but not
  // the schema.
  if (!db.exec(u"BEGIN;")) return false;
  bool ok = base == nullptr || write_words(db, *base);
  // After the first failure, ok stays false and the remaining tables are skipped.
  for (const TkxFixtureTable& table : tables) ok = ok && write_table(db, table);
  if (!ok) {
    db.exec(u"ROLLBACK;");
    return false;
  }
  return db.exec(u"COMMIT;");
}

// The side files go too, because SQLite could take a leftover journal or WAL for part of the new
// database of the same name.
void remove_database_files(const std::u16string& db_path) {
  const std::string path = u8(db_path);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    if (file_exists(path + suffix)) delete_file(path + suffix);
  }
}

// create_directory answers false for a folder that already exists, so a name in use leads to
// another random try. After 100 tries a fixed name is returned without being created.
std::u16string make_temporary_folder() {
  std::error_code ec;
  const fs::path root = fs::temp_directory_path(ec);
  std::random_device device;
  std::mt19937_64 random(device());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = root / ("kx_fixture_dictionary_" + std::to_string(random()));
    if (fs::create_directory(candidate, ec)) return u16(candidate.string());
  }
  return u16((root / "kx_fixture_dictionary").string());
}

}  // namespace

// With no base given, the rows are added to whatever the file already holds.
bool write_fixture_tables(const std::u16string& db_path, const std::vector<TkxFixtureTable>& tables) {
  return write_database(db_path, nullptr, tables);
}

// The folder must be initialised before both paths, because path() reads it.
TkxFixtureDictionary::TkxFixtureDictionary()
    : m_folder(make_temporary_folder()), m_base_path(path(u"dict_sc.db")), m_user_path(path(u"user_dict.db")) {}

TkxFixtureDictionary::~TkxFixtureDictionary() {
  std::error_code ignored;
  fs::remove_all(fs::path(u8(m_folder)), ignored);
}

std::u16string TkxFixtureDictionary::path(const std::u16string& file_name) const { return m_folder + u"/" + file_name; }

// The new path is remembered even if writing fails, and a later replace_base works on it.
std::u16string TkxFixtureDictionary::write_base(const TkxFixtureBase& base, const std::u16string& file_name) {
  m_base_path = path(file_name);
  remove_database_files(m_base_path);
  if (!write_database(m_base_path, &base, base.tables))
    ADD_FAILURE() << "fixture base database could not be written: " << u8(m_base_path);
  return m_base_path;
}

// The new base is completed beside the old one and then moved over it, so a failed write leaves
// the current base untouched.
void TkxFixtureDictionary::replace_base(const TkxFixtureBase& base) {
  const std::u16string next = m_base_path + u".next";
  remove_database_files(next);
  if (!write_database(next, &base, base.tables)) {
    ADD_FAILURE() << "fixture base database could not be written: " << u8(next);
    return;
  }
  if (!move_file_replace(u8(next), u8(m_base_path)))
    ADD_FAILURE() << "fixture base database could not be moved into place: " << u8(m_base_path);
}

// The file is not removed first, so a second call adds its rows to those of the first.
std::u16string TkxFixtureDictionary::write_user(const std::vector<TkxFixtureTable>& tables) {
  if (!write_fixture_tables(m_user_path, tables))
    ADD_FAILURE() << "fixture user database could not be written: " << u8(m_user_path);
  return m_user_path;
}

bool TkxFixtureDictionary::exec(const std::u16string& db_path, const std::u16string& sql) {
  TkxSqliteConnection db(db_path);
  if (!db.open()) return false;
  // Waits up to 2000 ms for a lock held by another connection before giving up.
  db.exec(u"PRAGMA busy_timeout=2000;");
  return db.exec(sql);
}

// Changes the base file while the store has it open. In exclusive locking mode the store's
// connection would keep its lock and block the second connection, so the mode is lowered for the
// run and then put back, even if the SQL failed. Without an open base connection the SQL simply
// runs on the store's base path.
bool TkxFixtureDictionary::exec_under(TkxSqliteDictionary& store, const std::u16string& sql) {
  TkxSqliteStore& s = store.store();
  TkxSqliteConnection* holder = s.m_base_connection.get();
  if (holder == nullptr || !holder->opened()) return exec(s.m_base_db_path, sql);
  std::u16string mode;
  {
    TkxSqliteStatement read_mode(*holder, u"PRAGMA locking_mode;");
    if (read_mode.ok() && holder->step(read_mode.get()) == k_sqlite_row) mode = holder->column_text(read_mode.get(), 0);
  }
  // A held lock goes at the first read after the mode is back to normal.
  holder->exec(u"PRAGMA locking_mode=NORMAL;");
  holder->exec(u"SELECT count(*) FROM sqlite_master;");
  const bool ran = exec(holder->db_path(), sql);
  if (!mode.empty()) holder->exec(u"PRAGMA locking_mode=" + mode + u";");
  return ran;
}

// Gives the first column of the first row; -1 also stands for a failed open, a bad statement or no
// row, so it cannot be told from a stored -1.
std::int64_t TkxFixtureDictionary::query_int(const std::u16string& db_path, const std::u16string& sql) {
  TkxSqliteConnection db(db_path);
  if (!db.open(k_sqlite_open_readonly)) return -1;
  TkxSqliteStatement stmt(db, sql);
  if (!stmt.ok() || db.step(stmt.get()) != k_sqlite_row) return -1;
  return db.column_int64(stmt.get(), 0);
}

// Empty text likewise covers both a failure and a stored empty value.
std::u16string TkxFixtureDictionary::query_text(const std::u16string& db_path, const std::u16string& sql) {
  TkxSqliteConnection db(db_path);
  if (!db.open(k_sqlite_open_readonly)) return u"";
  TkxSqliteStatement stmt(db, sql);
  if (!stmt.ok() || db.step(stmt.get()) != k_sqlite_row) return u"";
  return db.column_text(stmt.get(), 0);
}

}  // namespace kx
