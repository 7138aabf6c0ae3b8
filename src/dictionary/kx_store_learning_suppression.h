#pragma once
// Tests that tell weak evidence for exact-query learning.
#include <cstdint>
#include <string_view>

#include "dictionary/kx_sqlite_store.h"

namespace kx {

// A learned pair that is too weak to be listed as a user word of its exact
// query (a chain of base words, or a character-by-character reading committed
// only once or twice while the base holds a word for the pinyin).
bool is_low_evidence_learned_entry(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text,
                                   std::int32_t commit_count, std::int32_t user_weight);

}  // namespace kx
