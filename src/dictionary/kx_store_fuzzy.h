#pragma once
// Fuzzy pinyin lookups: every fuzzy rewrite of a typed full pinyin looked up
// exactly, the hits merged with a fixed cost per applied rule and part of it
// given back to texts the user once committed for the same query.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/kx_types.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// The result cache keeps at most this many query-and-bounds keys (FIFO).
inline constexpr std::size_t k_fuzzy_lookup_cache_limit = 4096;
// Score taken off a candidate per rule its rewrite applied.
inline constexpr std::int32_t k_fuzzy_rewrite_cost_score = 480;
// Bonus per remembered commit of a text for the query, and its cap.
inline constexpr std::int32_t k_fuzzy_choice_bonus_step = 160;
inline constexpr std::int32_t k_fuzzy_choice_bonus_cap = 640;
// commit_count of dict_user_fuzzy_choice stops here.
inline constexpr std::int32_t k_fuzzy_choice_count_cap = 1000000;

// The bonus a text earned by being committed for the fuzzy query (pinyin
// normalised, text trimmed); 0 for an empty query or text.
std::int32_t get_fuzzy_choice_bonus(TkxSqliteStore& s, const std::u16string& pinyin, const std::u16string& text);
// Reads the remembered choices of one normalised query into the bonus cache,
// once until the user-derived caches are next emptied.
void load_fuzzy_choice_bonuses(TkxSqliteStore& s, const std::u16string& key);

// Higher score first, then the cheaper rewrite, then text (ASCII letters
// compared without case).
bool compare_fuzzy_candidates(const TkxCandidate& a, const TkxCandidate& b);

}  // namespace kx
