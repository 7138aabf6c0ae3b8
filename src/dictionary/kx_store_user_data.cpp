// User-data import, export and forgetting.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

bool TkxSqliteDictionary::import_user_choices(const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& imported) {
  return TkxDictionaryProvider::import_user_choices(entries, imported);
}

bool TkxSqliteDictionary::export_user_choices(std::vector<TkxUserWordImportEntry>& entries) {
  return TkxDictionaryProvider::export_user_choices(entries);
}

bool TkxSqliteDictionary::forget_user_choices(const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& removed) {
  return TkxDictionaryProvider::forget_user_choices(entries, removed);
}

}  // namespace kx
