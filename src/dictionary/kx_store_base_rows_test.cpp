#include "dictionary/kx_store_base_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/testing/kx_fixture_dictionary.h"

namespace kx {
namespace {

std::vector<std::u16string> base_row_texts(const TkxCandidateList& list) {
  std::vector<std::u16string> out;
  for (const TkxCandidate& c : list) out.push_back(c.text);
  return out;
}

// The exact lookup's base rows and the main lookup's scans of one syllable
// (its words and its single characters) are read from SQLite once: rows
// planted behind the store's back are not seen, also after a change of user
// data has emptied the result caches, until the store closes and reads the
// base anew.
TEST(StoreBaseRows, TheBaseRowsOfAPinyinAreReadOnceUntilTheStoreCloses) {
  TkxFixtureDictionary fx;
  fx.write_base(TkxFixtureBase{{{u"zhongguo", u"中国", 900}, {u"shi", u"是", 800}, {u"shi", u"事", 700}}});
  TkxSqliteDictionary dict(fx.base_path(), fx.user_path(), false);
  dict.set_create_missing_base(false);
  ASSERT_TRUE(dict.open());
  const auto exact = [&](const std::u16string& key) {
    TkxCandidateList list;
    dict.lookup_exact_full_pinyin(key, list);
    return base_row_texts(list);
  };
  const auto main = [&](const std::u16string& key) {
    TkxCandidateList list;
    dict.lookup(key, list);
    return base_row_texts(list);
  };
  const std::vector<std::u16string> first_exact = exact(u"zhongguo");
  const std::vector<std::u16string> first_main = main(u"shi");
  ASSERT_EQ(first_exact, (std::vector<std::u16string>{u"中国"}));
  ASSERT_EQ(first_main, (std::vector<std::u16string>{u"是", u"事"}));
  EXPECT_GT(dict.store().m_base_rows.m_base_rows_cache.size(), 0u);

  ASSERT_TRUE(fx.exec_under(dict, u"INSERT INTO dict_base(pinyin, text, weight) VALUES ('zhongguo', '种过', 950), "
                                  u"('shi', '时', 990);"));
  clear_user_derived_caches(dict.store());
  EXPECT_EQ(dict.store().m_exact_lookup.m_exact_lookup_result_cache.size(), 0u);
  EXPECT_EQ(exact(u"zhongguo"), first_exact);
  EXPECT_EQ(main(u"shi"), first_main);

  dict.close();
  EXPECT_EQ(dict.store().m_base_rows.m_base_rows_cache.size(), 0u);
  ASSERT_TRUE(dict.open());
  EXPECT_EQ(exact(u"zhongguo"), (std::vector<std::u16string>{u"种过", u"中国"}));
  EXPECT_EQ(main(u"shi"), (std::vector<std::u16string>{u"时", u"是", u"事"}));
}

}  // namespace
}  // namespace kx
