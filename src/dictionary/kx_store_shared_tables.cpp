/*
 * Builds the key that names a shared base table and owns the process-wide map of those tables with
 * its mutex. Both are function-local statics, created on first use.
 */
#include "dictionary/kx_store_shared_tables.h"

#include <optional>
#include <tuple>

#include "dictionary/kx_sqlite_store.h"
#include "platform/kx_text_codec.h"

namespace kx {

bool TkxBaseTableId::operator<(const TkxBaseTableId& o) const {
  return std::tie(path, file, table) < std::tie(o.path, o.file, o.table);
}

bool base_table_id(const TkxSqliteStore& s, TkxSharedBaseTableKind table, TkxBaseTableId& id) {
  if (s.m_base_db_path.empty()) return false;
  const std::optional<TkxFileIdentity> file = file_identity(utf16_to_utf8(s.m_base_db_path));
  if (!file) return false;
  // Written only after both checks pass, so a false return leaves the caller's id as it was.
  id.path = s.m_base_db_path;
  id.file = *file;
  id.table = table;
  return true;
}

std::mutex& shared_base_tables_lock() {
  static std::mutex lock;
  return lock;
}

std::map<TkxBaseTableId, std::weak_ptr<const void>>& shared_base_tables() {
  static std::map<TkxBaseTableId, std::weak_ptr<const void>> tables;
  return tables;
}

}  // namespace kx
