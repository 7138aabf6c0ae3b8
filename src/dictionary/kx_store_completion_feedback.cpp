// Short promotion, exact text prefix and completion feedback.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

bool TkxSqliteDictionary::lookup_short_promotion(const std::u16string& pinyin, const std::u16string& baseline_text, std::u16string& promoted_text, std::u16string& candidates, std::int32_t& lead) {
  return TkxDictionaryProvider::lookup_short_promotion(pinyin, baseline_text, promoted_text, candidates, lead);
}

bool TkxSqliteDictionary::resolve_exact_text_prefix(const std::u16string& text, std::int32_t max_segments, std::int32_t max_units, TkxExactTextPath& resolved) {
  return TkxDictionaryProvider::resolve_exact_text_prefix(text, max_segments, max_units, resolved);
}

void TkxSqliteDictionary::record_one_key_completion_accept(const std::u16string& typed_prefix, const std::u16string& full_pinyin, const std::u16string& text) {
  TkxDictionaryProvider::record_one_key_completion_accept(typed_prefix, full_pinyin, text);
}

void TkxSqliteDictionary::record_one_key_completion_reject(const std::u16string& typed_prefix, const std::u16string& full_pinyin, const std::u16string& text) {
  TkxDictionaryProvider::record_one_key_completion_reject(typed_prefix, full_pinyin, text);
}

void TkxSqliteDictionary::record_long_one_key_completion_accept(const std::u16string& anchor_path, const std::u16string& suffix_text) {
  TkxDictionaryProvider::record_long_one_key_completion_accept(anchor_path, suffix_text);
}

void TkxSqliteDictionary::record_long_one_key_completion_reject(const std::u16string& anchor_path, const std::u16string& suffix_text) {
  TkxDictionaryProvider::record_long_one_key_completion_reject(anchor_path, suffix_text);
}

}  // namespace kx
