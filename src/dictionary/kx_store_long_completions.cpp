// Long completions, competition evidence and pair audits.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

bool TkxSqliteDictionary::lookup_long_one_key_completions(const std::u16string& anchor_path, TkxLongOneKeyCompletionList& results) {
  return TkxDictionaryProvider::lookup_long_one_key_completions(anchor_path, results);
}

bool TkxSqliteDictionary::lookup_long_one_key_completions_by_text(const std::u16string& anchor_text, TkxLongOneKeyCompletionList& results) {
  return TkxDictionaryProvider::lookup_long_one_key_completions_by_text(anchor_text, results);
}

bool TkxSqliteDictionary::lookup_one_key_completion_competition(const std::u16string& pinyin_prefix, const std::u16string& left_context, TkxOneKeyCompletionCompetitionEvidenceList& results) {
  return TkxDictionaryProvider::lookup_one_key_completion_competition(pinyin_prefix, left_context, results);
}

bool TkxSqliteDictionary::lookup_one_key_completion_pair_audit(const std::u16string& pinyin_prefix, const std::u16string& left_context, const std::u16string& baseline_full_pinyin, const std::u16string& baseline_text, const std::u16string& challenger_full_pinyin, const std::u16string& challenger_text, TkxOneKeyCompletionPairAudit& audit) {
  return TkxDictionaryProvider::lookup_one_key_completion_pair_audit(pinyin_prefix, left_context, baseline_full_pinyin, baseline_text, challenger_full_pinyin, challenger_text, audit);
}

}  // namespace kx
