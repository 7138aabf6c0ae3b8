// User-text script of the store.
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Not built yet: only the setting is stored.
void TkxSqliteDictionary::set_user_dictionary_variant(TkxDictionaryVariant variant) {
  m_store->m_user_script_variant = variant;
}

}  // namespace kx
