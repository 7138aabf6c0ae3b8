#pragma once
// Segment-path evidence of the store: the loaders of the base dictionary's
// prebuilt query paths and language-model transitions, and the path test of
// the learned path penalties. Queries are trimmed and lower-cased pinyin,
// paths the segments' texts joined by U+0003.
#include <string>
#include <string_view>

#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Reads every row of dict_base_query_path once: the bonus of each weighted
// path under (query, U+0001, path) and the set of query pinyins. Marks both
// loaded even when the table cannot be read, so a base without it is asked
// once per open. The open runs it unless deferred; the bonus lookup runs it
// on first use otherwise.
void load_query_path_bonuses(TkxSqliteStore& s);
// The set of query pinyins alone ("SELECT DISTINCT query_pinyin ...").
void load_query_path_pinyins(TkxSqliteStore& s);
// The base dictionary holds segment paths for this query. False while the
// optional models are deferred and the set is not loaded.
bool is_query_path_pinyin(TkxSqliteStore& s, const std::u16string& query);
// The transition bonuses of one query, read once per query.
void load_lm_transition_bonuses(TkxSqliteStore& s, const std::u16string& query);
// At least two non-blank segments of 1 to 10 Han characters each, at most
// 10 in all.
bool is_han_segment_path(std::u16string_view path);

}  // namespace kx
