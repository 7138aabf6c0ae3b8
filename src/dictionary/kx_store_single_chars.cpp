// Single-character readings and syllable-prefix characters.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

bool TkxSqliteDictionary::single_char_matches_pinyin(const std::u16string& pinyin, const std::u16string& text_unit) {
  return TkxDictionaryProvider::single_char_matches_pinyin(pinyin, text_unit);
}

TkxDictionaryProvider::StringArray TkxSqliteDictionary::get_single_char_readings(const std::u16string& text_unit) {
  return TkxDictionaryProvider::get_single_char_readings(text_unit);
}

bool TkxSqliteDictionary::lookup_key_single_chars(const std::u16string& pinyin, TkxCandidateList& results) {
  return TkxDictionaryProvider::lookup_key_single_chars(pinyin, results);
}

bool TkxSqliteDictionary::lookup_syllable_prefix_chars(const std::u16string& letters, std::int32_t limit, StringArray& chars, StringArray& syllables) {
  return TkxDictionaryProvider::lookup_syllable_prefix_chars(letters, limit, chars, syllables);
}

}  // namespace kx
