// One-key completion lookups.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

bool TkxSqliteDictionary::lookup_one_key_completions(const std::u16string& pinyin_prefix, TkxOneKeyCompletionList& results) {
  return TkxDictionaryProvider::lookup_one_key_completions(pinyin_prefix, results);
}

bool TkxSqliteDictionary::lookup_one_key_completion_extras(const std::u16string& pinyin_prefix, TkxOneKeyCompletionList& results) {
  return TkxDictionaryProvider::lookup_one_key_completion_extras(pinyin_prefix, results);
}

}  // namespace kx
