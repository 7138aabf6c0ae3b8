// User-data import, export and forgetting: the learned words as a list of
// (pinyin, text, count) entries, replayed as explicit commits on import and
// deleted reading by reading on forgetting.
#include "dictionary/kx_store_user_data.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_map>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_commit_learning.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_store_penalties.h"
#include "dictionary/kx_store_user_script.h"

namespace kx {

namespace {

// Binds ?1 = pinyin, ?2 = text and, when given, ?3 = value, then steps once.
int run_pair_statement(TkxSqliteConnection& db, std::u16string_view sql, const std::u16string& pinyin,
                       const std::u16string& text, const std::int32_t* value = nullptr) {
  TkxSqliteStatement stmt(db, sql);
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, pinyin) || !db.bind_text(stmt.get(), 2, text)) return k_sqlite_error;
  if (value != nullptr && !db.bind_int(stmt.get(), 3, *value)) return k_sqlite_error;
  return db.step(stmt.get());
}

bool import_one_entry(TkxSqliteStore& s, const TkxUserWordImportEntry& entry) {
  const std::u16string pinyin = ascii_lower(trim_view(entry.pinyin));
  const std::u16string text = trim(entry.text);
  if (pinyin.empty() || text.empty() || !is_full_pinyin_query(pinyin)) return false;
  learn_commit_choice(s, pinyin, text, true, false);

  TkxSqliteConnection& db = *s.m_user_connection;
  const std::u16string stats_text = to_user_storage_text(s, u"dict_user_stats", pinyin, text);
  // No statistics row: the commit was refused (a reading that does not fit,
  // a literal word ...), so the entry was not imported.
  if (run_pair_statement(db, u"SELECT 1 FROM dict_user_stats WHERE pinyin = ?1 AND text = ?2 LIMIT 1", pinyin,
                         stats_text) != k_sqlite_row)
    return false;

  // In 64 bits, so that a count of INT32_MIN cannot wrap.
  const std::int64_t capped = std::min<std::int64_t>(entry.count, k_import_count_cap);
  const std::int32_t extra = static_cast<std::int32_t>(std::max<std::int64_t>(capped - 1, 0));
  if (extra > 0) {
    run_pair_statement(db,
                       u"UPDATE dict_user_stats SET commit_count = commit_count + ?3 WHERE pinyin = ?1 AND text = ?2",
                       pinyin, stats_text, &extra);
    const std::u16string word_text = to_user_storage_text(s, u"dict_user", pinyin, text);
    run_pair_statement(db, u"UPDATE dict_user SET weight = weight + ?3 WHERE pinyin = ?1 AND text = ?2", pinyin,
                       word_text, &extra);
  }
  run_pair_statement(db,
                     u"UPDATE dict_user_stats SET previous_used = 0, last_used = CAST(strftime('%s','now') AS "
                     u"INTEGER) - ?3 WHERE pinyin = ?1 AND text = ?2",
                     pinyin, stats_text, &k_imported_age_seconds);
  return true;
}

// Whether the reading is stored under this spelling in a table that forgetting
// empties; then deletes every trace of it.
bool forget_spelling(TkxSqliteStore& s, const std::u16string& pinyin, const std::u16string& text) {
  TkxSqliteConnection& db = *s.m_user_connection;
  if (run_pair_statement(db,
                         u"SELECT 1 FROM dict_user WHERE pinyin = ?1 AND text = ?2 UNION ALL SELECT 1 FROM "
                         u"dict_user_stats WHERE pinyin = ?1 AND text = ?2 UNION ALL SELECT 1 FROM dict_user_literal "
                         u"WHERE pinyin = ?1 AND text = ?2 LIMIT 1",
                         pinyin, text) != k_sqlite_row)
    return false;
  delete_user_entry(s, pinyin, text, false, false);
  run_pair_statement(db, u"DELETE FROM dict_user_literal WHERE pinyin = ?1 AND text = ?2", pinyin, text);
  run_pair_statement(db, u"DELETE FROM dict_user_context_query_choice WHERE query_pinyin = ?1 AND text = ?2", pinyin,
                     text);
  return true;
}

bool forget_one_entry(TkxSqliteStore& s, const TkxUserWordImportEntry& entry) {
  const std::u16string pinyin = ascii_lower(trim_view(entry.pinyin));
  const std::u16string text = trim(entry.text);
  if (pinyin.empty() || text.empty()) return false;
  // The shown text and each table's stored spelling of it (another script).
  std::vector<std::u16string> spellings{text};
  for (const char16_t* table : {u"dict_user", u"dict_user_stats", u"dict_user_literal"}) {
    std::u16string stored = to_user_storage_text(s, table, pinyin, text);
    if (std::find(spellings.begin(), spellings.end(), stored) == spellings.end())
      spellings.push_back(std::move(stored));
  }
  bool found = false;
  for (const std::u16string& spelling : spellings)
    if (forget_spelling(s, pinyin, spelling)) found = true;
  return found;
}

}  // namespace

bool TkxSqliteDictionary::import_user_choices(const std::vector<TkxUserWordImportEntry>& entries,
                                              std::int32_t& imported) {
  imported = 0;
  TkxSqliteStore& s = *m_store;
  if (!ensure_dictionary_ready(s) || !user_usable(s)) return false;

  // Ascending counts, ties in input order: the largest count of a pinyin is
  // replayed last and so becomes its latest choice.
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&entries](std::size_t a, std::size_t b) { return entries[a].count < entries[b].count; });

  // All of the batch or nothing: with the user dictionary locked elsewhere
  // nothing is written and the caller may try again.
  if (!begin_user_command_batch(s)) return false;
  try {
    for (std::size_t i : order)
      if (import_one_entry(s, entries[i])) ++imported;
  } catch (...) {
    rollback_learning_batch();
    throw;
  }
  commit_learning_batch();
  clear_user_derived_caches(s);
  note_user_data_written(s);
  return true;
}

bool TkxSqliteDictionary::export_user_choices(std::vector<TkxUserWordImportEntry>& entries) {
  entries.clear();
  TkxSqliteStore& s = *m_store;
  if (!ensure_dictionary_ready(s) || !user_usable(s)) return false;
  TkxSqliteConnection& db = *s.m_user_connection;
  TkxSqliteStatement stmt(db,
                          u"SELECT pinyin, text, MAX(count_value) FROM (SELECT pinyin, text, commit_count AS "
                          u"count_value FROM dict_user_stats UNION ALL SELECT pinyin, text, weight FROM dict_user "
                          u"UNION ALL SELECT pinyin, text, 1 FROM dict_user_literal) GROUP BY pinyin, text");
  if (!stmt.ok()) return false;

  std::unordered_map<std::u16string, std::size_t> index;
  while (db.step(stmt.get()) == k_sqlite_row) {
    TkxUserWordImportEntry entry;
    entry.pinyin = ascii_lower(trim_view(db.column_text(stmt.get(), 0)));
    entry.text = to_user_script_text(s, entry.pinyin, trim(db.column_text(stmt.get(), 1)));
    entry.count = std::max(db.column_int(stmt.get(), 2), 1);
    // Single characters are readings, not words of the user.
    if (count_text_units(entry.text) < 2 || entry.pinyin.empty() || !is_full_pinyin_query(entry.pinyin)) continue;
    const std::u16string key = entry.pinyin + kx_key_sep + entry.text;
    auto it = index.find(key);
    if (it != index.end()) {
      entries[it->second].count = std::max(entries[it->second].count, entry.count);
      continue;
    }
    index.emplace(key, entries.size());
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), [](const TkxUserWordImportEntry& a, const TkxUserWordImportEntry& b) {
    if (a.count != b.count) return a.count > b.count;
    if (a.pinyin != b.pinyin) return a.pinyin < b.pinyin;
    return a.text < b.text;
  });
  return true;
}

bool TkxSqliteDictionary::forget_user_choices(const std::vector<TkxUserWordImportEntry>& entries,
                                              std::int32_t& removed) {
  removed = 0;
  TkxSqliteStore& s = *m_store;
  if (!ensure_dictionary_ready(s) || !user_usable(s)) return false;

  if (!begin_user_command_batch(s)) return false;
  try {
    for (const TkxUserWordImportEntry& entry : entries)
      if (forget_one_entry(s, entry)) ++removed;
  } catch (...) {
    rollback_learning_batch();
    throw;
  }
  commit_learning_batch();
  s.m_user_script.clear_caches();
  clear_user_derived_caches(s);
  note_user_data_written(s);
  s.m_literal_user_words_available = -1;
  return true;
}

}  // namespace kx
