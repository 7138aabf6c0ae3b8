// Base text prefix bonus.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

std::int32_t TkxSqliteDictionary::get_base_text_prefix_bonus(const std::u16string& prefix_text) {
  return TkxDictionaryProvider::get_base_text_prefix_bonus(prefix_text);
}

}  // namespace kx

namespace kx {

// Not built yet.
void TkxSqliteDictionary::prewarm_short_lookup_caches() {}
std::int32_t TkxSqliteDictionary::get_prefix_popularity_hint(const std::u16string&) { return 0; }

}  // namespace kx
