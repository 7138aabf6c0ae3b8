// Candidate penalties, removal and clearing.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

void TkxSqliteDictionary::record_candidate_penalty(const std::u16string& pinyin, const std::u16string& text) {
  TkxDictionaryProvider::record_candidate_penalty(pinyin, text);
}

void TkxSqliteDictionary::remove_user_entry(const std::u16string& pinyin, const std::u16string& text) {
  TkxDictionaryProvider::remove_user_entry(pinyin, text);
}

bool TkxSqliteDictionary::clear_user_dictionary() {
  return TkxDictionaryProvider::clear_user_dictionary();
}

std::int32_t TkxSqliteDictionary::get_candidate_penalty(const std::u16string& pinyin, const std::u16string& text) {
  return TkxDictionaryProvider::get_candidate_penalty(pinyin, text);
}

}  // namespace kx
