// Exact-query learning suppression.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

bool TkxSqliteDictionary::should_suppress_exact_query_learning(const std::u16string& pinyin, const std::u16string& text) {
  return TkxDictionaryProvider::should_suppress_exact_query_learning(pinyin, text);
}

}  // namespace kx
