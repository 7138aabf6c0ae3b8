// Segment-path and pair-path evidence.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

void TkxSqliteDictionary::record_query_segment_path(const std::u16string& query_key, const std::u16string& encoded_path) {
  TkxDictionaryProvider::record_query_segment_path(query_key, encoded_path);
}

void TkxSqliteDictionary::record_query_segment_path_penalty(const std::u16string& query_key, const std::u16string& encoded_path) {
  TkxDictionaryProvider::record_query_segment_path_penalty(query_key, encoded_path);
}

std::int32_t TkxSqliteDictionary::get_query_segment_path_bonus(const std::u16string& query_key, const std::u16string& encoded_path) {
  return TkxDictionaryProvider::get_query_segment_path_bonus(query_key, encoded_path);
}

std::int32_t TkxSqliteDictionary::get_long_query_segment_path_bonus(const std::u16string& query_key, const std::u16string& encoded_path) {
  return TkxDictionaryProvider::get_long_query_segment_path_bonus(query_key, encoded_path);
}

std::int32_t TkxSqliteDictionary::get_lm_transition_bonus(const std::u16string& query_key, const std::u16string& encoded_path) {
  return TkxDictionaryProvider::get_lm_transition_bonus(query_key, encoded_path);
}

bool TkxSqliteDictionary::get_exact_pair_path_evidence(const std::u16string& query_key, TkxPairPathEvidenceList& results) {
  return TkxDictionaryProvider::get_exact_pair_path_evidence(query_key, results);
}

std::int32_t TkxSqliteDictionary::get_query_segment_path_penalty(const std::u16string& query_key, const std::u16string& encoded_path) {
  return TkxDictionaryProvider::get_query_segment_path_penalty(query_key, encoded_path);
}

}  // namespace kx
