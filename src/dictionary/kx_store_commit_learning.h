#pragma once
// Commit learning and choice bonuses: the shared workers other topics call.
#include <string>

#include "dictionary/kx_sqlite_store.h"

namespace kx {

// The trimmed text is exactly one Han character that is not being chosen
// again and again for the query; such choices earn no choice bonus.
bool is_unrepeated_single_char_choice(TkxSqliteStore& s, const std::u16string& query, const std::u16string& text);

}  // namespace kx
