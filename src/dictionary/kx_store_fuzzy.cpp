// Fuzzy pinyin.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

bool TkxSqliteDictionary::lookup_fuzzy_full_pinyin(const std::u16string& pinyin, TkxCandidateList& results) {
  return TkxDictionaryProvider::lookup_fuzzy_full_pinyin(pinyin, results);
}

bool TkxSqliteDictionary::lookup_fuzzy_full_pinyin_bounded(const std::u16string& pinyin, TkxCandidateList& results, std::int32_t max_cost, std::int32_t max_variants, std::int32_t max_syllables, std::int32_t max_candidates_per_variant) {
  return TkxDictionaryProvider::lookup_fuzzy_full_pinyin_bounded(pinyin, results, max_cost, max_variants, max_syllables, max_candidates_per_variant);
}

void TkxSqliteDictionary::record_fuzzy_choice(const std::u16string& pinyin, const std::u16string& text) {
  TkxDictionaryProvider::record_fuzzy_choice(pinyin, text);
}

}  // namespace kx
