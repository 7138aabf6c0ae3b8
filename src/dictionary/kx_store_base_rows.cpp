/*
 * Packs the rows of a base statement into one character buffer and keeps such sets in a locked
 * cache that several stores can share. The key from base_rows_key serves both sides:
 * cached_base_rows looks it up, and after a miss read_base_row_set steps the bound statement and
 * stores the rows under it. Both go through a TkxBaseRowsShare, which takes hold of the shared
 * cache at its first use.
 */
#include "dictionary/kx_store_base_rows.h"

#include "common/kx_text.h"
#include "dictionary/kx_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

void TkxBaseRowSet::add(std::u16string_view pinyin, std::u16string_view text, std::u16string_view comment,
                        std::int32_t weight, bool pinyin_exact, bool text_exact) {
  TkxRow& r = m_rows.emplace_back();
  // Taken before the append below, whose order the views rely on: a first row of shi, 是 and no
  // comment fills 0 to 3, so the next offset is 4.
  r.offset = static_cast<std::uint32_t>(m_chars.size());
  r.pinyin_size = static_cast<std::uint32_t>(pinyin.size());
  r.text_size = static_cast<std::uint32_t>(text.size());
  r.comment_size = static_cast<std::uint32_t>(comment.size());
  r.weight = weight;
  r.pinyin_exact = pinyin_exact;
  r.text_exact = text_exact;
  m_chars.append(pinyin).append(text).append(comment);
}

std::size_t TkxBaseRowSet::bytes() const {
  return sizeof(TkxBaseRowSet) + cache_value_bytes(m_chars) - sizeof(std::u16string) +
         m_rows.capacity() * sizeof(TkxRow);
}

std::u16string base_rows_key(char16_t tag, std::u16string_view key, std::int32_t limit) {
  std::u16string cache_key(1, tag);
  // Limit 40 and key shi give the tag, 40, U+0001, shi; the separator marks where the number ends.
  if (limit >= 0) {
    cache_key += int_to_text(limit);
    cache_key += kx_key_sep;
  }
  cache_key += key;
  return cache_key;
}

TkxBaseRowSetRef TkxSharedBaseRows::find(const std::u16string& key) const {
  std::lock_guard<std::mutex> hold(m_held->lock);
  const TkxBaseRowSetRef* rows = m_held->cache.find(key);
  // The reference is copied under the lock, since another thread's put may drop the entry this
  // pointer leads to.
  return rows ? *rows : nullptr;
}

void TkxSharedBaseRows::put(const std::u16string& key, TkxBaseRowSetRef rows) const {
  std::lock_guard<std::mutex> hold(m_held->lock);
  m_held->cache.put(key, std::move(rows));
}

std::size_t TkxSharedBaseRows::size() const {
  std::lock_guard<std::mutex> hold(m_held->lock);
  return m_held->cache.size();
}

std::size_t TkxSharedBaseRows::bytes() const {
  std::lock_guard<std::mutex> hold(m_held->lock);
  return m_held->cache.bytes();
}

const TkxSharedBaseRows& TkxBaseRowsShare::rows_of(const TkxSqliteStore& s) {
  if (!m_rows)
    m_rows = share_base_table<TkxSharedBaseRows>(s, m_kind,
                                                 [this] { return TkxSharedBaseRows(m_entry_limit, m_byte_limit); });
  return *m_rows;
}

TkxBaseRowSetRef cached_base_rows(TkxSqliteStore& s, const std::u16string& cache_key) {
  return s.m_base_rows.m_base_rows_cache.find(s, cache_key);
}

TkxBaseRowSetRef read_base_row_set(TkxSqliteStore& s, TkxSqliteConnection& db, TkxSqliteStmt* stmt,
                                   TkxBaseRowsShare& cache, const std::u16string& cache_key) {
  auto rows = std::make_shared<TkxBaseRowSet>();
  int code = k_sqlite_done;
  while ((code = db.step(stmt)) == k_sqlite_row) {
    bool pinyin_exact = false;
    bool text_exact = false;
    // In column order, as SQLite converts a value where its text is read.
    const std::u16string pinyin = db.column_text(stmt, 0, pinyin_exact);
    const std::u16string text = db.column_text(stmt, 1, text_exact);
    const std::u16string comment = db.column_text(stmt, 2);
    rows->add(pinyin, text, comment, db.column_int(stmt, 3), pinyin_exact, text_exact);
  }
  TkxBaseRowSetRef kept = std::move(rows);
  // Rows cut short by an error must not be kept, or later lookups would take them for the full
  // answer.
  if (code == k_sqlite_done) cache.put(s, cache_key, kept);
  return kept;
}

}  // namespace kx
