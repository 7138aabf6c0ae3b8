// Prefix and word completions.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

bool TkxSqliteDictionary::lookup_full_pinyin_prefix(const std::u16string& pinyin_prefix, TkxCandidateList& results) {
  return TkxDictionaryProvider::lookup_full_pinyin_prefix(pinyin_prefix, results);
}

bool TkxSqliteDictionary::lookup_mixed_abbreviation_words(const std::u16string& pinyin, TkxCandidateList& results) {
  return TkxDictionaryProvider::lookup_mixed_abbreviation_words(pinyin, results);
}

bool TkxSqliteDictionary::lookup_candidate_prefix_completions(const std::u16string& pinyin_prefix, TkxOneKeyCompletionList& results) {
  return TkxDictionaryProvider::lookup_candidate_prefix_completions(pinyin_prefix, results);
}

bool TkxSqliteDictionary::lookup_word_completions(const StringArray& syllables, std::int32_t max_syllables, std::int32_t limit, TkxOneKeyCompletionList& results) {
  return TkxDictionaryProvider::lookup_word_completions(syllables, max_syllables, limit, results);
}

bool TkxSqliteDictionary::lookup_next_characters(const std::u16string& tail, std::int32_t limit, StringArray& characters) {
  return TkxDictionaryProvider::lookup_next_characters(tail, limit, characters);
}

bool TkxSqliteDictionary::lookup_words_starting_with(const std::u16string& prefix, std::int32_t min_length, std::int32_t max_length, std::int32_t limit, TkxOneKeyCompletionList& results) {
  return TkxDictionaryProvider::lookup_words_starting_with(prefix, min_length, max_length, limit, results);
}

}  // namespace kx
