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
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/kx_store_caches.h"
#include "dictionary/kx_store_lru_cache.h"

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

// Held as TkxSqliteStore::m_base_rows.
struct TkxBaseRowsState {
  explicit TkxBaseRowsState(TkxStoreRegistries& registries) : m_registries(registries) {}
  TkxBaseRowsState(const TkxBaseRowsState&) = delete;
  TkxBaseRowsState& operator=(const TkxBaseRowsState&) = delete;

  TkxStoreRegistries& m_registries;
  TkxStoreCache<TkxLruCache<TkxBaseRowSetRef>> m_base_rows_cache{
      m_registries.m_caches, u"m_base_rows_cache", sce_close, k_base_rows_cache_limit, k_base_rows_cache_bytes};
};

// The cache's key of a statement's rows: tag names the statement's SQL (one
// tag for one SQL text, whichever kept statement runs it), then the bindings:
// ?1 = key and, when limit is not negative, ?2 = limit.
std::u16string base_rows_key(char16_t tag, std::u16string_view key, std::int32_t limit = -1);
// The rows kept under the key, or null.
TkxBaseRowSetRef cached_base_rows(TkxSqliteStore& s, const std::u16string& cache_key);
// Steps a bound base statement whose columns are pinyin, text, comment and
// weight to its end and answers its rows, kept in the cache under the key
// when SQLite gave them all (a run it ended with an error is answered, not
// kept).
TkxBaseRowSetRef read_base_row_set(TkxSqliteConnection& db, TkxSqliteStmt* stmt, TkxLruCache<TkxBaseRowSetRef>& cache,
                                   const std::u16string& cache_key);

}  // namespace kx
