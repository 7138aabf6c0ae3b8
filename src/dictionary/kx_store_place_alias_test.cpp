#include "dictionary/kx_store_place_alias.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_store_test.h"

namespace kx {
namespace {

TkxFixtureBase place_base() {
  return TkxFixtureBase{{
      {u"haidianqu", u"海淀区", 300},            // simplified suffix
      {u"changpingqu", u"昌平區", 300},          // traditional suffix
      {u"shunyiquzhengfu", u"顺义区政府", 300},  // the suffix is not the whole rest
      {u"tongzhougongyuan", u"通州公园", 300},   // no administrative suffix
      {u"daxingqu", u"大兴区", 300},
      {u"daxing", u"大兴", 200},  // the bare name is a base word itself
      {u"yanqingxian", u"延庆县", 300},
      {u"yanqing", u"延庆路", 100},  // same pinyin, another text
      {u"aomentebiexingzhengqu", u"澳门特别行政区", 50},
  }};
}

class PlaceAlias : public testing::TkxStoreTest {
 protected:
  void SetUp() override { open_store(place_base()); }

  bool alias(const std::u16string& pinyin, const std::u16string& text, const std::u16string& latest = u"",
             std::int32_t weight = 1, std::int32_t commits = 0) {
    return dict.is_low_evidence_admin_place_alias_user_entry(pinyin, text, latest, weight, commits);
  }
};

TEST_F(PlaceAlias, BareNamesOfSuffixedBaseWords) {
  struct Case {
    const char16_t* pinyin;
    const char16_t* text;
    bool simplified;
    bool traditional;
  };
  const Case cases[] = {
      {u"haidian", u"海淀", true, false},  // 区 counts in the simplified script only
      {u" HaiDian ", u" 海淀 ", true, false},  {u"changping", u"昌平", true, true},  // 區 counts in both
      {u"shunyi", u"顺义", false, false},      {u"tongzhou", u"通州", false, false}, {u"daxing", u"大兴", false, false},
      {u"yanqing", u"延庆", true, false},  // another base text under the bare pinyin does not matter
      {u"aomen", u"澳门", true, false},        {u"haid", u"海淀", false, false},  // a loose initial
      {u"haidianqu", u"海淀区", false, false}, {u"haidian", u"海", false, false},    {u"", u"海淀", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(alias(c.pinyin, c.text), c.simplified) << u8(c.pinyin) << " " << u8(c.text);
  dict.set_user_dictionary_variant(dv_traditional);
  for (const Case& c : cases) EXPECT_EQ(alias(c.pinyin, c.text), c.traditional) << u8(c.pinyin) << " " << u8(c.text);
}

TEST_F(PlaceAlias, EvidenceLimitsAndLatestChoice) {
  EXPECT_TRUE(alias(u"haidian", u"海淀", u"", 1, 1));
  EXPECT_TRUE(alias(u"haidian", u"海淀", u"", 0, 0));
  EXPECT_FALSE(alias(u"haidian", u"海淀", u"", 2, 0));
  EXPECT_FALSE(alias(u"haidian", u"海淀", u"", 1, 2));
  EXPECT_FALSE(alias(u"haidian", u"海淀", u" 海淀 "));
  EXPECT_TRUE(alias(u"haidian", u"海淀", u"海淀区"));
}

TEST_F(PlaceAlias, UnknownCountsAreReadFromTheUserDatabase) {
  // No rows: both read as 0.
  EXPECT_TRUE(alias(u"haidian", u"海淀", u"", -1, -1));
  ASSERT_TRUE(fx.exec(fx.user_path(),
                      u"INSERT INTO dict_user(pinyin, text, weight, last_used) VALUES ('haidian', '海淀', 3, 1);"
                      u"INSERT INTO dict_user_stats(pinyin, text, commit_count, last_used) "
                      u"VALUES ('changping', '昌平', 2, 1);"));
  EXPECT_FALSE(alias(u"haidian", u"海淀", u"", -1, 0));
  EXPECT_TRUE(alias(u"haidian", u"海淀", u"", 0, -1));
  EXPECT_FALSE(alias(u"changping", u"昌平", u"", 0, -1));
  EXPECT_TRUE(alias(u"changping", u"昌平", u"", -1, 0));
}

// The suffixed word 南山区 under nanshanqu (weight 10) and 64 heavier words
// that also start with nanshan (weights 100 to 163).
void write_nanshan_base(TkxFixtureDictionary& fx) {
  TkxFixtureBase base{{{u"nanshanqu", u"南山区", 10}}};
  for (int i = 0; i < 64; ++i)
    base.words.push_back(
        {u"nanshan" + std::u16string(1, char16_t(u'a' + i % 26)) + std::u16string(1, char16_t(u'a' + i / 26)),
         u"南山路" + std::u16string(1, char16_t(0x4E00 + i)), 100 + i});
  fx.write_base(base);
}

TEST(PlaceAliasLongerWords, OnlyTheHeaviestSixtyFourAreExamined) {
  TkxFixtureDictionary fx;
  write_nanshan_base(fx);
  TkxSqliteDictionary dict(fx.base_path(), fx.user_path(), false);
  EXPECT_FALSE(dict.is_low_evidence_admin_place_alias_user_entry(u"nanshan", u"南山", u"", 0, 0));
  // One lighter competitor fewer and the suffixed word is among them.
  ASSERT_TRUE(fx.exec_under(dict, u"DELETE FROM dict_base WHERE weight = 100;"));
  TkxSqliteDictionary fresh(fx.base_path(), fx.user_path(), false);
  EXPECT_TRUE(fresh.is_low_evidence_admin_place_alias_user_entry(u"nanshan", u"南山", u"", 0, 0));
}

// The base is read-only while the store holds it: the heaviest words of a
// pinyin are read once and outlive changes of user data; a close lets go of
// them (the next open may see another file).
TEST(PlaceAliasLongerWords, AreKeptAcrossUserDataChangesUntilTheStoreCloses) {
  TkxFixtureDictionary fx;
  write_nanshan_base(fx);
  TkxSqliteDictionary dict(fx.base_path(), fx.user_path(), false);
  EXPECT_FALSE(dict.is_low_evidence_admin_place_alias_user_entry(u"nanshan", u"南山", u"", 0, 0));
  ASSERT_TRUE(fx.exec_under(dict, u"DELETE FROM dict_base WHERE weight = 100;"));
  clear_user_derived_caches(dict.store());
  EXPECT_FALSE(dict.is_low_evidence_admin_place_alias_user_entry(u"nanshan", u"南山", u"", 0, 0));
  dict.close();
  ASSERT_TRUE(dict.open());
  EXPECT_TRUE(dict.is_low_evidence_admin_place_alias_user_entry(u"nanshan", u"南山", u"", 0, 0));
}

TEST(PlaceAliasSuffix, WholeRestInTheScriptsForms) {
  TkxFixtureDictionary fx;
  fx.write_base({{{u"a", u"啊", 1}}});
  TkxSqliteDictionary dict(fx.base_path(), fx.user_path(), false);
  TkxSqliteStore& s = dict.store();
  for (const char16_t* rest : {u"区", u"區", u"市", u"自治县", u"自治縣", u"特别行政区", u"特別行政區", u"街道"})
    EXPECT_TRUE(is_admin_place_suffix(s, rest)) << u8(rest);
  for (const char16_t* rest : {u"", u"区政府", u"公园", u"县城", u"区区"})
    EXPECT_FALSE(is_admin_place_suffix(s, rest)) << u8(rest);
  dict.set_user_dictionary_variant(dv_traditional);
  EXPECT_FALSE(is_admin_place_suffix(s, u"区"));
  EXPECT_FALSE(is_admin_place_suffix(s, u"自治县"));
  EXPECT_TRUE(is_admin_place_suffix(s, u"區"));
  EXPECT_TRUE(is_admin_place_suffix(s, u"市"));
}

TEST(PlaceAliasClosed, NeedsTheBaseDatabase) {
  TkxFixtureDictionary fx;
  TkxSqliteDictionary dict(u"", fx.user_path(), false);
  EXPECT_FALSE(dict.is_low_evidence_admin_place_alias_user_entry(u"haidian", u"海淀", u"", 0, 0));
}

}  // namespace
}  // namespace kx
