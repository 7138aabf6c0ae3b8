#pragma once
// Private operations of the store that every topic uses: readiness, the
// freshness protocol of user data and the cache clearing it drives.
//
// Freshness in short: a writer of this store calls note_user_data_written
// (process-wide generation advanced, own user-derived caches emptied); other
// stores of the process see the new generation at their next
// ensure_dictionary_ready; commits made through other connections (other
// processes) are seen through SQLite's data version, polled at most every
// k_user_data_version_poll_ms.
//
// A cache or kept statement that a topic adds to TkxSqliteStore beyond the
// ones listed there must also be cleared or finalised here: kept statements
// do that by themselves when prepared with prepare_kept_statement; caches
// need an entry in clear_lookup_caches / clear_user_derived_caches / close.
#include <cstdint>
#include <string_view>

#include "dictionary/kx_sqlite_store.h"

namespace kx {

// How often the data version of the user database is read.
inline constexpr std::uint64_t k_user_data_version_poll_ms = 200;
// A store whose open left a database unready retries it at most this often.
inline constexpr std::uint64_t k_open_retry_interval_ms = 2000;

// Every operation that touches a database runs this first and gives up
// (answering with nothing) when it is false: reopens what failed and keeps
// the user-derived caches fresh.
bool ensure_dictionary_ready(TkxSqliteStore& s);
// Every writer calls this after a successful write to user data.
void note_user_data_written(TkxSqliteStore& s);
// Empties the user-derived caches when another store of the process wrote
// user data, or (at most every 200 ms unless forced) when another connection
// committed to the user database.
void refresh_user_data_freshness(TkxSqliteStore& s, bool force);
void clear_lookup_caches(TkxSqliteStore& s);
// clear_lookup_caches plus the learned-choice, fuzzy-choice and penalty caches.
void clear_user_derived_caches(TkxSqliteStore& s);
// Finalises every kept statement of the user connection and nulls it.
void finalize_user_statements(TkxSqliteStore& s);
void finalize_base_statements(TkxSqliteStore& s);
bool open_dictionaries(TkxSqliteStore& s, bool defer);
bool open_user_dictionary(TkxSqliteStore& s);

// Prepares `stmt` on the user (or base) connection when it is still null and
// remembers it so that close and reload finalise it. True when `stmt` holds a
// statement afterwards.
bool prepare_kept_statement(TkxSqliteStore& s, bool user_connection, TkxSqliteStmt*& stmt, std::u16string_view sql);

}  // namespace kx
