// Character n-gram scores.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

bool TkxSqliteDictionary::get_char_lm_text_scores(const StringArray& texts, IntArray& scores) {
  return TkxDictionaryProvider::get_char_lm_text_scores(texts, scores);
}

bool TkxSqliteDictionary::get_char_lm_suffix_scores(const StringArray& texts, IntArray& scores) {
  return TkxDictionaryProvider::get_char_lm_suffix_scores(texts, scores);
}

bool TkxSqliteDictionary::get_char_lm_attested_scores(const StringArray& ngrams, IntArray& scores) {
  return TkxDictionaryProvider::get_char_lm_attested_scores(ngrams, scores);
}

bool TkxSqliteDictionary::get_char_lm_parameters(const StringArray& ngrams, IntArray& scores, IntArray& backoffs, bool reverse_model) {
  return TkxDictionaryProvider::get_char_lm_parameters(ngrams, scores, backoffs, reverse_model);
}

bool TkxSqliteDictionary::get_char_reverse_lm_suffix_scores(const StringArray& texts, IntArray& scores) {
  return TkxDictionaryProvider::get_char_reverse_lm_suffix_scores(texts, scores);
}

bool TkxSqliteDictionary::get_char_lm_cached_span_scores(const StringArray& texts, IntArray& scores) {
  return TkxDictionaryProvider::get_char_lm_cached_span_scores(texts, scores);
}

bool TkxSqliteDictionary::get_char_lm_continuation_scores(const std::u16string& left_context, const StringArray& texts, IntArray& scores) {
  return TkxDictionaryProvider::get_char_lm_continuation_scores(left_context, texts, scores);
}

bool TkxSqliteDictionary::get_char_lm_short_context_scores(const std::u16string& left_context, const StringArray& texts, IntArray& scores) {
  return TkxDictionaryProvider::get_char_lm_short_context_scores(left_context, texts, scores);
}

std::int32_t TkxSqliteDictionary::get_compound_tail_support(const std::u16string& tail_text) {
  return TkxDictionaryProvider::get_compound_tail_support(tail_text);
}

}  // namespace kx
