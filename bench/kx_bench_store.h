#pragma once
// A dictionary store over a generated base in a fresh temporary folder, for
// the store benchmarks. The folder goes with the object.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_schema.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite.h"
#include "input/kx_pinyin_parser.h"
#include "platform/kx_guid.h"

namespace kx {

class TkxBenchStore {
 public:
  // write_base fills the base database at the path it is given.
  TkxBenchStore(const std::string& prefix, const std::function<void(const std::u16string&)>& write_base) {
    m_folder = std::filesystem::temp_directory_path() / (prefix + "_" + new_guid_string());
    std::filesystem::create_directories(m_folder);
    const std::u16string base = u16((m_folder / "dict_sc.db").string());
    write_base(base);
    m_store = std::make_unique<TkxSqliteDictionary>(base, u16((m_folder / "user_dict.db").string()), false);
    m_store->set_create_missing_base(false);
    m_store->open();
  }
  ~TkxBenchStore() {
    m_store.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  TkxBenchStore(const TkxBenchStore&) = delete;
  TkxBenchStore& operator=(const TkxBenchStore&) = delete;

  TkxSqliteDictionary& store() { return *m_store; }

 private:
  std::filesystem::path m_folder;
  std::unique_ptr<TkxSqliteDictionary> m_store;
};

// Fills a base database with every syllable of the inventory with four
// single characters, and the two-syllable words over every stride-th
// syllable, one character per syllable; pinyin with an apostrophe also gets
// its letters-only alias, and with_jianpin gives every word of two or more
// syllables its abbreviation key. Answers the syllables the words were built
// over (empty when the database could not be made).
inline std::vector<std::u16string> write_syllable_base(const std::u16string& path, std::size_t stride,
                                                       bool with_jianpin) {
  TkxSqliteConnection db(path);
  if (!db.open() || !ensure_schema(&db)) return {};
  db.exec(u"BEGIN;");
  const std::vector<std::u16string> syllables = syllables_with_prefix(u"");
  TkxSqliteStatement word(db, u"INSERT INTO dict_base(pinyin, text, weight) VALUES (?1, ?2, ?3)");
  TkxSqliteStatement jianpin(
      db, u"INSERT INTO dict_jianpin(word_id, jianpin, weight) VALUES (last_insert_rowid(), ?1, ?2)");
  TkxSqliteStatement alias(
      db, u"INSERT INTO dict_base_pinyin_alias(compact_pinyin, word_id) VALUES (?1, last_insert_rowid())");
  auto add = [&](const std::u16string& pinyin, const std::u16string& text, int weight) {
    db.reset(word.get());
    db.bind_text(word.get(), 1, pinyin);
    db.bind_text(word.get(), 2, text);
    db.bind_int(word.get(), 3, weight);
    db.step(word.get());
    if (pinyin.find(u'\'') != std::u16string::npos) {
      db.reset(alias.get());
      db.bind_text(alias.get(), 1, pinyin_letter_key(pinyin));
      db.step(alias.get());
    }
    if (!with_jianpin) return;
    const std::u16string key = full_pinyin_jianpin(pinyin);
    if (key.size() < 2) return;
    db.reset(jianpin.get());
    db.bind_text(jianpin.get(), 1, key);
    db.bind_int(jianpin.get(), 2, weight);
    db.step(jianpin.get());
  };
  auto character = [](std::size_t syllable, std::size_t k) { return static_cast<char16_t>(0x4E00 + syllable * 4 + k); };
  for (std::size_t i = 0; i < syllables.size(); ++i)
    for (std::size_t k = 0; k < 4; ++k) add(syllables[i], std::u16string(1, character(i, k)), 900 - 100 * int(k));
  std::vector<std::u16string> picked;
  for (std::size_t i = 0; i < syllables.size(); i += stride) {
    picked.push_back(syllables[i]);
    for (std::size_t j = 0; j < syllables.size(); j += stride) {
      std::u16string pinyin = syllables[i];
      const char16_t lead = syllables[j].front();
      if (lead == u'a' || lead == u'o' || lead == u'e') pinyin += u'\'';
      pinyin += syllables[j];
      add(pinyin, std::u16string{character(i, 0), character(j, 1)}, static_cast<int>(100 + (i * 7 + j * 13) % 800));
    }
  }
  db.exec(u"COMMIT;");
  return picked;
}

}  // namespace kx
