#pragma once
// User-data import, export and forgetting (kx_store_user_data.cpp): the
// learned words as a list of (pinyin, text, count) entries, replayed as
// explicit commits on import and deleted reading by reading on forgetting.
#include <cstdint>

namespace kx {

// An imported count above this is not believed; the replayed commit is one.
inline constexpr std::int32_t k_import_count_cap = 400;
// Imported pairs look this old (two hours and a second) and never used
// before, so none of them counts as a choice repeated just now.
inline constexpr std::int32_t k_imported_age_seconds = 7201;

}  // namespace kx
