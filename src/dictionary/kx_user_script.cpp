#include "dictionary/kx_user_script.h"

#include "dictionary/kx_chinese_script.h"
#include "dictionary/kx_sqlite.h"

#include <algorithm>
#include <vector>

namespace kx {

namespace {

void cache_put(std::unordered_map<std::u16string, std::u16string>& cache, std::u16string key,
               const std::u16string& value) {
  if (cache.size() >= TkxUserScript::k_cache_limit) cache.clear();
  cache[std::move(key)] = value;
}

// The table name becomes part of the SQL text, so only the store's own user
// tables are accepted: the index of the table, or -1.
int user_text_table_index(const std::u16string& table) {
  if (table == u"dict_user") return 0;
  if (table == u"dict_user_literal") return 1;
  if (table == u"dict_user_stats") return 2;
  return -1;
}

// The kept statement prepared on this connection (prepared again when it was
// held for another one); null when it cannot be prepared.
TkxSqliteStmt* kept_on(TkxKeptStatement& stmt, TkxSqliteConnection& connection, std::u16string_view sql) {
  if (stmt.held() && stmt.connection() != &connection) stmt.finalize();
  if (!stmt.prepare(connection, sql)) return nullptr;
  connection.reset(stmt);
  connection.clear_bindings(stmt);
  return stmt;
}

}  // namespace

TkxUserScript::TkxUserScript(TkxKeptStatements& statements)
    : m_stmt_base_texts(statements),
      m_stmt_user_texts{TkxKeptStatement(statements), TkxKeptStatement(statements), TkxKeptStatement(statements)} {}

bool TkxUserScript::set_user_dictionary_variant(TkxDictionaryVariant variant) {
  if (m_user_script_enabled && m_user_script_variant == variant) return false;
  m_user_script_enabled = true;
  m_user_script_variant = variant;
  clear_caches();
  return true;
}

void TkxUserScript::clear_caches() {
  m_user_script_cache.clear();
  m_user_storage_text_cache.clear();
  m_user_rows_cache.clear();
}

std::u16string TkxUserScript::to_user_script_text(const TkxUserScriptDatabases& dbs, const std::u16string& pinyin,
                                                  const std::u16string& text) {
  if (!m_user_script_enabled || text.empty()) return text;
  std::u16string key = pinyin + u'\x0001' + text;
  if (const auto hit = m_user_script_cache.find(key); hit != m_user_script_cache.end()) return hit->second;

  std::u16string result = script_convert(text, m_user_script_variant);
  if (result != text && dbs.base_ready && dbs.base != nullptr) {
    // Of the spellings the base dictionary knows for this pinyin, the one
    // that is the same word is shown.
    const std::u16string simplified = script_convert(text, dv_simplified);
    TkxSqliteConnection& base = *dbs.base;
    TkxSqliteStmt* stmt = kept_on(m_stmt_base_texts, base,
                                  u"SELECT text FROM dict_base WHERE pinyin = ?1 ORDER BY weight DESC, text ASC");
    if (stmt != nullptr && base.bind_text(stmt, 1, pinyin)) {
      while (base.step(stmt) == k_sqlite_row) {
        std::u16string row = base.column_text(stmt, 0);
        if (script_convert(row, dv_simplified) == simplified) {
          result = std::move(row);
          break;
        }
      }
    }
    if (stmt != nullptr) base.reset(stmt);
  }
  cache_put(m_user_script_cache, std::move(key), result);
  return result;
}

std::u16string TkxUserScript::to_user_storage_text(const TkxUserScriptDatabases& dbs, const std::u16string& table,
                                                   const std::u16string& pinyin, const std::u16string& text,
                                                   std::optional<bool>* stored_row) {
  if (stored_row != nullptr) stored_row->reset();
  if (!m_user_script_enabled || !dbs.user_ready || dbs.user == nullptr || pinyin.empty() || text.empty()) return text;
  const int table_index = user_text_table_index(table);
  if (table_index < 0) return text;
  std::u16string key = table + u'\x0001' + pinyin + u'\x0001' + text;
  if (const auto hit = m_user_storage_text_cache.find(key); hit != m_user_storage_text_cache.end()) return hit->second;

  // Every row of the pinyin, in the table's text order, read once while the
  // caches last: the shown texts of one pinyin (a page's candidates) share
  // one read.
  std::u16string rows_key(1, static_cast<char16_t>(u'0' + table_index));
  rows_key += pinyin;
  const std::vector<std::u16string>* rows = nullptr;
  std::vector<std::u16string> partial;
  if (const auto hit = m_user_rows_cache.find(rows_key); hit != m_user_rows_cache.end()) {
    rows = &hit->second;
  } else {
    // The rows are read before any is converted: the conversion may read the
    // base, and the user statement is not held open meanwhile.
    TkxSqliteConnection& user = *dbs.user;
    TkxSqliteStmt* stmt = kept_on(m_stmt_user_texts[table_index], user,
                                  u"SELECT text FROM " + table + u" WHERE pinyin = ?1 ORDER BY text ASC");
    std::vector<std::u16string> read;
    int code = k_sqlite_error;
    if (stmt != nullptr && user.bind_text(stmt, 1, pinyin)) {
      while ((code = user.step(stmt)) == k_sqlite_row) read.push_back(user.column_text(stmt, 0));
    }
    if (stmt != nullptr) user.reset(stmt);
    if (code == k_sqlite_done) {
      if (m_user_rows_cache.size() >= k_cache_limit) m_user_rows_cache.clear();
      rows = &m_user_rows_cache.emplace(std::move(rows_key), std::move(read)).first->second;
    } else {
      partial = std::move(read);
    }
  }
  // Every row of the pinyin known: the answer is one of them, or no row has it.
  const bool complete = rows != nullptr;
  const std::vector<std::u16string>& known = complete ? *rows : partial;
  if (stored_row != nullptr && complete) *stored_row = false;
  std::u16string result = text;
  // The row spelled as shown comes first, then the others in text order.
  if (std::find(known.begin(), known.end(), text) != known.end()) {
    if (stored_row != nullptr && complete) *stored_row = true;
  } else {
    for (const std::u16string& row : known) {
      if (to_user_script_text(dbs, pinyin, row) == text) {
        result = row;
        if (stored_row != nullptr && complete) *stored_row = true;
        break;
      }
    }
  }
  cache_put(m_user_storage_text_cache, std::move(key), result);
  return result;
}

}  // namespace kx
