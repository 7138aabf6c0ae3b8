#include "dictionary/kx_store_base_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_fixture_tables.h"

namespace kx {
namespace {

using testing::texts_of;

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
    return texts_of(list);
  };
  const auto main = [&](const std::u16string& key) {
    TkxCandidateList list;
    dict.lookup(key, list);
    return texts_of(list);
  };
  const std::vector<std::u16string> first_exact = exact(u"zhongguo");
  const std::vector<std::u16string> first_main = main(u"shi");
  ASSERT_EQ(first_exact, (std::vector<std::u16string>{u"中国"}));
  ASSERT_EQ(first_main, (std::vector<std::u16string>{u"是", u"事"}));
  EXPECT_GT(dict.store().m_base_rows.m_base_rows_cache.size(), 0u);

  ASSERT_TRUE(fx.exec_under(dict,
                            u"INSERT INTO dict_base(pinyin, text, weight) VALUES ('zhongguo', '种过', 950), "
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

// The stores of one base file (the host's sessions and its standby) hold
// one row cache: what one store read, another finds, and the bounds hold
// for all of them. A store's close lets go of its hold only; a store on
// another file keeps a cache of its own.
TEST(StoreBaseRows, StoresOnOneBaseFileShareOneRowCache) {
  TkxFixtureDictionary fx;
  fx.write_base(TkxFixtureBase{{{u"zhongguo", u"中国", 900}, {u"shi", u"是", 800}, {u"shi", u"事", 700}}});
  TkxFixtureDictionary other_fx;
  other_fx.write_base(TkxFixtureBase{{{u"zhongguo", u"中国", 900}}});
  const auto open_on = [](TkxFixtureDictionary& f) {
    auto dict = std::make_unique<TkxSqliteDictionary>(f.base_path(), f.user_path(), false);
    dict->set_create_missing_base(false);
    EXPECT_TRUE(dict->open());
    return dict;
  };
  const auto exact = [](TkxSqliteDictionary& dict, const std::u16string& key) {
    TkxCandidateList list;
    dict.lookup_exact_full_pinyin(key, list);
    return texts_of(list);
  };
  const auto rows_of = [](TkxSqliteDictionary& dict) -> const TkxBaseRowsShare& {
    return dict.store().m_base_rows.m_base_rows_cache;
  };
  std::unique_ptr<TkxSqliteDictionary> a = open_on(fx);
  std::unique_ptr<TkxSqliteDictionary> b = open_on(fx);
  std::unique_ptr<TkxSqliteDictionary> c = open_on(other_fx);

  ASSERT_EQ(exact(*b, u"shi"), (std::vector<std::u16string>{u"是", u"事"}));
  const std::size_t after_b = rows_of(*b).size();
  ASSERT_GT(after_b, 0u);
  EXPECT_EQ(rows_of(*a).held(), nullptr);
  ASSERT_EQ(exact(*a, u"zhongguo"), (std::vector<std::u16string>{u"中国"}));
  ASSERT_NE(rows_of(*a).held(), nullptr);
  EXPECT_EQ(rows_of(*a).held(), rows_of(*b).held());
  EXPECT_GT(rows_of(*b).size(), after_b);
  EXPECT_EQ(rows_of(*a).size(), rows_of(*b).size());

  ASSERT_EQ(exact(*c, u"zhongguo"), (std::vector<std::u16string>{u"中国"}));
  EXPECT_NE(rows_of(*c).held(), rows_of(*a).held());

  const std::size_t shared = rows_of(*b).size();
  a->close();
  EXPECT_EQ(rows_of(*a).held(), nullptr);
  EXPECT_EQ(rows_of(*a).size(), 0u);
  EXPECT_EQ(rows_of(*b).size(), shared);
  EXPECT_EQ(exact(*b, u"zhongguo"), (std::vector<std::u16string>{u"中国"}));
}

// The shared cache keeps its bounds for all its users and answers a copy
// of what it holds, which outlives the entry the cache drops.
TEST(StoreBaseRows, TheSharedRowCacheIsBoundedAndItsRowsOutliveTheirEntry) {
  TkxSharedBaseRows cache(2, std::size_t{1} << 20);
  auto rows = [](const std::u16string& text) {
    auto set = std::make_shared<TkxBaseRowSet>();
    set->add(u"py", text, u"", 1, true, true);
    return TkxBaseRowSetRef(std::move(set));
  };
  cache.put(u"a", rows(u"甲"));
  cache.put(u"b", rows(u"乙"));
  const TkxBaseRowSetRef a = cache.find(u"a");  // now the most recent
  ASSERT_NE(a, nullptr);
  cache.put(u"c", rows(u"丙"));
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.find(u"b"), nullptr);
  ASSERT_NE(cache.find(u"c"), nullptr);
  cache.put(u"d", rows(u"丁"));
  EXPECT_EQ(cache.find(u"a"), nullptr);
  EXPECT_EQ(a->text(a->row(0)), u"甲");
}

}  // namespace
}  // namespace kx
