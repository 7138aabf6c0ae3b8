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
// Caches are emptied by event (kx_store_caches.h): each cache registers the
// events it must not survive, and the operations here fire them. Kept
// statements are finalised by connection (kx_store_statements.h).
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
// Empties every cache registered for the event.
void clear_caches_for(TkxSqliteStore& s, TkxStoreCacheEvent event);
// The user data changed: sce_user_data_change.
void clear_user_derived_caches(TkxSqliteStore& s);
// A batch rolled back or its commit failed: sce_rollback, and the literal
// words are probed again.
void clear_after_rollback(TkxSqliteStore& s);
// Finalises every kept statement of the user connection.
void finalize_user_statements(TkxSqliteStore& s);
void finalize_base_statements(TkxSqliteStore& s);
bool open_dictionaries(TkxSqliteStore& s, bool defer);
// Opens (creating when missing) the user database. A corrupt file is moved
// aside and replaced by a fresh one; a database that stays unusable is
// logged once as "learning is off".
bool open_user_dictionary(TkxSqliteStore& s);
// When the open user database's file is gone (deleted, or its folder
// deleted), closes it, recreates the folder and the file and logs it. Not
// inside a learning batch. True when it reopened.
bool reopen_vanished_user_dictionary(TkxSqliteStore& s);

// Starts the batch of a user command (import, forget, penalty removal),
// which writes with the write lock or not at all, never kept for later:
// false when nothing was begun, with m_user_command_found_lock set when
// another connection held the lock (the caller may try again).
bool begin_user_command_batch(TkxSqliteStore& s);

// A learning batch was not learned: the first of an episode is
// logged as "learning failed: <SQLite's message> ...".
void note_learning_failed(TkxSqliteStore& s, std::u16string_view why);
// A batch was learned: ends an episode of failures with "learning resumed
// (N learning batches lost ...)".
void note_learning_resumed(TkxSqliteStore& s);

// Prepares `stmt` on the user (or base) connection unless it holds a
// statement already. True when `stmt` holds one afterwards.
bool prepare_kept_statement(TkxSqliteStore& s, bool user_connection, TkxKeptStatement& stmt, std::u16string_view sql);

// Whether user tables hold no row, read once and kept in `flag` (-1 not yet
// read, 0 some row, 1 empty) until an event the flag is registered for, or
// its owner, sets it to -1 again. `sql` answers one row whose first column is
// nonzero when they are empty; it runs as `stmt` on the user connection,
// which the caller has checked is open. A failed read counts as "some row",
// so the lookups it spares run.
bool user_tables_empty(TkxSqliteStore& s, TkxStoreCacheValue<std::int32_t>& flag, TkxKeptStatement& stmt,
                       std::u16string_view sql);

}  // namespace kx
