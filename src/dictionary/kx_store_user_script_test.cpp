/*
 * Runs both conversions against a store opened on fixture databases in which the base spells
 * zhongguo as 中國 and the user table as 中国. The tests first check plain pass-through, then set a
 * variant and watch both the converted texts and the sizes of the caches that hold them. The cache
 * checks depend on order: a conversion has to fill a cache before a write or a variant change can
 * be seen to empty it.
 */
#include "dictionary/kx_store_user_script.h"

#include <gtest/gtest.h>

#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {
namespace {

class StoreUserScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_fx.write_base({{{u"zhongguo", u"中國", 900}}}, u"dict_tc.db");
    m_fx.write_user({{u"dict_user", {u"pinyin", u"text", u"weight"}, {{u"zhongguo", u"中国", 5}}}});
    ASSERT_TRUE(m_store.open());
  }

  // Declaration order matters: m_store is constructed from paths m_fx supplies, and s refers into
  // m_store.
  TkxFixtureDictionary m_fx;
  TkxSqliteDictionary m_store{m_fx.path(u"dict_tc.db"), m_fx.user_path(), false};
  TkxSqliteStore& s = m_store.store();
};

TEST_F(StoreUserScriptTest, TextsPassUnchangedUntilAVariantIsSet) {
  EXPECT_EQ(to_user_script_text(s, u"zhongguo", u"中国"), u"中国");
  EXPECT_EQ(to_user_storage_text(s, u"dict_user", u"zhongguo", u"中國"), u"中國");
  // Empty caches show that pass-through records nothing.
  EXPECT_EQ(s.m_user_script.script_cache_size(), 0u);
  EXPECT_EQ(s.m_user_script.storage_cache_size(), 0u);
}

TEST_F(StoreUserScriptTest, TraditionalVariantShowsTheBaseSpellingAndStoresUnderTheKeptOne) {
  m_store.set_user_dictionary_variant(dv_traditional);
  EXPECT_EQ(to_user_script_text(s, u"zhongguo", u"中国"), u"中國");
  EXPECT_EQ(to_user_storage_text(s, u"dict_user", u"zhongguo", u"中國"), u"中国");
  // A word not stored yet keeps the spelling it was shown in.
  EXPECT_EQ(to_user_storage_text(s, u"dict_user", u"meiguo", u"美國"), u"美國");
  EXPECT_GT(s.m_user_script.script_cache_size(), 0u);

  // A write to user data empties the script caches with the others.
  note_user_data_written(s);
  EXPECT_EQ(s.m_user_script.script_cache_size(), 0u);
  EXPECT_EQ(s.m_user_script.storage_cache_size(), 0u);
}

TEST_F(StoreUserScriptTest, OnlyAVariantChangeEmptiesTheUserDerivedCaches) {
  m_store.set_user_dictionary_variant(dv_traditional);
  to_user_script_text(s, u"zhongguo", u"中国");
  // A planted entry outside the script caches, so the test sees whether the wider set of
  // user-derived caches is emptied too.
  s.m_commit_learning.m_query_choice_bonus_cache[u"k"] = 1;

  m_store.set_user_dictionary_variant(dv_traditional);
  EXPECT_EQ(s.m_user_script.script_cache_size(), 1u);
  EXPECT_EQ(s.m_commit_learning.m_query_choice_bonus_cache.size(), 1u);

  m_store.set_user_dictionary_variant(dv_simplified);
  EXPECT_EQ(s.m_user_script.script_cache_size(), 0u);
  EXPECT_TRUE(s.m_commit_learning.m_query_choice_bonus_cache.empty());
  // Converted, but the base's own spelling of the pinyin still wins.
  EXPECT_EQ(to_user_script_text(s, u"zhongguo", u"中國"), u"中國");
  EXPECT_EQ(to_user_script_text(s, u"meiguo", u"美國"), u"美国");
}

}  // namespace
}  // namespace kx
