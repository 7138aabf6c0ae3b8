#pragma once
// The first column of the first row of a query, for tests that look into a
// database file.
#include <cstdint>
#include <string>
#include <string_view>

#include "dictionary/kx_sqlite.h"

namespace kx::testing {

// The text, or "<no row>".
inline std::u16string query_text(TkxSqliteConnection& db, std::u16string_view sql) {
  TkxSqliteStatement stmt(db, sql);
  if (!stmt.ok() || db.step(stmt.get()) != k_sqlite_row) return u"<no row>";
  return db.column_text(stmt.get(), 0);
}

// The integer, or -999.
inline std::int64_t query_int64(TkxSqliteConnection& db, std::u16string_view sql) {
  TkxSqliteStatement stmt(db, sql);
  if (!stmt.ok() || db.step(stmt.get()) != k_sqlite_row) return -999;
  return db.column_int64(stmt.get(), 0);
}

}  // namespace kx::testing
