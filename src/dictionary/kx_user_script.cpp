#include "dictionary/kx_user_script.h"

#include "dictionary/kx_chinese_script.h"
#include "dictionary/kx_sqlite.h"

namespace kx {

namespace {

void cache_put(std::unordered_map<std::u16string, std::u16string>& cache, std::u16string key,
               const std::u16string& value) {
  if (cache.size() >= TkxUserScript::k_cache_limit) cache.clear();
  cache[std::move(key)] = value;
}

// The table name becomes part of the SQL text, so only the store's own user
// tables are accepted.
bool is_user_text_table(const std::u16string& table) {
  return table == u"dict_user" || table == u"dict_user_literal" || table == u"dict_user_stats";
}

}  // namespace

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
    TkxSqliteStatement stmt(*dbs.base, u"SELECT text FROM dict_base WHERE pinyin = ?1 ORDER BY weight DESC, text ASC");
    if (stmt.ok() && dbs.base->bind_text(stmt.get(), 1, pinyin)) {
      while (dbs.base->step(stmt.get()) == k_sqlite_row) {
        std::u16string row = dbs.base->column_text(stmt.get(), 0);
        if (script_convert(row, dv_simplified) == simplified) {
          result = std::move(row);
          break;
        }
      }
    }
  }
  cache_put(m_user_script_cache, std::move(key), result);
  return result;
}

std::u16string TkxUserScript::to_user_storage_text(const TkxUserScriptDatabases& dbs, const std::u16string& table,
                                                   const std::u16string& pinyin, const std::u16string& text) {
  if (!m_user_script_enabled || !dbs.user_ready || dbs.user == nullptr || pinyin.empty() || text.empty())
    return text;
  if (!is_user_text_table(table)) return text;
  std::u16string key = table + u'\x0001' + pinyin + u'\x0001' + text;
  if (const auto hit = m_user_storage_text_cache.find(key); hit != m_user_storage_text_cache.end())
    return hit->second;

  std::u16string result = text;
  {
    TkxSqliteStatement stmt(*dbs.user,
                            u"SELECT text FROM " + table + u" WHERE pinyin = ?1 ORDER BY (text = ?2) DESC, text ASC");
    if (stmt.ok() && dbs.user->bind_text(stmt.get(), 1, pinyin) && dbs.user->bind_text(stmt.get(), 2, text)) {
      while (dbs.user->step(stmt.get()) == k_sqlite_row) {
        std::u16string row = dbs.user->column_text(stmt.get(), 0);
        if (row == text || to_user_script_text(dbs, pinyin, row) == text) {
          result = std::move(row);
          break;
        }
      }
    }
  }
  cache_put(m_user_storage_text_cache, std::move(key), result);
  return result;
}

}  // namespace kx
