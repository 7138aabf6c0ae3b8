#pragma once
// The names of the tables and indexes a database file holds, and those the
// schema and the store create, for tests that check a file's schema.
#include <set>
#include <string>
#include <string_view>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_schema.h"
#include "dictionary/kx_dictionary_schema_text.h"
#include "dictionary/kx_sqlite.h"

namespace kx::testing {

// The file's objects of the type ("table", "index"), apart from SQLite's own.
inline std::set<std::u16string> schema_object_names(TkxSqliteConnection& db, std::u16string_view type) {
  std::set<std::u16string> names;
  TkxSqliteStatement stmt(db, u"SELECT name FROM sqlite_master WHERE type = ?1 AND name NOT LIKE 'sqlite_%'");
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, type)) return names;
  while (db.step(stmt.get()) == k_sqlite_row) names.insert(db.column_text(stmt.get(), 0));
  return names;
}

// The built-in schema's tables (indexes false) or indexes whose names start
// with prefix_filter.
inline std::set<std::u16string> builtin_schema_names(std::u16string_view prefix_filter, bool indexes) {
  std::set<std::u16string> names;
  for (const TkxSchemaStatement& statement : builtin_schema_statements()) {
    const bool is_index = starts_with(statement.sql, u"CREATE INDEX");
    if (is_index == indexes && starts_with(statement.name, prefix_filter)) names.insert(std::u16string(statement.name));
  }
  return names;
}

// The indexes a database has after ensure_schema: the schema's and the
// store's own.
inline std::set<std::u16string> database_index_names() {
  std::set<std::u16string> names = builtin_schema_names(u"", true);
  for (std::u16string_view added : kx_store_added_indexes) names.insert(std::u16string(added));
  return names;
}

}  // namespace kx::testing
