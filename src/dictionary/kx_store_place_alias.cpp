// Administrative place alias test.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

bool TkxSqliteDictionary::is_low_evidence_admin_place_alias_user_entry(const std::u16string& pinyin, const std::u16string& text, const std::u16string& latest_choice_text, std::int32_t user_weight, std::int32_t commit_count) {
  return TkxDictionaryProvider::is_low_evidence_admin_place_alias_user_entry(pinyin, text, latest_choice_text, user_weight, commit_count);
}

}  // namespace kx
