// Exact full-pinyin lookups.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

bool TkxSqliteDictionary::lookup_exact_full_pinyin(const std::u16string& pinyin, TkxCandidateList& results) {
  return TkxDictionaryProvider::lookup_exact_full_pinyin(pinyin, results);
}

bool TkxSqliteDictionary::lookup_isolated_exact_component(const std::u16string& pinyin, TkxCandidateList& results) {
  return TkxDictionaryProvider::lookup_isolated_exact_component(pinyin, results);
}

}  // namespace kx
