/*
 * Checks learn_typed_run and lookup_typed_continuation through both the answers and the rows left
 * in dict_user_typed_gram. A learned run goes into the memory shared by stores on the same user
 * database path, and from there into the table. Calling clear on that memory makes the next learn
 * or lookup load the table again, which stands in for a new process and brings in rows written by
 * plain SQL.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_typed_memory.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_store_test.h"

namespace kx {
namespace {

struct Continuation {
  bool found = false;
  std::u16string suffix;
  std::int32_t anchor_chars = -1;
  std::int32_t support = -1;
  std::int32_t total = -1;
};

Continuation continuation(TkxSqliteDictionary& dict, const std::u16string& typed,
                          const std::u16string& allowed_first = u"") {
  Continuation c;
  // The outputs start with values the lookup must overwrite: a failed call has to show an empty
  // suffix and zeros, not "stale" and -1.
  c.suffix = u"stale";
  c.found = dict.lookup_typed_continuation(typed, allowed_first, c.suffix, c.anchor_chars, c.support, c.total);
  return c;
}

class TypedRuns : public testing::TkxStoreTest {
 protected:
  void SetUp() override { open_store({{{u"women", u"我们", 700}}}); }
};

TEST_F(TypedRuns, AGramIsStoredAtItsSecondSighting) {
  dict.learn_typed_run(u"我们的", 1);
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_typed_gram"), 0);

  dict.learn_typed_run(u"我们的", 1);
  // The longer gram counts its own sightings, while the row of its prefix 我们 counts how often
  // something followed it.
  EXPECT_EQ(user_int(u"SELECT count FROM dict_user_typed_gram WHERE text = '我们的'"), 2);
  EXPECT_EQ(user_int(u"SELECT followed FROM dict_user_typed_gram WHERE text = '我们'"), 2);
  EXPECT_GE(user_int(u"SELECT MIN(last_used) FROM dict_user_typed_gram"), 1700000000);
  // Two sightings are not enough to propose the continuation.
  const Continuation early = continuation(dict, u"我们");
  EXPECT_FALSE(early.found);
  EXPECT_EQ(early.suffix, u"");
  EXPECT_EQ(early.anchor_chars, 0);

  dict.learn_typed_run(u"我们的", 1);
  EXPECT_EQ(user_int(u"SELECT count FROM dict_user_typed_gram WHERE text = '我们的'"), 3);
  EXPECT_EQ(user_int(u"SELECT followed FROM dict_user_typed_gram WHERE text = '我们'"), 3);
  // No run held 是我们, so the match rests on the last two units, 我们. It was followed three times,
  // each time by 的: support 3 out of total 3.
  const Continuation c = continuation(dict, u"是我们");
  EXPECT_TRUE(c.found);
  EXPECT_EQ(c.suffix, u"的");
  EXPECT_EQ(c.anchor_chars, 2);
  EXPECT_EQ(c.support, 3);
  EXPECT_EQ(c.total, 3);

  // The first unit must be among the allowed ones when they are given.
  EXPECT_FALSE(continuation(dict, u"我们", u"了").found);
  EXPECT_TRUE(continuation(dict, u"我们", u"了的").found);
  EXPECT_FALSE(continuation(dict, u"我们a").found);
}

TEST_F(TypedRuns, RunsOutsideTheAcceptedRangeChangeNothing) {
  // Three rounds, since three sightings of an accepted run would be stored and proposed. The last
  // run has three units, so a new part starting at 4 lies past its end.
  for (int i = 0; i < 3; ++i) {
    dict.learn_typed_run(u"我们a的", 1);
    dict.learn_typed_run(u"", 1);
    dict.learn_typed_run(u"我们的", 4);
  }
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_typed_gram"), 0);
  EXPECT_FALSE(continuation(dict, u"我们").found);
}

TEST_F(TypedRuns, LearnedRowsAreReadBackAndShared) {
  for (int i = 0; i < 3; ++i) dict.learn_typed_run(u"他说我们的", 3);
  ASSERT_TRUE(continuation(dict, u"我们").found);
  // Another store of the process on the same user database shares the memory.
  TkxSqliteDictionary second(fx.base_path(), fx.user_path(), false);
  ASSERT_TRUE(second.open());
  EXPECT_EQ(continuation(second, u"我们").suffix, u"的");
  // A memory loaded afresh (as in a new process) reads the stored rows.
  shared_typed_memory(fx.user_path())->clear();
  // The cleared memory fills itself from the table during this lookup, so the support of 3 was
  // read back from there.
  const Continuation c = continuation(second, u"说我们");
  EXPECT_EQ(c.suffix, u"的");
  EXPECT_EQ(c.support, 3);
}

TEST_F(TypedRuns, ClearingTheUserDictionaryForgetsTheMemory) {
  for (int i = 0; i < 3; ++i) dict.learn_typed_run(u"我们的", 1);
  ASSERT_TRUE(continuation(dict, u"我们").found);
  ASSERT_TRUE(dict.clear_user_dictionary());
  EXPECT_FALSE(continuation(dict, u"我们").found);
  // Learning starts over from the first sighting.
  dict.learn_typed_run(u"我们的", 1);
  // A count left over from the three earlier runs would put rows in the table here.
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_typed_gram"), 0);
}

TEST_F(TypedRuns, ASelfCutIsMirroredInTheTable) {
  // 80,000 old two-unit rows, oldest first by last_used.
  ASSERT_TRUE(fx.exec(fx.user_path(),
                      u"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 79999) "
                      u"INSERT INTO dict_user_typed_gram(text, count, followed, last_used) "
                      u"SELECT char(19968 + i / 300) || char(19968 + i % 300), 1, 0, 1000 + i FROM n;"));
  // The rows were inserted behind the memory's back; emptying it makes the next learn load them.
  shared_typed_memory(fx.user_path())->clear();
  dict.learn_typed_run(u"我们的", 1);
  ASSERT_EQ(shared_typed_memory(fx.user_path())->row_count(), 80000);
  dict.learn_typed_run(u"我们的", 1);  // two new rows: beyond the limit
  // The cut takes 80,002 rows down to 72,000, so the 8,002 oldest go: i = 0 to 8001. The oldest
  // row left is i = 8002.
  EXPECT_EQ(shared_typed_memory(fx.user_path())->row_count(), 72000);
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_typed_gram"), 72000);
  EXPECT_EQ(user_int(u"SELECT count FROM dict_user_typed_gram WHERE text = '我们的'"), 2);
  EXPECT_EQ(user_int(u"SELECT followed FROM dict_user_typed_gram WHERE text = '我们'"), 2);
  EXPECT_EQ(user_int(u"SELECT MIN(last_used) FROM dict_user_typed_gram"), 1000 + 8002);
}

TEST(TypedRunsClosed, NothingWithoutAUserDatabase) {
  TkxFixtureDictionary fx;
  fx.write_base({{{u"women", u"我们", 700}}});
  TkxSqliteDictionary dict(fx.base_path(), u"", false);
  ASSERT_TRUE(dict.open());
  for (int i = 0; i < 3; ++i) dict.learn_typed_run(u"我们的", 1);
  // With an empty user path there is no memory: learning returns at once and the lookup fails
  // after resetting its outputs.
  const Continuation c = continuation(dict, u"我们");
  EXPECT_FALSE(c.found);
  EXPECT_EQ(c.suffix, u"");
  EXPECT_EQ(c.total, 0);
}

}  // namespace
}  // namespace kx
