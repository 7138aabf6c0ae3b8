// Frequency scores and text readings.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

std::int32_t TkxSqliteDictionary::get_word_frequency_score(const std::u16string& text) {
  return TkxDictionaryProvider::get_word_frequency_score(text);
}

std::int32_t TkxSqliteDictionary::get_conversation_frequency_score(const std::u16string& text) {
  return TkxDictionaryProvider::get_conversation_frequency_score(text);
}

bool TkxSqliteDictionary::text_rereads_typed_syllables(const std::u16string& text, const StringArray& typed) {
  return TkxDictionaryProvider::text_rereads_typed_syllables(text, typed);
}

bool TkxSqliteDictionary::text_misreads_typed_syllables(const std::u16string& text, const StringArray& typed, const IntArray& parts) {
  return TkxDictionaryProvider::text_misreads_typed_syllables(text, typed, parts);
}

}  // namespace kx

namespace kx {

// Not built yet.
std::vector<std::u16string> TkxSqliteDictionary::get_text_readings(const std::u16string&) { return {}; }
TkxTextReadings TkxSqliteDictionary::get_text_readings_weighted(const std::u16string&) { return {}; }

}  // namespace kx
