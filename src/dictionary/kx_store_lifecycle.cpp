// Learning batches and settings.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: these answer as the provider base class does.

void TkxSqliteDictionary::begin_learning_batch() {
  TkxDictionaryProvider::begin_learning_batch();
}

void TkxSqliteDictionary::commit_learning_batch() {
  TkxDictionaryProvider::commit_learning_batch();
}

void TkxSqliteDictionary::rollback_learning_batch() {
  TkxDictionaryProvider::rollback_learning_batch();
}

void TkxSqliteDictionary::set_debug_mode(bool enabled) {
  TkxDictionaryProvider::set_debug_mode(enabled);
}

void TkxSqliteDictionary::set_fuzzy_pinyin_config(bool enabled, TkxFuzzyPinyinRules rules) {
  TkxDictionaryProvider::set_fuzzy_pinyin_config(enabled, rules);
}

}  // namespace kx

namespace kx {

// Not built yet: the store opens nothing.
bool TkxSqliteDictionary::open() { return false; }
bool TkxSqliteDictionary::open_deferred() { return false; }
bool TkxSqliteDictionary::reload_user_dictionary() { return false; }
void TkxSqliteDictionary::close() {}

}  // namespace kx
