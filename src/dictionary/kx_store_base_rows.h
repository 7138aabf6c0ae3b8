#pragma once
// Rows of the base dictionary's statements, kept by statement and bindings
// until the store closes. The base is read-only while a store has it
// open (the store holds the file's read lock from its first read), so a
// statement bound alike answers alike: the main lookup's scans of one pinyin
// (its words, and the single characters of a syllable) and the exact lookups'
// base and alias rows read what they asked before from memory instead of
// stepping SQLite again, also after a change of user data has emptied the
// result caches built from these rows. A row set keeps every text of its rows
// in one buffer; the main lookup's cache of its LIKE and abbreviation scans
// (m_base_scan_cache) keeps its rows the same way.
//
// What a statement answers depends on the file alone, so both caches are
// held by every store of the process open on the same base file (the host's
// sessions and its standby): a row set one session read serves the others,
// and the bounds hold for the process, not for each session.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/kx_store_caches.h"
#include "dictionary/kx_store_lru_cache.h"
#include "dictionary/kx_store_shared_tables.h"

namespace kx {

class TkxSqliteConnection;
struct TkxSqliteStmt;
struct TkxSqliteStore;

// The rows of one statement as SQLite gave them: pinyin, text and comment
// untrimmed, the weight, and whether pinyin and text are stored as exactly
// those texts (TkxSqliteConnection::column_text).
class TkxBaseRowSet {
 public:
  struct TkxRow {
    std::uint32_t offset = 0;  // of the pinyin; the text and the comment follow it
    std::uint32_t pinyin_size = 0;
    std::uint32_t text_size = 0;
    std::uint32_t comment_size = 0;
    std::int32_t weight = 0;
    bool pinyin_exact = false;
    bool text_exact = false;
  };

  void add(std::u16string_view pinyin, std::u16string_view text, std::u16string_view comment, std::int32_t weight,
           bool pinyin_exact, bool text_exact);
  std::size_t size() const { return m_rows.size(); }
  const TkxRow& row(std::size_t i) const { return m_rows[i]; }
  std::u16string_view pinyin(const TkxRow& r) const { return view(r.offset, r.pinyin_size); }
  std::u16string_view text(const TkxRow& r) const { return view(r.offset + r.pinyin_size, r.text_size); }
  std::u16string_view comment(const TkxRow& r) const {
    return view(r.offset + r.pinyin_size + r.text_size, r.comment_size);
  }
  // What the set holds, its own size included.
  std::size_t bytes() const;

 private:
  std::u16string_view view(std::uint32_t at, std::uint32_t size) const {
    return std::u16string_view(m_chars).substr(at, size);
  }
  std::u16string m_chars;
  std::vector<TkxRow> m_rows;
};

// Held by the cache and by its readers: a reader that runs other lookups
// while it walks the rows keeps them, whatever the cache drops meanwhile.
using TkxBaseRowSetRef = std::shared_ptr<const TkxBaseRowSet>;

inline std::size_t cache_value_bytes(const TkxBaseRowSetRef& rows) {
  return sizeof(TkxBaseRowSetRef) + (rows ? rows->bytes() : 0);
}

// Bounds of the row cache (least recently used out first).
inline constexpr std::size_t k_base_rows_cache_limit = 8192;
inline constexpr std::size_t k_base_rows_cache_bytes = std::size_t{3} << 20;

// A least-recently-used cache of row sets that the threads of several
// stores use at once: every call holds its lock.
class TkxSharedBaseRows {
 public:
  TkxSharedBaseRows(std::size_t entry_limit, std::size_t byte_limit)
      : m_held(std::make_unique<TkxHeld>(entry_limit, byte_limit)) {}

  // The rows kept under the key (now the most recent), or null.
  TkxBaseRowSetRef find(const std::u16string& key) const;
  void put(const std::u16string& key, TkxBaseRowSetRef rows) const;
  std::size_t size() const;
  std::size_t bytes() const;

 private:
  struct TkxHeld {
    TkxHeld(std::size_t entry_limit, std::size_t byte_limit) : cache(entry_limit, byte_limit) {}
    std::mutex lock;
    TkxLruCache<TkxBaseRowSetRef> cache;
  };
  std::unique_ptr<TkxHeld> m_held;
};

// A store's hold on the row cache of its base file: taken at the store's
// first use (share_base_table; a base that cannot be told apart from others,
// such as one in memory, gets a cache of its own) and let go by clear(), so
// the store's close lets go of it and the next open takes the cache of the
// file it opens then. The cache itself is freed with the last store holding
// it.
class TkxBaseRowsShare {
 public:
  TkxBaseRowsShare(TkxSharedBaseTableKind kind, std::size_t entry_limit, std::size_t byte_limit)
      : m_kind(kind), m_entry_limit(entry_limit), m_byte_limit(byte_limit) {}

  TkxBaseRowSetRef find(const TkxSqliteStore& s, const std::u16string& key) { return rows_of(s).find(key); }
  void put(const TkxSqliteStore& s, const std::u16string& key, TkxBaseRowSetRef rows) {
    rows_of(s).put(key, std::move(rows));
  }
  void clear() { m_rows.reset(); }
  // What the cache holds for all the stores that share it (nothing while
  // this store holds none).
  std::size_t size() const { return m_rows ? m_rows->size() : 0; }
  std::size_t bytes() const { return m_rows ? m_rows->bytes() : 0; }
  // The cache held, or null before the first use and after clear().
  const TkxSharedBaseRows* held() const { return m_rows.get(); }

 private:
  const TkxSharedBaseRows& rows_of(const TkxSqliteStore& s);

  TkxSharedBaseTableKind m_kind;
  std::size_t m_entry_limit;
  std::size_t m_byte_limit;
  std::shared_ptr<const TkxSharedBaseRows> m_rows;
};

// Held as TkxSqliteStore::m_base_rows.
struct TkxBaseRowsState : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  TkxStoreCache<TkxBaseRowsShare> m_base_rows_cache{
      m_registries.m_caches, u"m_base_rows_cache",    sce_close,
      sbt_base_rows,         k_base_rows_cache_limit, k_base_rows_cache_bytes};
};

// The cache's key of a statement's rows: tag names the statement's SQL (one
// tag for one SQL text, whichever kept statement runs it), then the bindings:
// ?1 = key and, when limit is not negative, ?2 = limit.
std::u16string base_rows_key(char16_t tag, std::u16string_view key, std::int32_t limit = -1);
// The rows kept under the key, or null.
TkxBaseRowSetRef cached_base_rows(TkxSqliteStore& s, const std::u16string& cache_key);
// Steps a bound base statement whose columns are pinyin, text, comment and
// weight to its end and answers its rows, kept in the store's share of the
// cache under the key when SQLite gave them all (a run it ended with an
// error is answered, not kept).
TkxBaseRowSetRef read_base_row_set(TkxSqliteStore& s, TkxSqliteConnection& db, TkxSqliteStmt* stmt,
                                   TkxBaseRowsShare& cache, const std::u16string& cache_key);

}  // namespace kx
