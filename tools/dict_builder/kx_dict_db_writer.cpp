/*
 * Builds a SQLite dictionary file from rows already assembled in memory. write_base_database
 * creates a temporary database with its tables, lets fill load them inside one transaction,
 * compacts and counts the result, then moves it to the final path. Writer runs the statements and
 * keeps the error text, so a failing step only returns false and the && chains stop there. The
 * path tails are computed from dict_base_query_path, so that table has to be filled first.
 */
#include "kx_dict_db_writer.h"

#include <algorithm>
#include <map>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_schema.h"
#include "dictionary/kx_dictionary_schema_text.h"
#include "dictionary/kx_sqlite.h"
#include "kx_builder_pinyin.h"
#include "kx_contains_popularity.h"
#include "platform/kx_file_ops.h"

namespace kx {

namespace {

// Run after the built-in schema. The text key of each table is unique, which lets the INSERT OR
// REPLACE statements in fill keep the last of several rows with equal text.
constexpr char16_t k_frequency_tables[] =
    u"CREATE TABLE IF NOT EXISTS dict_base_word_frequency (text TEXT NOT NULL PRIMARY KEY, score INTEGER NOT NULL "
    u"DEFAULT 0) WITHOUT ROWID;"
    u"CREATE TABLE IF NOT EXISTS dict_base_conversation_frequency (text TEXT NOT NULL PRIMARY KEY, score INTEGER "
    u"NOT NULL DEFAULT 0) WITHOUT ROWID;"
    u"CREATE TABLE IF NOT EXISTS dict_base_contains_popularity (token TEXT NOT NULL PRIMARY KEY, weight INTEGER "
    u"NOT NULL DEFAULT 0) WITHOUT ROWID;"
    u"CREATE TABLE IF NOT EXISTS dict_base_query_path_tail (tail TEXT NOT NULL PRIMARY KEY, path_count INTEGER "
    u"NOT NULL, weight_sum INTEGER NOT NULL, weight_max INTEGER NOT NULL) WITHOUT ROWID;";

// The names go straight into the COUNT query and become the keys of counts. A table that fill
// starts to write must be added here to be counted.
const char* const k_counted_tables[] = {
    "dict_base",
    "dict_base_pinyin_alias",
    "dict_jianpin",
    "dict_base_query_path",
    "dict_base_lm_transition",
    "dict_base_char_lm",
    "dict_base_char_reverse_lm",
    "dict_base_word_frequency",
    "dict_base_conversation_frequency",
    "dict_base_contains_popularity",
    "dict_base_query_path_tail",
};

// Holds a reference to the connection, so it must not outlive it. error() stays empty until a call
// fails, which write_base_database uses to tell a failed statement from a failed ensure_schema.
class Writer {
 public:
  explicit Writer(TkxSqliteConnection& db) : m_db(db) {}

  bool run(std::u16string_view sql) {
    if (m_db.exec(sql)) return true;
    m_error = u8(m_db.errmsg()) + " in " + u8(sql.substr(0, 80));
    return false;
  }

  // Prepares sql once and runs it for every row that bind fills.
  template <typename Rows, typename Bind>
  bool insert_all(std::u16string_view sql, const Rows& rows, Bind bind) {
    TkxSqliteStatement st(m_db, sql);
    if (!st.ok()) {
      m_error = u8(m_db.errmsg());
      return false;
    }
    for (const auto& row : rows) {
      // SQLite refuses new bindings on a statement that was stepped and not reset, and a reset
      // alone keeps the old values. Clearing them makes a parameter that bind leaves out NULL
      // instead of the previous row's value.
      m_db.reset(st.get());
      m_db.clear_bindings(st.get());
      // A false from bind drops the row without an error.
      if (!bind(st.get(), row)) continue;
      int rc = m_db.step(st.get());
      if (rc != k_sqlite_done) {
        m_error = u8(m_db.errmsg());
        return false;
      }
    }
    return true;
  }

  bool fail() {
    m_error = u8(m_db.errmsg());
    return false;
  }

  const std::string& error() const { return m_error; }

 private:
  TkxSqliteConnection& m_db;
  std::string m_error;
};

// Every stored query path grouped by its last segment (the text after its
// last separator): how many rows end in it, their summed weight and the
// heaviest. Read back from the written rows, so it counts exactly what a scan
// of dict_base_query_path for paths ending in "<sep>tail" counts.
bool fill_path_tails(TkxSqliteConnection& db, Writer& w) {
  struct Tail {
    std::int64_t count = 0, sum = 0, max = 0;
  };
  std::map<std::u16string, Tail> tails;
  {
    TkxSqliteStatement st(db, u"SELECT path_text, weight FROM dict_base_query_path");
    if (!st.ok()) return w.fail();
    int rc = k_sqlite_row;
    while ((rc = db.step(st.get())) == k_sqlite_row) {
      const std::u16string path = db.column_text(st.get(), 0);
      const std::size_t sep = path.rfind(kx_segment_path_sep);
      // Without this check npos + 1 would wrap to 0 and the whole path would count as a tail.
      if (sep == std::u16string::npos) continue;
      const std::int64_t weight = db.column_int64(st.get(), 1);
      Tail& t = tails[path.substr(sep + 1)];
      // The first weight is taken as it is, so the initial 0 cannot win over negative weights. Two
      // paths with the same tail and weights 5 and 9 give count 2, sum 14 and max 9.
      t.max = t.count == 0 ? weight : std::max(t.max, weight);
      t.sum += weight;
      ++t.count;
    }
    // The loop also ends on a read error. Only done means that the scan was complete, and partial
    // sums must not be stored.
    if (rc != k_sqlite_done) return w.fail();
  }
  return w.insert_all(
      u"INSERT INTO dict_base_query_path_tail(tail, path_count, weight_sum, weight_max) VALUES(?1, ?2, ?3, ?4)", tails,
      [&](TkxSqliteStmt* st, const std::pair<const std::u16string, Tail>& row) {
        db.bind_text(st, 1, row.first);
        db.bind_int64(st, 2, row.second.count);
        db.bind_int64(st, 3, row.second.sum);
        db.bind_int64(st, 4, row.second.max);
        return true;
      });
}

// Returns at the first failure with the transaction still open; write_base_database then closes
// the connection and deletes the file, so no rollback is needed here.
bool fill(TkxSqliteConnection& db, Writer& w, const TkxBaseDatabase& data) {
  if (!w.run(u"BEGIN")) return false;
  // Ids follow the order of the rows, so the jianpin and alias rows can name
  // them without reading them back.
  std::int64_t next_id = 1;
  std::vector<std::int64_t> ids;
  ids.reserve(data.entries.size());
  bool ok = w.insert_all(
      u"INSERT INTO dict_base(id, pinyin, text, weight, comment, contains_popularity_eligible) VALUES(?1, ?2, ?3, "
      u"?4, '', ?5)",
      data.entries, [&](TkxSqliteStmt* st, const TkxBaseEntry& e) {
        // This bind skips no entry, so entry 0 gets id 1 and entry 1 gets id 2. The loop below
        // relies on ids[i] belonging to entries[i].
        ids.push_back(next_id);
        db.bind_int64(st, 1, next_id++);
        db.bind_text(st, 2, e.pinyin);
        db.bind_text(st, 3, e.text);
        db.bind_int(st, 4, e.weight);
        db.bind_int(st, 5, e.eligible ? 1 : 0);
        return true;
      });
  if (!ok) return false;

  struct IdKey {
    std::int64_t id;
    std::u16string key;
    std::int32_t weight;
  };
  std::vector<IdKey> aliases;
  std::vector<IdKey> jianpins;
  for (std::size_t i = 0; i < data.entries.size(); ++i) {
    const TkxBaseEntry& e = data.entries[i];
    // Only pinyin with an apostrophe gets an alias: "ni'hao" with the syllables ni and hao is also
    // stored as "nihao".
    if (e.pinyin.find(u'\'') != std::u16string::npos)
      aliases.push_back({ids[i], join_text(e.syllables, u""), e.weight});
    for (auto& k : jianpin_variants(e.syllables)) jianpins.push_back({ids[i], std::move(k), e.weight});
  }
  ok = w.insert_all(u"INSERT OR IGNORE INTO dict_base_pinyin_alias(compact_pinyin, word_id) VALUES(?1, ?2)", aliases,
                    [&](TkxSqliteStmt* st, const IdKey& a) {
                      db.bind_text(st, 1, a.key);
                      db.bind_int64(st, 2, a.id);
                      return true;
                    }) &&
       w.insert_all(u"INSERT OR IGNORE INTO dict_jianpin(word_id, jianpin, weight) VALUES(?1, ?2, ?3)", jianpins,
                    [&](TkxSqliteStmt* st, const IdKey& j) {
                      db.bind_int64(st, 1, j.id);
                      db.bind_text(st, 2, j.key);
                      db.bind_int(st, 3, j.weight);
                      return true;
                    });
  if (!ok) return false;

  auto scores = [&](std::u16string_view sql, const std::vector<TkxTextScore>& rows) {
    return w.insert_all(sql, rows, [&](TkxSqliteStmt* st, const TkxTextScore& r) {
      db.bind_text(st, 1, r.text);
      db.bind_int(st, 2, r.score);
      return true;
    });
  };
  auto ngrams = [&](std::u16string_view sql, const std::vector<TkxCharNgramRow>& rows) {
    return w.insert_all(sql, rows, [&](TkxSqliteStmt* st, const TkxCharNgramRow& r) {
      db.bind_text(st, 1, r.ngram);
      db.bind_int(st, 2, r.score);
      db.bind_int(st, 3, r.backoff);
      return true;
    });
  };
  auto paths = [&](std::u16string_view sql, const std::vector<TkxPathWeight>& rows) {
    return w.insert_all(sql, rows, [&](TkxSqliteStmt* st, const TkxPathWeight& r) {
      db.bind_text(st, 1, r.query_pinyin);
      db.bind_text(st, 2, r.path_text);
      db.bind_int(st, 3, r.weight);
      return true;
    });
  };
  // fill_path_tails comes last because it reads the query paths back, after OR REPLACE has settled
  // any duplicates. It uses the same connection, which sees its own uncommitted rows.
  ok = scores(u"INSERT OR REPLACE INTO dict_base_word_frequency(text, score) VALUES(?1, ?2)", data.word_frequency) &&
       scores(u"INSERT OR REPLACE INTO dict_base_conversation_frequency(text, score) VALUES(?1, ?2)",
              data.conversation_frequency) &&
       scores(u"INSERT OR REPLACE INTO dict_base_contains_popularity(token, weight) VALUES(?1, ?2)",
              compute_contains_popularity(data.entries)) &&
       ngrams(u"INSERT OR REPLACE INTO dict_base_char_lm(ngram, score, backoff) VALUES(?1, ?2, ?3)", data.char_lm) &&
       ngrams(u"INSERT OR REPLACE INTO dict_base_char_reverse_lm(ngram, score, backoff) VALUES(?1, ?2, ?3)",
              data.char_reverse_lm) &&
       paths(u"INSERT OR REPLACE INTO dict_base_query_path(query_pinyin, path_text, weight) VALUES(?1, ?2, ?3)",
             data.query_paths) &&
       paths(u"INSERT OR REPLACE INTO dict_base_lm_transition(query_pinyin, path_text, weight) VALUES(?1, ?2, ?3)",
             data.lm_transitions) &&
       fill_path_tails(db, w);
  if (!ok) return false;
  return w.run(u"COMMIT");
}

}  // namespace

bool write_base_database(const std::string& path, const TkxBaseDatabase& data, TkxTableCounts& counts,
                         std::string& error) {
  const std::string temp = path + ".building";
  // An interrupted run can leave both files behind. Old rows would clash with the new ids, and
  // SQLite could take a stale journal for an unfinished transaction and roll it back into the new
  // database.
  delete_file(temp);
  delete_file(temp + "-journal");
  bool ok = false;
  {
    TkxSqliteConnection db(u16(temp));
    if (!db.open()) {
      error = "cannot create " + temp;
      return false;
    }
    Writer w(db);
    ok = w.run(u"PRAGMA journal_mode=DELETE") && w.run(u"PRAGMA synchronous=OFF") &&
         ensure_schema(&db, builtin_schema_text()) && w.run(k_frequency_tables);
    if (!ok && w.error().empty()) error = "schema failed: " + u8(db.errmsg());
    // VACUUM cannot run inside a transaction, so it has to follow the COMMIT at the end of fill.
    ok = ok && fill(db, w, data) && w.run(u"VACUUM");
    if (!ok && error.empty()) error = w.error();
    if (ok) {
      counts.clear();
      for (const char* table : k_counted_tables) {
        TkxSqliteStatement st(db, u"SELECT COUNT(1) FROM " + u16(table));
        // A table that cannot be counted is reported as -1 and does not fail the build.
        counts[table] = (st.ok() && db.step(st.get()) == k_sqlite_row) ? db.column_int64(st.get(), 0) : -1;
      }
    }
    // Closed first so that the delete or move below does not act on a file this connection still
    // holds open.
    db.close();
  }
  if (!ok) {
    delete_file(temp);
    return false;
  }
  if (!move_file_replace(temp, path)) {
    error = "cannot move " + temp + " to " + path;
    delete_file(temp);
    return false;
  }
  return true;
}

}  // namespace kx
