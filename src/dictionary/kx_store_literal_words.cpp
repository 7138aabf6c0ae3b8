// Literal user words.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

bool TkxSqliteDictionary::lookup_literal_user_words(const std::u16string& query, TkxCandidateList& results) {
  return TkxDictionaryProvider::lookup_literal_user_words(query, results);
}

bool TkxSqliteDictionary::resolve_literal_user_word_pinyin(const std::u16string& query, const std::u16string& text, std::u16string& full_pinyin) {
  return TkxDictionaryProvider::resolve_literal_user_word_pinyin(query, text, full_pinyin);
}

bool TkxSqliteDictionary::record_literal_user_word(const std::u16string& full_pinyin, const std::u16string& text) {
  return TkxDictionaryProvider::record_literal_user_word(full_pinyin, text);
}

bool TkxSqliteDictionary::is_literal_user_entry(const std::u16string& query, const std::u16string& text) {
  return TkxDictionaryProvider::is_literal_user_entry(query, text);
}

}  // namespace kx
