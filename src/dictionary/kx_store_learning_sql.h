#pragma once
// One-shot statements of the learning writers: prepare, bind ?1, ?2, ... in
// order, step once, finalise. A statement that fails to prepare or bind is
// skipped (the writers go on with the next one).
#include <cstdint>
#include <string>
#include <string_view>

#include "dictionary/kx_sqlite.h"

namespace kx {

inline bool bind_learning_value(TkxSqliteConnection& db, TkxSqliteStmt* stmt, int index, std::u16string_view v) {
  return db.bind_text(stmt, index, v);
}
inline bool bind_learning_value(TkxSqliteConnection& db, TkxSqliteStmt* stmt, int index, const std::u16string& v) {
  return db.bind_text(stmt, index, v);
}
inline bool bind_learning_value(TkxSqliteConnection& db, TkxSqliteStmt* stmt, int index, const char16_t* v) {
  return db.bind_text(stmt, index, v);
}
inline bool bind_learning_value(TkxSqliteConnection& db, TkxSqliteStmt* stmt, int index, std::int32_t v) {
  return db.bind_int(stmt, index, v);
}

// The step's result code, or -1 when the statement did not run.
template <typename... Values>
int run_learning_statement(TkxSqliteConnection& db, std::u16string_view sql, const Values&... values) {
  TkxSqliteStatement stmt(db, sql);
  if (!stmt.ok()) return -1;
  int index = 0;
  const bool bound = (bind_learning_value(db, stmt.get(), ++index, values) && ...);
  if (!bound) return -1;
  return db.step(stmt.get());
}

}  // namespace kx
