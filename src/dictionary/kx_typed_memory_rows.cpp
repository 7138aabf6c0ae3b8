/*
 * Moves gram rows between TkxTypedMemory and the dict_user_typed_gram table. What take_changed
 * returns can be written here, read_typed_grams returns rows in the form load accepts, and the
 * trim mirrors a cut reported by take_pruned. None of the three functions reports an error: when
 * its statement cannot be prepared, the read returns no rows and the other two do nothing.
 */
#include "dictionary/kx_typed_memory_rows.h"

namespace kx {

std::vector<TkxTypedGram> read_typed_grams(TkxSqliteConnection& user_db) {
  std::vector<TkxTypedGram> rows;
  TkxSqliteStatement stmt(user_db,
                          u"SELECT text, count, followed, last_used FROM dict_user_typed_gram "
                          u"ORDER BY last_used DESC, count DESC LIMIT ?1");
  if (!stmt.ok() || !user_db.bind_int(stmt.get(), 1, TkxTypedMemory::k_max_rows)) return rows;
  while (user_db.step(stmt.get()) == k_sqlite_row) {
    rows.push_back({user_db.column_text(stmt.get(), 0), user_db.column_int(stmt.get(), 1),
                    user_db.column_int(stmt.get(), 2), user_db.column_int64(stmt.get(), 3)});
  }
  return rows;
}

void write_typed_grams(TkxSqliteConnection& user_db, const std::vector<TkxTypedGram>& rows) {
  if (rows.empty()) return;
  TkxSqliteStatement stmt(user_db,
                          u"INSERT OR REPLACE INTO dict_user_typed_gram(text, count, followed, last_used) "
                          u"VALUES (?1, ?2, ?3, ?4)");
  if (!stmt.ok()) return;
  for (const TkxTypedGram& row : rows) {
    // Unix seconds go through the 64-bit binding so that times after 2038 do
    // not wrap.
    const bool bound = user_db.bind_text(stmt.get(), 1, row.text) && user_db.bind_int(stmt.get(), 2, row.count) &&
                       user_db.bind_int(stmt.get(), 3, row.followed) &&
                       user_db.bind_int64(stmt.get(), 4, row.last_used);
    if (bound) user_db.step(stmt.get());
    // SQLite needs the reset before the statement can take new values, and a reset keeps the old
    // bindings, hence the separate clear.
    user_db.reset(stmt.get());
    user_db.clear_bindings(stmt.get());
  }
}

// A keep of 0 empties the table, since the subquery then selects nothing.
void delete_typed_grams_beyond(TkxSqliteConnection& user_db, std::int32_t keep) {
  TkxSqliteStatement stmt(user_db,
                          u"DELETE FROM dict_user_typed_gram WHERE text NOT IN (SELECT text FROM "
                          u"dict_user_typed_gram ORDER BY last_used DESC, count DESC LIMIT ?1)");
  if (stmt.ok() && user_db.bind_int(stmt.get(), 1, keep)) user_db.step(stmt.get());
}

}  // namespace kx
