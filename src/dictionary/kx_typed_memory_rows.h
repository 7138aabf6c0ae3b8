#pragma once
// The rows of typed-run memory in the user database.
#include <cstdint>
#include <vector>

#include "dictionary/kx_sqlite.h"
#include "dictionary/kx_typed_memory.h"

namespace kx {

// Table access for the store (dict_user_typed_gram). The store wraps the
// writes in its learning batch.
//   read: the newest k_max_rows rows by last_used, then count; empty when the
//   statement fails.
std::vector<TkxTypedGram> read_typed_grams(TkxSqliteConnection& user_db);
//   write: INSERT OR REPLACE of each row; a row whose binds fail is skipped.
void write_typed_grams(TkxSqliteConnection& user_db, const std::vector<TkxTypedGram>& rows);
//   delete every row outside the `keep` newest by last_used, then count.
void delete_typed_grams_beyond(TkxSqliteConnection& user_db, std::int32_t keep);

}  // namespace kx
