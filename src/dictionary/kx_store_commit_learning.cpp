// Commit learning and choice bonuses.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

void TkxSqliteDictionary::record_commit(const std::u16string& pinyin, const std::u16string& text, bool explicit_choice) {
  TkxDictionaryProvider::record_commit(pinyin, text, explicit_choice);
}

void TkxSqliteDictionary::record_selected_short_phrase(const std::u16string& pinyin, const std::u16string& text) {
  TkxDictionaryProvider::record_selected_short_phrase(pinyin, text);
}

void TkxSqliteDictionary::record_raw_input_choice(const std::u16string& input_key, const std::u16string& text) {
  TkxDictionaryProvider::record_raw_input_choice(input_key, text);
}

std::u16string TkxSqliteDictionary::get_raw_input_choice(const std::u16string& input_key) {
  return TkxDictionaryProvider::get_raw_input_choice(input_key);
}

void TkxSqliteDictionary::record_context_pair(const std::u16string& left_text, const std::u16string& committed_text) {
  TkxDictionaryProvider::record_context_pair(left_text, committed_text);
}

void TkxSqliteDictionary::record_context_trigram(const std::u16string& prev_prev_text, const std::u16string& prev_text, const std::u16string& committed_text) {
  TkxDictionaryProvider::record_context_trigram(prev_prev_text, prev_text, committed_text);
}

void TkxSqliteDictionary::record_context_query_choice(const std::u16string& context_suffix, const std::u16string& query_key, const std::u16string& candidate_text) {
  TkxDictionaryProvider::record_context_query_choice(context_suffix, query_key, candidate_text);
}

std::int32_t TkxSqliteDictionary::get_context_bonus(const std::u16string& left_text, const std::u16string& candidate_text) {
  return TkxDictionaryProvider::get_context_bonus(left_text, candidate_text);
}

std::int32_t TkxSqliteDictionary::get_context_trigram_bonus(const std::u16string& prev_prev_text, const std::u16string& prev_text, const std::u16string& candidate_text) {
  return TkxDictionaryProvider::get_context_trigram_bonus(prev_prev_text, prev_text, candidate_text);
}

std::int32_t TkxSqliteDictionary::get_context_query_choice_bonus(const std::u16string& context_suffix, const std::u16string& query_key, const std::u16string& candidate_text) {
  return TkxDictionaryProvider::get_context_query_choice_bonus(context_suffix, query_key, candidate_text);
}

std::int32_t TkxSqliteDictionary::get_query_choice_bonus(const std::u16string& query_key, const std::u16string& candidate_text) {
  return TkxDictionaryProvider::get_query_choice_bonus(query_key, candidate_text);
}

std::u16string TkxSqliteDictionary::get_query_latest_choice_text(const std::u16string& query_key) {
  return TkxDictionaryProvider::get_query_latest_choice_text(query_key);
}

bool TkxSqliteDictionary::is_recent_repeated_query_choice(const std::u16string& query_key, const std::u16string& candidate_text) {
  return TkxDictionaryProvider::is_recent_repeated_query_choice(query_key, candidate_text);
}

}  // namespace kx
