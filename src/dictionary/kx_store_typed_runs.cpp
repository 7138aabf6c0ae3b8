// Typed-run memory.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

void TkxSqliteDictionary::learn_typed_run(const std::u16string& run, std::int32_t new_from) {
  TkxDictionaryProvider::learn_typed_run(run, new_from);
}

bool TkxSqliteDictionary::lookup_typed_continuation(const std::u16string& typed, const std::u16string& allowed_first, std::u16string& suffix, std::int32_t& anchor_chars, std::int32_t& support, std::int32_t& total) {
  return TkxDictionaryProvider::lookup_typed_continuation(typed, allowed_first, suffix, anchor_chars, support, total);
}

}  // namespace kx
