#pragma once
// Open-time maintenance, table prunes, the Bloom filter of base pinyin and
// the prewarm of short lookups.
#include <string>

#include "dictionary/kx_sqlite_store.h"

namespace kx {

std::int32_t count_user_words(TkxSqliteStore& s);
void seed_user_words_from_base(TkxSqliteStore& s);
void drop_user_words_found_in_base(TkxSqliteStore& s);
void prune_bigrams(TkxSqliteStore& s, bool force);
void prune_trigrams(TkxSqliteStore& s, bool force);
void prune_query_paths(TkxSqliteStore& s, bool force);
void prune_query_path_penalties(TkxSqliteStore& s, bool force);
void prune_context_query_choices(TkxSqliteStore& s, bool force);
void build_base_pinyin_bloom(TkxSqliteStore& s);
// False means "surely not in the base"; true when the filter is not ready.
bool base_pinyin_may_exist(const TkxSqliteStore& s, const std::u16string& pinyin_key);

}  // namespace kx
