#pragma once
// Private operations of the store that every topic uses: readiness, the
// freshness protocol of user data and the cache clearing it drives.
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Every operation that touches a database runs this first and gives up
// (answering with nothing) when it is false: reopens what failed and keeps
// the user-derived caches fresh.
bool ensure_dictionary_ready(TkxSqliteStore& s);
// Every writer calls this after a successful write to user data.
void note_user_data_written(TkxSqliteStore& s);
void refresh_user_data_freshness(TkxSqliteStore& s, bool force);
void clear_lookup_caches(TkxSqliteStore& s);
void clear_user_derived_caches(TkxSqliteStore& s);
void finalize_user_statements(TkxSqliteStore& s);
bool open_dictionaries(TkxSqliteStore& s, bool defer);
bool open_user_dictionary(TkxSqliteStore& s);

}  // namespace kx
