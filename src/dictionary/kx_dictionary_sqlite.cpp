// The store object: construction and destruction. The operations live in
// kx_store_*.cpp, one file per topic.
#include "dictionary/kx_dictionary_sqlite.h"

#include "dictionary/kx_sqlite_store.h"

namespace kx {

// A function-local static is constructed on the first call, so the counter is ready even when
// another static initialiser asks for it. The returned reference lets callers share and change one
// value.
std::atomic<std::int32_t>& process_user_data_generation() {
  static std::atomic<std::int32_t> generation{0};
  return generation;
}

// The provider is still under construction when it passes itself here, so self may be stored but
// not called yet. The registered callback captures this, which ties the store to its address.
TkxSqliteStore::TkxSqliteStore(TkxDictionaryProvider& self, std::u16string base_db_path, std::u16string user_db_path,
                               bool prune_user_entries_on_open)
    : m_self(self),
      m_base_db_path(std::move(base_db_path)),
      m_user_db_path(std::move(user_db_path)),
      m_prune_user_entries_on_open(prune_user_entries_on_open),
      m_process_user_data_generation(process_user_data_generation().load()) {
  // The user-text script's conversion caches depend on the user words.
  m_registries.m_caches.add(u"m_user_script", sce_user_derived, [this] { m_user_script.clear_caches(); });
}

TkxSqliteStore::~TkxSqliteStore() = default;

TkxSqliteDictionary::TkxSqliteDictionary(const std::u16string& base_db_path, const std::u16string& user_db_path,
                                         bool prune_user_entries_on_open)
    : m_store(std::make_unique<TkxSqliteStore>(*this, base_db_path, user_db_path, prune_user_entries_on_open)) {}

// Closing runs while m_store still exists; the unique_ptr frees the store only after this body.
// close() therefore also runs on objects that were never opened.
TkxSqliteDictionary::~TkxSqliteDictionary() { close(); }

void TkxSqliteDictionary::set_create_missing_base(bool value) { m_store->m_create_missing_base = value; }
bool TkxSqliteDictionary::create_missing_base() const { return m_store->m_create_missing_base; }
std::u16string TkxSqliteDictionary::get_last_lookup_debug_hint() const { return m_store->m_last_lookup_debug_hint; }
bool TkxSqliteDictionary::user_data_was_locked() const { return m_store->m_user_command_found_lock; }

}  // namespace kx
