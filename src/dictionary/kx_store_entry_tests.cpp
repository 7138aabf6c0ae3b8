// User and base entry tests.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

bool TkxSqliteDictionary::is_base_entry(const std::u16string& pinyin, const std::u16string& text) {
  return TkxDictionaryProvider::is_base_entry(pinyin, text);
}

bool TkxSqliteDictionary::is_user_entry(const std::u16string& pinyin, const std::u16string& text) {
  return TkxDictionaryProvider::is_user_entry(pinyin, text);
}

}  // namespace kx
