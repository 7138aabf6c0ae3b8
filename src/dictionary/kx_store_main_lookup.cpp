// Main lookup.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

bool TkxSqliteDictionary::lookup(const std::u16string& pinyin, TkxCandidateList& results) {
  results.clear();
  (void)pinyin;
  return false;
}

}  // namespace kx
