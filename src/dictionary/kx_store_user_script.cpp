// User-text script of the store, over the script unit's conversions.
#include "dictionary/kx_store_user_script.h"

#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_lifecycle.h"

namespace kx {

namespace {

// Pairs each raw connection pointer with a flag that holds only when the store marks the database
// ready and the pointer is non-null. The store keeps ownership, so the struct is built afresh for
// each conversion and sees the connections as they are at that moment.
TkxUserScriptDatabases script_databases(TkxSqliteStore& s) {
  TkxUserScriptDatabases dbs;
  dbs.base = s.m_base_connection.get();
  dbs.base_ready = s.m_base_ready && dbs.base != nullptr;
  dbs.user = s.m_user_connection.get();
  dbs.user_ready = s.m_user_ready && dbs.user != nullptr;
  return dbs;
}

}  // namespace

std::u16string to_user_script_text(TkxSqliteStore& s, const std::u16string& pinyin, const std::u16string& text) {
  return s.m_user_script.to_user_script_text(script_databases(s), pinyin, text);
}

std::u16string to_user_storage_text(TkxSqliteStore& s, const std::u16string& table, const std::u16string& pinyin,
                                    const std::u16string& text, std::optional<bool>* stored_row) {
  return s.m_user_script.to_user_storage_text(script_databases(s), table, pinyin, text, stored_row);
}

// The caches go only when the script object reports a change; setting the same variant again keeps
// them.
void TkxSqliteDictionary::set_user_dictionary_variant(TkxDictionaryVariant variant) {
  TkxSqliteStore& s = *m_store;
  // The texts shown so far were in the old script.
  if (s.m_user_script.set_user_dictionary_variant(variant)) clear_user_derived_caches(s);
}

}  // namespace kx
