#pragma once
// The file format of the dictionary databases (base dictionaries and the user
// dictionary share one schema), the optional schema.sql override, and the
// in-place migration of older user databases to the current version.
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/kx_sqlite.h"

namespace kx {

// Kept as decimal text under "schema_version" in the table meta.
inline constexpr int k_dictionary_schema_version = 24;

// Where a schema.sql override is looked for: the program's own data folder
// only. The working folder is never searched: a file planted there would run
// as SQL on the user's database. An empty program folder gives no candidate.
std::vector<std::string> schema_override_candidates(const std::string& program_folder);
// The same for the running program.
std::vector<std::string> schema_override_candidates();

// The text of the first candidate file that exists, read as 7-bit ASCII
// (bytes above 127 become '?'); the built-in schema when none exists or the
// one found reads as empty. A found file is never skipped for a later one.
std::u16string load_schema_text(const std::vector<std::string>& candidates);
std::u16string load_schema_text();

// Applies the schema text (load_schema_text() in the first form), the column
// additions and the version steps to the connection, opening it read-write
// when it is not open. False as soon as a statement that must succeed fails;
// what ran before stays. False for a null connection.
// Indexes ensure_schema adds beside the schema's own, on tables the schema
// made: a large user dictionary's lookups use them instead of scanning.
inline constexpr std::u16string_view kx_store_added_indexes[] = {u"idx_dict_user_stats_compact_pinyin"};
bool ensure_schema(TkxSqliteConnection* connection);
bool ensure_schema(TkxSqliteConnection* connection, std::u16string_view schema_text);

// True when meta holds a version row; text that is not a number reads as 0.
// False with 0 when the connection is null or not open or the query fails.
bool read_schema_version(TkxSqliteConnection* connection, int& version);
// Failures are ignored.
void write_schema_version(TkxSqliteConnection* connection, int version);

// True when the table has the column, comparing names without regard to
// ASCII case; false also when the table is missing or the pragma fails.
bool table_has_column(TkxSqliteConnection* connection, std::u16string_view table, std::u16string_view column);

}  // namespace kx
