#pragma once
// Connection settings of the dictionary databases, the data-version poll that
// reveals other connections' commits, and the engine host's checkpoint of the
// user dictionary's write-ahead log.
#include <cstdint>
#include <string>

#include "dictionary/kx_sqlite.h"

namespace kx {

// The size the user dictionary's write-ahead log is cut back to once it is
// checkpointed.
inline constexpr std::int64_t kx_user_journal_size_limit_bytes = std::int64_t{4} << 20;

// User dictionary, after its schema: WAL journal, synchronous NORMAL,
// in-memory temporary tables, statements wait up to kx_learning_lock_wait_ms
// for another connection's lock, the log cut back to
// kx_user_journal_size_limit_bytes after a checkpoint, plans kept whatever is bound (its indexes are all of the binary collation,
// so a LIKE statement finds the same rows without being prepared again for
// each pattern). Each setting is applied on its own; failures are ignored.
void apply_user_dictionary_pragmas(TkxSqliteConnection& connection);

// Base dictionary: 128 MiB of memory-mapped reads, an 8 MiB page cache,
// in-memory temporary tables, plans kept whatever is bound (the base's
// indexes are all of the binary collation, so a statement whose LIKE pattern
// is bound finds the same rows without being prepared again for each
// pattern). Failures are ignored.
//
// A base opened read-only also keeps the file's read lock from its first read
// until it closes, instead of taking and dropping it around every statement
// (each time with a look for a hot journal and a reread of the file's change
// counter). Other readers, in this process or another, share the lock. A
// writer of the file in place waits for it and gives up at its busy time-out,
// so nothing the store reads changes while it is open. A new base is moved
// into place under the name instead, as the dictionary builder does: the
// connection keeps reading the file it opened, and the engine, which sees the
// new file's time, opens a store on it.
void apply_base_dictionary_pragmas(TkxSqliteConnection& connection);

// "PRAGMA data_version" of an open connection. The value changes when another
// connection commits to the file, never for this connection's own commits.
// False (version untouched) when the connection is not open or the pragma
// gives no row; never opens the connection.
bool read_data_version(TkxSqliteConnection& connection, std::int32_t& version);

// The engine host's periodic checkpoint: a short-lived connection of its own
// on the user dictionary (default flags), a 250 ms busy time-out, then
// checkpoint_wal_truncate with its answers passed through.
bool checkpoint_user_dictionary(const std::u16string& user_db_path, int& busy_frames, int& log_frames,
                                int& checkpointed_frames, std::u16string& error_message);

}  // namespace kx
