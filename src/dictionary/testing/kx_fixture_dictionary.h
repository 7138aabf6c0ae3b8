#pragma once
// Small fixture databases for tests: a base dictionary with the real schema
// written from a readable table of rows, and a user dictionary path beside it
// in a temporary folder that lives as long as the fixture.
//
//   TkxFixtureDictionary fx;
//   fx.write_base({{{u"zhongguo", u"中国", 900, {u"zg", u"zhg"}},
//                   {u"xi'an", u"西安", 700}}});
//   // or with rows of other tables: fx.write_base({words, {table, ...}});
//   TkxSqliteDictionary store(fx.base_path(), fx.user_path(), true);
//
// Every word whose pinyin holds an apostrophe also gets its letters-only key
// in dict_base_pinyin_alias (xi'an -> xian), as the real base dictionaries
// have. Rows of any other table go in as TkxFixtureTable; a table the schema
// lacks (the optional frequency tables, say) is created with the columns
// given.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kx {

class TkxSqliteDictionary;

// One column value: text, an integer or NULL.
struct TkxFixtureValue {
  std::variant<std::monostate, std::u16string, std::int64_t> value;

  TkxFixtureValue() = default;
  TkxFixtureValue(std::nullptr_t) {}
  TkxFixtureValue(const char16_t* text) : value(std::u16string(text)) {}
  TkxFixtureValue(std::u16string text) : value(std::move(text)) {}
  TkxFixtureValue(int number) : value(std::int64_t(number)) {}
  TkxFixtureValue(std::int64_t number) : value(number) {}
};

using TkxFixtureRow = std::vector<TkxFixtureValue>;

// Rows of one table, column by column in the order of `columns`.
struct TkxFixtureTable {
  std::u16string name;
  std::vector<std::u16string> columns;
  std::vector<TkxFixtureRow> rows;
};

// One dict_base row; `jianpin` keys go into dict_jianpin with the word's
// weight.
struct TkxFixtureWord {
  TkxFixtureWord(std::u16string pinyin_, std::u16string text_, std::int32_t weight_ = 0,
                 std::vector<std::u16string> jianpin_ = {}, std::u16string comment_ = {},
                 std::int32_t contains_popularity_eligible_ = 1)
      : pinyin(std::move(pinyin_)),
        text(std::move(text_)),
        weight(weight_),
        jianpin(std::move(jianpin_)),
        comment(std::move(comment_)),
        contains_popularity_eligible(contains_popularity_eligible_) {}

  std::u16string pinyin;
  std::u16string text;
  std::int32_t weight = 0;
  std::vector<std::u16string> jianpin;
  std::u16string comment;
  std::int32_t contains_popularity_eligible = 1;
};

// A further alias of the dict_base row with this pinyin and text.
struct TkxFixtureAlias {
  std::u16string compact_pinyin;
  std::u16string pinyin;
  std::u16string text;
};

struct TkxFixtureBase {
  TkxFixtureBase(std::vector<TkxFixtureWord> words_ = {}, std::vector<TkxFixtureTable> tables_ = {},
                 std::vector<TkxFixtureAlias> aliases_ = {})
      : words(std::move(words_)), tables(std::move(tables_)), aliases(std::move(aliases_)) {}

  std::vector<TkxFixtureWord> words;
  std::vector<TkxFixtureTable> tables;
  std::vector<TkxFixtureAlias> aliases;
  // Off: no letters-only aliases are added for apostrophe rows.
  bool derive_aliases = true;
};

class TkxFixtureDictionary {
 public:
  // Creates a new, empty temporary folder.
  TkxFixtureDictionary();
  // Removes the folder and everything in it.
  ~TkxFixtureDictionary();
  TkxFixtureDictionary(const TkxFixtureDictionary&) = delete;
  TkxFixtureDictionary& operator=(const TkxFixtureDictionary&) = delete;

  // Writes (replacing) the base database `file_name` in the folder and
  // answers its path; base_path() answers it from then on. Fails the running
  // test (GoogleTest ADD_FAILURE) when a row cannot be written.
  std::u16string write_base(const TkxFixtureBase& base, const std::u16string& file_name = u"dict_sc.db");
  // Writes a new base database beside base_path() and moves it into place
  // under that name, as a dictionary update does: a store that has the old
  // file open goes on reading it. Fails the running test when the file
  // cannot be written or moved.
  void replace_base(const TkxFixtureBase& base);
  // Creates the user database with the schema and the given rows. Most tests
  // leave this to the store, which creates the file at its first full open.
  std::u16string write_user(const std::vector<TkxFixtureTable>& tables);
  // Runs SQL on a database of the folder (or any path), e.g. to plant rows
  // in a user database a store has open (an open store's base takes
  // exec_under). True when every statement ran.
  bool exec(const std::u16string& db_path, const std::u16string& sql);
  // Runs SQL on the base database of a store that has it open, to change
  // rows behind the store's back: an open store holds the base's read lock,
  // so its connection lets go of the lock for the write and holds it again
  // from its next read, which sees the change. A store whose base is not open
  // leaves the file to exec. True when every statement ran.
  bool exec_under(TkxSqliteDictionary& store, const std::u16string& sql);
  // The first column of the first row of a query, as an integer (-1 when no
  // row) or as text (empty when no row).
  std::int64_t query_int(const std::u16string& db_path, const std::u16string& sql);
  std::u16string query_text(const std::u16string& db_path, const std::u16string& sql);

  // dict_sc.db in the folder until write_base names another file.
  const std::u16string& base_path() const { return m_base_path; }
  // user_dict.db in the folder; not created by the fixture.
  const std::u16string& user_path() const { return m_user_path; }
  // A file of the folder.
  std::u16string path(const std::u16string& file_name) const;
  const std::u16string& folder() const { return m_folder; }

 private:
  std::u16string m_folder;
  std::u16string m_base_path;
  std::u16string m_user_path;
};

// Writes the rows into an open database file (schema applied first). True
// when every row went in.
bool write_fixture_tables(const std::u16string& db_path, const std::vector<TkxFixtureTable>& tables);

}  // namespace kx
