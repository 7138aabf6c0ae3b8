/*
 * Brings a dictionary database to the current layout. The schema text, from an override file or
 * the built-in batch, runs first; then missing columns are added and built-in objects repeated in
 * three lists, each column placed after the step that provides its table. The version number in
 * meta is read last and climbs step by step, with one clean-up of old rows tied to its step.
 * Nothing here opens a transaction, so a failed call leaves its finished steps in place, and a
 * later call passes over the columns and objects already present.
 */
#include "dictionary/kx_dictionary_schema.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_schema_text.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_known_folders.h"

namespace kx {

namespace {

// Definitions repeated one by one after the batch, so that an override text
// lacking them still yields these tables. meta, dict_base, dict_user,
// dict_user_context_query_choice and their indexes come from the batch alone.
constexpr std::u16string_view k_base_and_stats_objects[] = {
    u"dict_jianpin",
    u"idx_dict_jianpin_key",
    u"idx_dict_base_pinyin_weight",
    u"dict_base_pinyin_alias",
    u"idx_dict_base_pinyin_alias_compact",
    u"idx_dict_base_text_weight",
    u"idx_dict_base_single_char_pinyin",
    u"dict_base_completion_prior",
    u"idx_dict_base_completion_prior_pinyin",
    u"dict_base_completion_lookup",
    u"idx_dict_base_completion_lookup_prefix",
    u"dict_base_completion_competition",
    u"idx_dict_base_completion_competition_query",
    u"dict_base_completion_pair_audit",
    u"idx_dict_base_completion_pair_audit_query",
    u"dict_base_short_promotion",
    u"idx_dict_jianpin_key_weight_word",
    u"dict_user_stats",
};

// The two idx_dict_user_stats entries rely on the table that closes the list above. Within a list
// a table stands before its own indexes, because SQLite refuses an index on a missing table.
constexpr std::u16string_view k_user_choice_objects[] = {
    u"dict_user_literal",
    u"idx_dict_user_literal_pinyin",
    u"idx_dict_user_literal_compact_pinyin",
    u"idx_dict_user_literal_jianpin",
    u"idx_dict_user_literal_text",
    u"idx_dict_user_stats_pinyin",
    u"idx_dict_user_stats_text",
    u"dict_user_fuzzy_choice",
    u"idx_dict_user_fuzzy_choice_pinyin",
    u"dict_user_query_latest",
    u"idx_dict_user_query_latest_text",
    u"dict_user_completion_feedback",
};

// Opens with the index of dict_user_completion_feedback, the table that closes the list above. The
// cut between the two lists is where ensure_schema adds reject_count to an older copy of that
// table.
constexpr std::u16string_view k_feedback_and_model_objects[] = {
    u"idx_dict_user_completion_feedback_prefix",
    u"dict_user_long_completion_feedback",
    u"idx_dict_user_long_completion_feedback_anchor",
    u"dict_user_typed_gram",
    u"dict_user_penalty",
    u"idx_dict_user_penalty_pinyin",
    u"dict_user_bigram",
    u"idx_dict_user_bigram_left_text",
    u"dict_user_trigram",
    u"idx_dict_user_trigram_prev_pair",
    u"dict_user_query_path",
    u"idx_dict_user_query_path_query",
    u"dict_user_query_path_penalty",
    u"idx_dict_user_query_path_penalty_query",
    u"dict_base_query_path",
    u"idx_dict_base_query_path_query",
    u"dict_base_lm_transition",
    u"idx_dict_base_lm_transition_query",
    u"dict_base_transition_completion",
    u"idx_dict_base_transition_completion_prefix",
    u"dict_base_long_completion",
    u"idx_dict_base_long_completion_anchor",
    u"dict_base_long_completion_text",
    u"idx_dict_base_long_completion_text_anchor",
    u"dict_base_char_lm",
    u"dict_base_char_reverse_lm",
};

// The first of kx_store_added_indexes.
constexpr std::u16string_view k_user_stats_compact_pinyin_index =
    u"CREATE INDEX IF NOT EXISTS idx_dict_user_stats_compact_pinyin ON dict_user_stats(REPLACE(pinyin, char(39), "
    u"substr(pinyin, 1, 0)));";

// The segment-path penalties written before version 15 were keyed in a way
// later versions no longer read; they are dropped once on the way up.
constexpr int k_query_path_penalty_reset_version = 15;

// Compares names exactly, case included. A name that is not among the built-in statements gives
// nullopt.
std::optional<std::u16string_view> builtin_statement(std::u16string_view name) {
  for (const TkxSchemaStatement& statement : builtin_schema_statements()) {
    if (statement.name == name) return statement.sql;
  }
  return std::nullopt;
}

// N is deduced from the array, so a list can grow without a count to keep in step. Statements run
// in list order and stop at the first failure.
template <std::size_t N>
bool exec_builtin_statements(TkxSqliteConnection& connection, const std::u16string_view (&names)[N]) {
  for (std::u16string_view name : names) {
    const auto sql = builtin_statement(name);
    // An unknown name counts as a failure just like failing SQL, so a misspelt list entry shows up
    // as a false result and not as a silently absent table.
    if (!sql || !connection.exec(*sql)) return false;
  }
  return true;
}

// SQLite's ADD COLUMN has no IF NOT EXISTS form and fails on a duplicate, hence the look first. A
// missing table also reads as "no such column"; the ALTER then fails, which is how a schema
// without dict_base is refused.
bool add_column_if_missing(TkxSqliteConnection& connection, std::u16string_view table, std::u16string_view column,
                           std::u16string_view alter_sql) {
  if (table_has_column(&connection, table, column)) return true;
  return connection.exec(alter_sql);
}

// Identifier quoting keeps any table name inside the pragma's argument.
std::u16string quote_identifier(std::u16string_view name) {
  std::u16string quoted = u"\"";
  for (char16_t c : name) {
    // A quote inside the name is doubled, as SQL asks: a"b becomes "a""b".
    if (c == u'"') quoted += u'"';
    quoted += c;
  }
  quoted += u'"';
  return quoted;
}

std::u16string decode_ascii(const std::string& bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  // The unsigned type matters: as a signed char, byte 0xE9 would be negative and pass the test for
  // values below 128.
  for (unsigned char b : bytes) text += b < 128 ? static_cast<char16_t>(b) : u'?';
  return text;
}

}  // namespace

std::vector<std::string> schema_override_candidates(const std::string& program_folder) {
  if (program_folder.empty()) return {};
  return {join_path(join_path(program_folder, "data"), "schema.sql")};
}

std::vector<std::string> schema_override_candidates() {
  // program_dir answers "." when the program's own path cannot be read.
  const std::string folder = program_dir();
  // Joined as it stands, "." would point at the working folder's data folder, so it is turned into
  // the empty name that yields no candidate.
  return schema_override_candidates(folder == "." ? std::string() : folder);
}

std::u16string load_schema_text(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates) {
    if (!file_exists(path)) continue;
    const std::optional<std::string> bytes = read_file_bytes(path);
    if (bytes && !bytes->empty()) return decode_ascii(*bytes);
    // Leaves for the built-in text, so a file that exists but cannot be read ends the same way as
    // an empty one.
    break;
  }
  return std::u16string(builtin_schema_text());
}

std::u16string load_schema_text() { return load_schema_text(schema_override_candidates()); }

bool ensure_schema(TkxSqliteConnection* connection) {
  if (connection == nullptr) return false;
  return ensure_schema(connection, load_schema_text());
}

// CREATE TABLE IF NOT EXISTS leaves an older table as it is, so columns it lacks have to be added
// by ALTER. The first list ends by making dict_user_stats and the second by making
// dict_user_completion_feedback, which is why their columns follow directly.
bool ensure_schema(TkxSqliteConnection* connection, std::u16string_view schema_text) {
  if (connection == nullptr) return false;
  TkxSqliteConnection& db = *connection;
  if (!db.exec(schema_text)) return false;
  // SQLite accepts a NOT NULL column on a table with rows only with a non-null default; existing
  // rows then read 1.
  if (!add_column_if_missing(db, u"dict_base", u"contains_popularity_eligible",
                             u"ALTER TABLE dict_base ADD COLUMN contains_popularity_eligible INTEGER NOT NULL "
                             u"DEFAULT 1;"))
    return false;
  if (!exec_builtin_statements(db, k_base_and_stats_objects)) return false;
  if (!add_column_if_missing(db, u"dict_user_stats", u"previous_used",
                             u"ALTER TABLE dict_user_stats ADD COLUMN previous_used INTEGER DEFAULT 0;"))
    return false;
  if (!exec_builtin_statements(db, k_user_choice_objects)) return false;
  // Beside the schema's own indexes: the learned readings by their letters
  // alone, so that a lookup finds a reading's rows with and without
  // apostrophes without scanning a large user dictionary. A schema without
  // the table (an override) goes without it.
  if (table_has_column(&db, u"dict_user_stats", u"pinyin")) (void)db.exec(k_user_stats_compact_pinyin_index);
  if (!add_column_if_missing(db, u"dict_user_completion_feedback", u"reject_count",
                             u"ALTER TABLE dict_user_completion_feedback ADD COLUMN reject_count INTEGER DEFAULT 0;"))
    return false;
  if (!exec_builtin_statements(db, k_feedback_and_model_objects)) return false;

  int version = 0;
  if (read_schema_version(&db, version)) {
    // From a stored 10, steps 1 to 10 are skipped, 11 to 14 are only stamped, 15 clears the
    // penalties and is stamped, and 16 to 24 are stamped. A stored 30 skips every step and stays
    // 30.
    for (int step = 1; step <= k_dictionary_schema_version; ++step) {
      if (version >= step) continue;
      // The delete comes before the stamp: if it fails, the database stays at an earlier version
      // and the next call tries again.
      if (step == k_query_path_penalty_reset_version && !db.exec(u"DELETE FROM dict_user_query_path_penalty;"))
        return false;
      write_schema_version(&db, step);
    }
  } else {
    // A database without a version row (an override text that inserts none)
    // is stamped as the first version of the current penalty format.
    write_schema_version(&db, k_query_path_penalty_reset_version);
  }
  return true;
}

bool read_schema_version(TkxSqliteConnection* connection, int& version) {
  version = 0;
  if (connection == nullptr || !connection->opened()) return false;
  TkxSqliteStatement stmt(*connection, u"SELECT value FROM meta WHERE key = 'schema_version' LIMIT 1");
  if (!stmt.ok() || connection->step(stmt.get()) != k_sqlite_row) return false;
  version = parse_int_def(connection->column_text(stmt.get(), 0), 0);
  return true;
}

void write_schema_version(TkxSqliteConnection* connection, int version) {
  if (connection == nullptr) return;
  // Replacing relies on key being unique in meta; the old row then gives way and a single version
  // row remains.
  TkxSqliteStatement stmt(*connection, u"INSERT OR REPLACE INTO meta(key, value) VALUES('schema_version', ?1)");
  // Bind parameters count from 1, whereas the result columns read elsewhere count from 0.
  if (!stmt.ok() || !connection->bind_text(stmt.get(), 1, int_to_text(version))) return;
  connection->step(stmt.get());
}

bool table_has_column(TkxSqliteConnection* connection, std::u16string_view table, std::u16string_view column) {
  if (connection == nullptr) return false;
  TkxSqliteStatement stmt(*connection, u"PRAGMA table_info(" + quote_identifier(table) + u")");
  if (!stmt.ok()) return false;
  while (connection->step(stmt.get()) == k_sqlite_row) {
    // Each row describes one column, with its name at index 1. SQLite itself ignores ASCII case in
    // column names, so an exact comparison could miss a column and lead to a failing ALTER.
    if (same_text_ascii_ci(connection->column_text(stmt.get(), 1), column)) return true;
  }
  return false;
}

}  // namespace kx
