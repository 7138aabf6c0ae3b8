#pragma once
// Abbreviation (jianpin) keys of the main lookup: which keys are tried for an
// abbreviation that may spell zh, ch and sh whole or as z, c, s; how many
// rows each scan may read; when a shortened key is not worth a scan; and the
// repair of a long query mistyped by swapping two adjacent letters. Pure
// functions: the lookup passes its key, limits and candidate count.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The base row limit of the abbreviation scans. Short plain-letter queries
// that are not full pinyin may read more rows than row_limit; a short key with
// a digraph is then capped again, since z/c/s readings multiply its matches.
std::int32_t jianpin_scan_limit(std::u16string_view query, bool query_is_full, std::int32_t row_limit,
                                std::u16string_view jianpin_key);

// The keys to try for an abbreviation, the key itself first; never holds an
// empty key or one twice.
std::vector<std::u16string> build_jianpin_keys(std::u16string_view key, bool short_forms);

// The outer LIMIT of the scan of key variant k.
std::int32_t jianpin_outer_limit(std::u16string_view key, std::u16string_view k, std::int32_t jianpin_limit);
// The inner LIMIT of that scan; like marks the scan filtered by a leading
// syllable pattern.
std::int32_t jianpin_inner_limit(std::u16string_view key, std::u16string_view k, bool like, std::int32_t jianpin_limit);

// Whether the scan of the collapsed form k of key is skipped once count
// candidates have been gathered.
bool skip_collapsed_jianpin_key(std::u16string_view key, std::u16string_view k, std::int32_t count);

// A text of more than 5 letters a..z with one adjacent pair of different
// letters swapped so that it reads as full pinyin, trying the rightmost pair
// first; empty when no swap does.
std::u16string repair_adjacent_transposition(std::u16string_view text);

}  // namespace kx
