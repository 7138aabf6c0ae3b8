#pragma once
// Script of learned user texts. User texts are stored in the script in which
// they were committed; once the store is switched to a dictionary variant,
// every user text read for display or comparison is shown in that variant's
// script (to_user_script_text), and every text handed back for a user table
// is turned into the spelling under which that table already stores it
// (to_user_storage_text), so one word never gets two rows.
//
// The store owns one TkxUserScript and its database connections; it passes
// the connections and their readiness on each call and empties the caches
// (clear_caches) whenever user data change. The lookups' statements stay
// prepared in the owner's kept-statement list, which finalises them before a
// connection closes.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/kx_types.h"
#include "dictionary/kx_store_statements.h"

namespace kx {

class TkxSqliteConnection;

struct TkxUserScriptDatabases {
  TkxSqliteConnection* base = nullptr;
  bool base_ready = false;
  TkxSqliteConnection* user = nullptr;
  bool user_ready = false;
};

class TkxUserScript {
 public:
  static constexpr std::size_t k_cache_limit = 4096;

  explicit TkxUserScript(TkxKeptStatements& statements);

  // Turns script handling on with the variant. Answers true when something
  // changed; the caches are then empty and the store should also empty the
  // caches it derives from user data. The same variant again changes nothing.
  bool set_user_dictionary_variant(TkxDictionaryVariant variant);
  bool enabled() const { return m_user_script_enabled; }
  TkxDictionaryVariant variant() const { return m_user_script_variant; }

  // The text as it is shown: converted to the variant's script, preferring
  // the base dictionary's spelling of the same pinyin. Unchanged while script
  // handling is off.
  std::u16string to_user_script_text(const TkxUserScriptDatabases& dbs, const std::u16string& pinyin,
                                     const std::u16string& text);
  // The spelling under which `table` (dict_user, dict_user_literal or
  // dict_user_stats) stores the shown text for the pinyin; the text itself
  // when no stored row shows as it, so a new word is stored as it was shown.
  // With `stored_row`, when the answer was not taken from the cache of
  // answers and every row of the pinyin is known (read by this call, or by an
  // earlier one since the caches were emptied), it is set to whether the
  // table has a row of the pinyin with the answered text; else it is left
  // empty.
  std::u16string to_user_storage_text(const TkxUserScriptDatabases& dbs, const std::u16string& table,
                                      const std::u16string& pinyin, const std::u16string& text,
                                      std::optional<bool>* stored_row = nullptr);

  void clear_caches();
  std::size_t script_cache_size() const { return m_user_script_cache.size(); }
  std::size_t storage_cache_size() const { return m_user_storage_text_cache.size(); }

 private:
  bool m_user_script_enabled = false;
  TkxDictionaryVariant m_user_script_variant = dv_simplified;
  // key: pinyin U+0001 stored text
  std::unordered_map<std::u16string, std::u16string> m_user_script_cache;
  // key: table U+0001 pinyin U+0001 shown text
  std::unordered_map<std::u16string, std::u16string> m_user_storage_text_cache;
  // key: the table's index as a digit, then the pinyin; every text the table
  // holds for the pinyin, in text order
  std::unordered_map<std::u16string, std::vector<std::u16string>> m_user_rows_cache;
  TkxKeptStatement m_stmt_base_texts;
  // One per user text table: dict_user, dict_user_literal, dict_user_stats.
  TkxKeptStatement m_stmt_user_texts[3];
};

}  // namespace kx
