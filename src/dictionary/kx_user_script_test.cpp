#include "dictionary/kx_user_script.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "common/kx_text.h"
#include "dictionary/kx_chinese_script.h"
#include "dictionary/kx_sqlite.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

class UserScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = std::make_unique<TkxSqliteConnection>(dir_.file16("base.db"));
    user_ = std::make_unique<TkxSqliteConnection>(dir_.file16("user.db"));
    ASSERT_TRUE(base_->exec(u"CREATE TABLE dict_base(pinyin TEXT, text TEXT, weight INTEGER)"));
    for (const char16_t* table : {u"dict_user", u"dict_user_literal", u"dict_user_stats"})
      ASSERT_TRUE(user_->exec(std::u16string(u"CREATE TABLE ") + table + u"(pinyin TEXT, text TEXT)"));
    // The traditional base spells 头发 as 頭髮; a heavier entry of the same
    // pinyin is another word.
    add_base(u"toufa", u"投發", 950);
    add_base(u"toufa", u"頭髮", 900);
    add_base(u"zhongguo", u"中国", 800);
    add_user(u"dict_user", u"toufa", u"头发");
    add_user(u"dict_user", u"zhongguo", u"中國");
    dbs_ = {base_.get(), true, user_.get(), true};
  }

  void TearDown() override {
    statements_.finalize_on(base_.get());
    statements_.finalize_on(user_.get());
    base_.reset();
    user_.reset();
  }

  void add_base(const std::u16string& pinyin, const std::u16string& text, int weight) {
    ASSERT_TRUE(base_->exec(u"INSERT INTO dict_base VALUES ('" + pinyin + u"', '" + text + u"', " +
                            int_to_text(weight) + u")"));
  }
  void add_user(const std::u16string& table, const std::u16string& pinyin, const std::u16string& text) {
    ASSERT_TRUE(user_->exec(u"INSERT INTO " + table + u" VALUES ('" + pinyin + u"', '" + text + u"')"));
  }

  TkxTempFolder dir_{"kx_user_script_test"};
  std::unique_ptr<TkxSqliteConnection> base_, user_;
  TkxUserScriptDatabases dbs_;
  TkxKeptStatements statements_;
  TkxUserScript script_{statements_};
};

TEST_F(UserScriptTest, TextsPassUnchangedUntilAVariantIsSet) {
  EXPECT_FALSE(script_.enabled());
  EXPECT_EQ(script_.to_user_script_text(dbs_, u"toufa", u"头发"), u"头发");
  EXPECT_EQ(script_.to_user_script_text(dbs_, u"toufa", u"頭髮"), u"頭髮");
  EXPECT_EQ(script_.to_user_storage_text(dbs_, u"dict_user", u"toufa", u"頭髮"), u"頭髮");
  EXPECT_EQ(script_.script_cache_size(), 0u);
  EXPECT_EQ(script_.storage_cache_size(), 0u);
}

TEST_F(UserScriptTest, TraditionalShowsTheBaseSpellingAndStoresTheUserOne) {
  ASSERT_TRUE(script_.set_user_dictionary_variant(dv_traditional));
  // Character by character 头发 would be 頭發; the base knows the word as 頭髮.
  EXPECT_EQ(script_convert(u"头发", dv_traditional), u"頭發");
  EXPECT_EQ(script_.to_user_script_text(dbs_, u"toufa", u"头发"), u"頭髮");
  EXPECT_EQ(script_.to_user_storage_text(dbs_, u"dict_user", u"toufa", u"頭髮"), u"头发");

  struct Case {
    std::u16string table, pinyin, shown, stored;
  };
  const Case cases[] = {
      {u"dict_user", u"zhongguo", u"中國", u"中國"},       // stored as shown
      {u"dict_user", u"xinci", u"新詞", u"新詞"},          // a new word keeps its script
      {u"dict_user", u"toufa", u"頭發", u"頭發"},          // shows as another spelling
      {u"dict_user_literal", u"toufa", u"頭髮", u"頭髮"},  // other table, no row
      {u"dict_user", u"", u"頭髮", u"頭髮"},               // no pinyin
      {u"dict_user", u"toufa", u"", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(script_.to_user_storage_text(dbs_, c.table, c.pinyin, c.shown), c.stored) << u8(c.shown);
}

TEST_F(UserScriptTest, AnExactStoredSpellingComesFirst) {
  add_user(u"dict_user_stats", u"toufa", u"头发");
  add_user(u"dict_user_stats", u"toufa", u"頭髮");
  script_.set_user_dictionary_variant(dv_traditional);
  EXPECT_EQ(script_.to_user_storage_text(dbs_, u"dict_user_stats", u"toufa", u"頭髮"), u"頭髮");
}

TEST_F(UserScriptTest, AReadOfThePinyinsRowsSaysWhetherTheAnswerIsStored) {
  {
    // Off: nothing is read, so nothing is said.
    std::optional<bool> row = true;
    EXPECT_EQ(script_.to_user_storage_text(dbs_, u"dict_user", u"toufa", u"头发", &row), u"头发");
    EXPECT_FALSE(row.has_value());
  }
  script_.set_user_dictionary_variant(dv_traditional);
  struct Case {
    std::u16string pinyin, shown, stored;
    bool row;
  };
  const Case cases[] = {
      {u"toufa", u"頭髮", u"头发", true},     // stored in another script
      {u"zhongguo", u"中國", u"中國", true},  // stored as shown
      {u"toufa", u"頭發", u"頭發", false},    // the pinyin has rows, none of them this word
      {u"xinci", u"新詞", u"新詞", false},    // the pinyin has no row
  };
  for (const Case& c : cases) {
    std::optional<bool> row;
    EXPECT_EQ(script_.to_user_storage_text(dbs_, u"dict_user", c.pinyin, c.shown, &row), c.stored) << u8(c.shown);
    ASSERT_TRUE(row.has_value()) << u8(c.shown);
    EXPECT_EQ(*row, c.row) << u8(c.shown);
    // From the cache the table is not read, so nothing is said of it.
    row = true;
    EXPECT_EQ(script_.to_user_storage_text(dbs_, u"dict_user", c.pinyin, c.shown, &row), c.stored);
    EXPECT_FALSE(row.has_value()) << u8(c.shown);
  }
}

// The rows of a pinyin are read once for all its shown texts: a later text
// of the same pinyin is answered, and said stored or not, from them, until
// the caches are emptied.
TEST_F(UserScriptTest, ThePinyinsRowsServeItsOtherTextsUntilTheCachesAreEmptied) {
  add_user(u"dict_user", u"toufa", u"頭發");
  script_.set_user_dictionary_variant(dv_traditional);
  std::optional<bool> row;
  EXPECT_EQ(script_.to_user_storage_text(dbs_, u"dict_user", u"toufa", u"頭髮", &row), u"头发");
  EXPECT_EQ(row, std::optional<bool>(true));
  // A row added behind the script's back is not seen until the caches go.
  add_user(u"dict_user", u"toufa", u"偷发");
  EXPECT_EQ(script_.to_user_storage_text(dbs_, u"dict_user", u"toufa", u"頭發", &row), u"頭發");
  EXPECT_EQ(row, std::optional<bool>(true));  // the exact spelling, though 头发 shows as it too
  EXPECT_EQ(script_.to_user_storage_text(dbs_, u"dict_user", u"toufa", u"偷发", &row), u"偷发");
  EXPECT_EQ(row, std::optional<bool>(false));
  script_.clear_caches();
  EXPECT_EQ(script_.to_user_storage_text(dbs_, u"dict_user", u"toufa", u"偷发", &row), u"偷发");
  EXPECT_EQ(row, std::optional<bool>(true));
}

TEST_F(UserScriptTest, SimplifiedVariantShowsTraditionalWordsSimplified) {
  add_base(u"taifeng", u"台风", 700);
  add_user(u"dict_user", u"taifeng", u"颱風");
  script_.set_user_dictionary_variant(dv_simplified);
  EXPECT_EQ(script_.to_user_script_text(dbs_, u"taifeng", u"颱風"), u"台风");
  EXPECT_EQ(script_.to_user_storage_text(dbs_, u"dict_user", u"taifeng", u"台风"), u"颱風");
  // Already simplified: nothing to convert, the base is not asked.
  EXPECT_EQ(script_.to_user_script_text(dbs_, u"zhongguo", u"中国"), u"中国");
}

TEST_F(UserScriptTest, DatabasesNotReadyFallBackToPlainConversion) {
  script_.set_user_dictionary_variant(dv_traditional);
  TkxUserScriptDatabases none;  // neither ready
  EXPECT_EQ(script_.to_user_script_text(none, u"toufa", u"头发"), u"頭發");
  EXPECT_EQ(script_.to_user_storage_text(none, u"dict_user", u"toufa", u"頭髮"), u"頭髮");
  EXPECT_EQ(script_.storage_cache_size(), 0u);  // not ready: nothing cached
  TkxUserScriptDatabases base_not_ready = dbs_;
  base_not_ready.base_ready = false;
  EXPECT_EQ(script_.to_user_script_text(base_not_ready, u"toufa2", u"头发"), u"頭發");
}

TEST_F(UserScriptTest, TableNamesOtherThanTheUserTablesAreRefused) {
  script_.set_user_dictionary_variant(dv_traditional);
  EXPECT_EQ(script_.to_user_storage_text(dbs_, u"dict_user WHERE 1; DROP TABLE dict_user; --", u"toufa", u"頭髮"),
            u"頭髮");
  EXPECT_EQ(script_.to_user_storage_text(dbs_, u"dict_base", u"toufa", u"頭髮"), u"頭髮");
  EXPECT_EQ(script_.to_user_storage_text(dbs_, u"dict_user", u"toufa", u"頭髮"), u"头发");
}

TEST_F(UserScriptTest, StatementsStayPreparedResetAndFollowTheConnection) {
  script_.set_user_dictionary_variant(dv_traditional);
  EXPECT_EQ(script_.to_user_storage_text(dbs_, u"dict_user", u"toufa", u"頭髮"), u"头发");
  EXPECT_EQ(statements_.held_on(user_.get()), 1u);
  EXPECT_EQ(statements_.held_on(base_.get()), 1u);
  EXPECT_EQ(script_.to_user_storage_text(dbs_, u"dict_user_stats", u"toufa", u"頭髮"), u"頭髮");
  EXPECT_EQ(statements_.held_on(user_.get()), 2u) << "one statement per table";
  // Nothing is left running: the tables just read can be dropped at once.
  ASSERT_TRUE(user_->exec(u"DROP TABLE dict_user_stats")) << u8(user_->errmsg());
  ASSERT_TRUE(base_->exec(u"DROP TABLE dict_base")) << u8(base_->errmsg());

  // Another user database: its own rows are read, through a statement on it.
  auto other = std::make_unique<TkxSqliteConnection>(dir_.file16("other.db"));
  ASSERT_TRUE(
      other->exec(u"CREATE TABLE dict_user(pinyin TEXT, text TEXT); "
                  u"INSERT INTO dict_user VALUES ('toufa', '頭髮')"));
  script_.clear_caches();
  const TkxUserScriptDatabases moved{base_.get(), true, other.get(), true};
  EXPECT_EQ(script_.to_user_storage_text(moved, u"dict_user", u"toufa", u"頭髮"), u"頭髮");
  EXPECT_EQ(statements_.held_on(other.get()), 1u);
  EXPECT_EQ(statements_.held_on(user_.get()), 1u) << "only the dict_user_stats statement stays on the first";
  statements_.finalize_on(other.get());
}

TEST_F(UserScriptTest, CachesLiveUntilTheVariantChanges) {
  ASSERT_TRUE(script_.set_user_dictionary_variant(dv_traditional));
  EXPECT_EQ(script_.to_user_script_text(dbs_, u"toufa", u"头发"), u"頭髮");
  EXPECT_EQ(script_.to_user_storage_text(dbs_, u"dict_user", u"toufa", u"頭髮"), u"头发");
  EXPECT_EQ(script_.script_cache_size(), 1u);
  EXPECT_EQ(script_.storage_cache_size(), 1u);

  // Answers come from the caches while they last.
  ASSERT_TRUE(base_->exec(u"DELETE FROM dict_base"));
  EXPECT_FALSE(script_.set_user_dictionary_variant(dv_traditional));
  EXPECT_EQ(script_.script_cache_size(), 1u);
  EXPECT_EQ(script_.to_user_script_text(dbs_, u"toufa", u"头发"), u"頭髮");

  EXPECT_TRUE(script_.set_user_dictionary_variant(dv_simplified));
  EXPECT_EQ(script_.script_cache_size(), 0u);
  EXPECT_EQ(script_.storage_cache_size(), 0u);
  EXPECT_TRUE(script_.set_user_dictionary_variant(dv_traditional));
  EXPECT_EQ(script_.to_user_script_text(dbs_, u"toufa", u"头发"), u"頭發");

  script_.clear_caches();
  EXPECT_EQ(script_.script_cache_size(), 0u);
}

TEST_F(UserScriptTest, ACacheIsEmptiedWhenItIsFull) {
  script_.set_user_dictionary_variant(dv_traditional);
  TkxUserScriptDatabases no_base = dbs_;
  no_base.base_ready = false;
  for (std::size_t i = 0; i < TkxUserScript::k_cache_limit; ++i)
    script_.to_user_script_text(no_base, int_to_text(static_cast<std::int64_t>(i)), u"发");
  EXPECT_EQ(script_.script_cache_size(), TkxUserScript::k_cache_limit);
  script_.to_user_script_text(no_base, u"one more", u"发");
  EXPECT_EQ(script_.script_cache_size(), 1u);
}

}  // namespace
}  // namespace kx
