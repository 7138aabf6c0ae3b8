#pragma once
// Read-only tables a store reads whole from the base dictionary, shared by
// every store of the process open on the same file: the first store that
// needs one reads it, the others take the same copy, and it is freed with
// the last store that holds it. A table is known by the base file's path,
// what the file system says of the file (so a base rebuilt or replaced under
// the same name is read anew) and which table of the file it is.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/kx_file_ops.h"

namespace kx {

struct TkxSqliteStore;

// The tables shared this way.
enum TkxSharedBaseTableKind : int {
  sbt_path_bonuses = 1,  // the query paths' bonuses with their query pinyins (trimmed, lower case)
  sbt_path_pinyins = 3,  // the distinct query pinyins read alone
  sbt_pinyin_bloom = 4,  // the Bloom filter of every base pinyin and alias
  sbt_base_rows = 5,     // the row cache of the exact and syllable statements
  sbt_base_scans = 6,    // the row cache of the LIKE and abbreviation scans
  sbt_letter_scans = 7,  // the row cache of the single-character scans of one initial
};

struct TkxBaseTableId {
  std::u16string path;
  TkxFileIdentity file;
  int table = 0;

  bool operator<(const TkxBaseTableId& o) const;
};

// False when the file cannot be examined (an in-memory base, a removed
// file): such a store reads its tables for itself.
bool base_table_id(const TkxSqliteStore& s, TkxSharedBaseTableKind table, TkxBaseTableId& id);

// The process's shared base tables, each held weakly: a table lives while
// some store holds it. Reached only with the lock held.
std::mutex& shared_base_tables_lock();
std::map<TkxBaseTableId, std::weak_ptr<const void>>& shared_base_tables();

// The table of this store's base file another store holds, or the one
// read() makes now. The lock is held while reading, so two stores opening
// together read once.
template <typename Table, typename Read>
std::shared_ptr<const Table> share_base_table(const TkxSqliteStore& s, TkxSharedBaseTableKind table, Read read) {
  TkxBaseTableId id;
  if (!base_table_id(s, table, id)) return std::make_shared<const Table>(read());
  std::lock_guard<std::mutex> hold(shared_base_tables_lock());
  auto& tables = shared_base_tables();
  for (auto it = tables.begin(); it != tables.end();) it = it->second.expired() ? tables.erase(it) : std::next(it);
  if (const auto it = tables.find(id); it != tables.end())
    if (auto held = it->second.lock()) return std::static_pointer_cast<const Table>(held);
  auto made = std::make_shared<const Table>(read());
  tables[id] = made;
  return made;
}

}  // namespace kx
