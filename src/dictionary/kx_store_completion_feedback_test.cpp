/*
 * Runs the short promotion lookup, the exact text prefix resolver and the completion feedback
 * writers against small fixture databases. Before each test a store is opened on the rows of
 * feedback_base(); the tests call it through dict, while fx reads or changes the database files
 * directly. The cache tests change rows under the open store, show that the old answers stay, then
 * call note_user_data_written and expect the new ones. The feedback tests write through dict and
 * read the counts back from the user file with SQL.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_store_test.h"

namespace kx {
namespace {

// The weights are tuned so that the path scores tie or differ by little, so changing one can flip
// a winner in the tests. With the 900 that one word costs in the 中国 sum further down, the tie
// works out as 400500 - 900 for 人民政府 and 401400 - 1800 for 人民 + 政府, both 399600.
TkxFixtureBase feedback_base() {
  return {{{u"renminzhengfu", u"人民政府", 500},
           {u"gongzuo", u"工作", 300},
           {u"baogao", u"报告", 300},
           {u"renmin", u"人民", 100},
           {u"zhengfu", u"政府", 1300},  // 人民 + 政府 ties with 人民政府
           {u"rm", u"人民", 9999},       // an abbreviation row: never a segment reading
           {u"zhongguo", u"中国", 1000},
           {u"zhong", u"中", 2000},
           {u"guo", u"国", 2000},
           {u"daxue", u"大学", 1000},
           {u"da", u"大", 3000},
           {u"xue", u"学", 2800},
           {u"xi'an", u"西安", 700}},
          {{u"dict_base_short_promotion",
            {u"pinyin", u"baseline_text", u"promoted_text", u"lead", u"candidates"},
            {{u"shi", u"是", u"事", 42, u"事|是|时"}, {u"ta", u"他", u"", 5, u"她"}}}}};
}

class StoreCompletionFeedback : public testing::TkxStoreTest {
 protected:
  void SetUp() override { open_store(feedback_base()); }

  // The returned flag must agree with path.valid on every call, so each use of this helper checks
  // that too. The path comes back even when it is invalid.
  TkxExactTextPath resolve(const std::u16string& text, int max_segments, int max_units) {
    TkxExactTextPath path;
    const bool valid = dict.resolve_exact_text_prefix(text, max_segments, max_units, path);
    EXPECT_EQ(valid, path.valid) << u8(text);
    return path;
  }

  // Both strings are pasted into the SQL as they are, so where should pick out a single row and
  // text values in it need their own quotes.
  std::int64_t feedback(const std::u16string& column, const std::u16string& where) {
    return fx.query_int(fx.user_path(), u"SELECT " + column + u" FROM dict_user_completion_feedback WHERE " + where);
  }

  // Has no WHERE clause, so a plain column is only meaningful while the table holds one row; the
  // test checks COUNT(1) before reading the counts.
  std::int64_t long_feedback(const std::u16string& column) {
    return fx.query_int(fx.user_path(), u"SELECT " + column + u" FROM dict_user_long_completion_feedback");
  }
};

TEST_F(StoreCompletionFeedback, ShortPromotionIsReadOnceAndCachedBothWays) {
  // The outputs start with junk so that a lookup that leaves one of them untouched is noticed.
  std::u16string promoted = u"x", candidates = u"x";
  std::int32_t lead = 7;
  ASSERT_TRUE(dict.lookup_short_promotion(u"shi", u"是", promoted, candidates, lead));
  EXPECT_EQ(promoted, u"事");
  EXPECT_EQ(candidates, u"事|是|时");
  EXPECT_EQ(lead, 42);

  // No promotion for 他 (empty promoted text) nor for a pair without a row.
  EXPECT_FALSE(dict.lookup_short_promotion(u"ta", u"他", promoted, candidates, lead));
  // The row for 他 does hold lead 5 and candidate 她, but its empty promoted text voids the whole
  // row, so none of it may reach the outputs.
  EXPECT_TRUE(promoted.empty());
  EXPECT_TRUE(candidates.empty());
  EXPECT_EQ(lead, 0);
  EXPECT_FALSE(dict.lookup_short_promotion(u"shi", u"时", promoted, candidates, lead));
  // Arguments are taken as they stand.
  EXPECT_FALSE(dict.lookup_short_promotion(u" shi", u"是", promoted, candidates, lead));
  EXPECT_FALSE(dict.lookup_short_promotion(u"", u"是", promoted, candidates, lead));

  // Both answers are cached: changed rows are seen only after the caches are emptied.
  ASSERT_TRUE(fx.exec_under(dict,
                            u"DELETE FROM dict_base_short_promotion;"
                            u"INSERT INTO dict_base_short_promotion VALUES('shi', '时', '事', 3, '');"));
  EXPECT_TRUE(dict.lookup_short_promotion(u"shi", u"是", promoted, candidates, lead));
  EXPECT_EQ(lead, 42);
  EXPECT_FALSE(dict.lookup_short_promotion(u"shi", u"时", promoted, candidates, lead));
  // The rows changed above are base rows, yet this event is enough: the promotion cache is
  // registered under sce_user_derived.
  note_user_data_written(s());
  EXPECT_FALSE(dict.lookup_short_promotion(u"shi", u"是", promoted, candidates, lead));
  EXPECT_TRUE(dict.lookup_short_promotion(u"shi", u"时", promoted, candidates, lead));
  EXPECT_EQ(promoted, u"事");
  EXPECT_EQ(lead, 3);
  EXPECT_TRUE(candidates.empty());
}

TEST_F(StoreCompletionFeedback, ExactTextPrefixRejectsBadBoundsWithoutCaching) {
  // Each case breaks a bound: no segment, more than three segments, fewer than two units, a
  // one-character text, and texts that are blank or empty.
  const struct {
    std::u16string text;
    int max_segments;
    int max_units;
  } cases[] = {
      {u"中国", 0, 8}, {u"中国", 4, 8}, {u"中国", 3, 1}, {u"中", 3, 8}, {u"   ", 3, 8}, {u"", 3, 8},
  };
  for (const auto& c : cases) {
    TkxExactTextPath path;
    // Stale values from an earlier call must be reset even when the arguments are refused.
    path.valid = true;
    path.weight = 5;
    EXPECT_FALSE(dict.resolve_exact_text_prefix(c.text, c.max_segments, c.max_units, path)) << u8(c.text);
    EXPECT_FALSE(path.valid);
    EXPECT_EQ(path.weight, 0);
  }
  // A refused call leaves no entry, unlike a well-formed text without a path, whose invalid answer
  // is cached.
  EXPECT_TRUE(s().m_completion_feedback.m_exact_text_prefix_cache.empty());
}

TEST_F(StoreCompletionFeedback, ExactTextPrefixPrefersCoverageThenFewerSegments) {
  // Three segments cover all eight characters.
  const TkxExactTextPath full = resolve(u" 人民政府工作报告 ", 3, 8);
  ASSERT_TRUE(full.valid);
  EXPECT_EQ(full.text, u"人民政府工作报告");
  EXPECT_EQ(full.full_pinyin, u"renminzhengfugongzuobaogao");
  EXPECT_EQ(full.path_text, u"人民政府\u0003工作\u0003报告");
  // The path's weight is the integer mean of its segment weights: 1100 / 3 gives 366.
  EXPECT_EQ(full.weight, (500 + 300 + 300) / 3);
  EXPECT_EQ(full.segment_count, 3);
  EXPECT_EQ(full.unit_count, 8);

  // Each limit cuts the same text elsewhere: six units or two segments leave out 报告, one segment
  // leaves only 人民政府, and two units leave 人民, since the longer word no longer fits.
  const struct {
    int max_segments;
    int max_units;
    std::u16string text;
    std::u16string path;
  } cases[] = {
      {3, 6, u"人民政府工作", u"人民政府\u0003工作"},
      {2, 8, u"人民政府工作", u"人民政府\u0003工作"},
      {1, 8, u"人民政府", u"人民政府"},
      // 人民 is read renmin, not by its heavier abbreviation row.
      {3, 2, u"人民", u"人民"},
  };
  for (const auto& c : cases) {
    const TkxExactTextPath path = resolve(u"人民政府工作报告", c.max_segments, c.max_units);
    EXPECT_EQ(path.text, c.text) << c.max_segments << " " << c.max_units;
    EXPECT_EQ(path.path_text, c.path) << c.max_segments << " " << c.max_units;
  }
  EXPECT_EQ(resolve(u"人民政府工作报告", 3, 2).full_pinyin, u"renmin");
  // 100 is the weight of the renmin row; 9999 here would mean that the rm row had been taken.
  EXPECT_EQ(resolve(u"人民政府工作报告", 3, 2).weight, 100);

  // Equal scores: fewer segments win.
  EXPECT_EQ(resolve(u"人民政府", 3, 8).path_text, u"人民政府");
  EXPECT_EQ(resolve(u"人民政府工作", 3, 8).path_text, u"人民政府\u0003工作");

  // A word with an apostrophe reading gives its letters only.
  EXPECT_EQ(resolve(u"西安", 3, 8).full_pinyin, u"xian");
  // A text that starts with no word of two or more covered characters.
  EXPECT_FALSE(resolve(u"龘龘", 3, 8).valid);
}

TEST_F(StoreCompletionFeedback, ExactTextPrefixWeighsSinglesAgainstTheWord) {
  // 中国 (1000) against 中 + 国 (2000 + 2000): 201000 - 900 beats 204000 - 4600.
  const TkxExactTextPath word = resolve(u"中国", 3, 8);
  EXPECT_EQ(word.path_text, u"中国");
  EXPECT_EQ(word.segment_count, 1);
  // 大学 (1000) against 大 + 学 (3000 + 2800): the singles win by 1100.
  const TkxExactTextPath singles = resolve(u"大学", 3, 8);
  EXPECT_EQ(singles.path_text, u"大\u0003学");
  EXPECT_EQ(singles.full_pinyin, u"daxue");
  EXPECT_EQ(singles.segment_count, 2);
  // The mean of both singles: (3000 + 2800) / 2.
  EXPECT_EQ(singles.weight, 2900);
  // With one segment only the word remains.
  EXPECT_EQ(resolve(u"大学", 1, 8).path_text, u"大学");
}

TEST_F(StoreCompletionFeedback, ExactTextPrefixIsCachedInvalidToo) {
  ASSERT_TRUE(resolve(u"西安", 3, 8).valid);
  ASSERT_FALSE(resolve(u"北京", 3, 8).valid);
  ASSERT_TRUE(fx.exec_under(dict,
                            u"DELETE FROM dict_base WHERE text = '西安';"
                            u"INSERT INTO dict_base(pinyin, text, weight) VALUES('beijing', '北京', 10);"));
  EXPECT_TRUE(resolve(u"西安", 3, 8).valid);
  EXPECT_FALSE(resolve(u"北京", 3, 8).valid);
  // max_units is part of the cache key, so asking with 7 reads the changed rows while the answer
  // for 8 is still the old one.
  EXPECT_TRUE(resolve(u"北京", 3, 7).valid);  // another key
  note_user_data_written(s());
  EXPECT_FALSE(resolve(u"西安", 3, 8).valid);
  EXPECT_TRUE(resolve(u"北京", 3, 8).valid);
}

TEST_F(StoreCompletionFeedback, AcceptForgivesARejectionAndCountsSaturate) {
  const std::u16string row = u"typed_prefix = 'zhongguo' AND full_pinyin = 'zhongguoren' AND text = '中国人'";
  dict.record_one_key_completion_reject(u"zhongguo", u"zhongguoren", u"中国人");
  EXPECT_EQ(feedback(u"accept_count", row), 0);
  EXPECT_EQ(feedback(u"reject_count", row), 1);
  // The keys are stored as letters and the text trimmed.
  dict.record_one_key_completion_accept(u"Zhong'guo", u"zhong'guo'ren", u" 中国人 ");
  dict.record_one_key_completion_accept(u"zhongguo", u"zhongguoren", u"中国人");
  EXPECT_EQ(feedback(u"accept_count", row), 2);
  // The first accept takes the single rejection back; the second finds the count at 0 and leaves
  // it there.
  EXPECT_EQ(feedback(u"reject_count", row), 0);
  EXPECT_GT(feedback(u"last_used", row), 0);

  for (int i = 0; i < 10; ++i) dict.record_one_key_completion_reject(u"zhongguo", u"zhongguoren", u"中国人");
  EXPECT_EQ(feedback(u"reject_count", row), 10);
  EXPECT_EQ(feedback(u"accept_count", row), 2);

  // Sets the count to its cap directly. The next accept must not raise it further, but it still
  // takes one rejection off, from 10 to 9.
  ASSERT_TRUE(fx.exec(fx.user_path(), u"UPDATE dict_user_completion_feedback SET accept_count = 1000000;"));
  dict.record_one_key_completion_accept(u"zhongguo", u"zhongguoren", u"中国人");
  EXPECT_EQ(feedback(u"accept_count", row), 1000000);
  EXPECT_EQ(feedback(u"reject_count", row), 9);
}

TEST_F(StoreCompletionFeedback, FeedbackNeedsAStrictlyLongerCompletion) {
  // The full pinyin has to begin with the typed letters and go on past them, and none of the three
  // values may be blank. Both writers must drop each of these cases without adding a row.
  const struct {
    std::u16string typed, full_pinyin, text;
  } ignored[] = {
      {u"zhongguoren", u"zhongguoren", u"中国人"},  // nothing completed
      {u"zhongguorenmin", u"zhongguoren", u"中国人"},
      {u"beijing", u"zhongguoren", u"中国人"},
      {u"", u"zhongguoren", u"中国人"},
      {u"zhongguo", u"", u"中国人"},
      {u"zhongguo", u"zhongguoren", u"  "},
  };
  for (const auto& c : ignored) {
    dict.record_one_key_completion_accept(c.typed, c.full_pinyin, c.text);
    dict.record_one_key_completion_reject(c.typed, c.full_pinyin, c.text);
  }
  EXPECT_EQ(fx.query_int(fx.user_path(), u"SELECT COUNT(1) FROM dict_user_completion_feedback"), 0);
}

TEST_F(StoreCompletionFeedback, LongFeedbackCountsPerAnchorAndSuffix) {
  const std::u16string anchor = u"中国\u0003人民";
  dict.record_long_one_key_completion_reject(anchor, u"共和国");
  // Anchor and suffix are trimmed before they are used as the key; otherwise this call would add a
  // second row and COUNT(1) below would be 2.
  dict.record_long_one_key_completion_accept(u" " + anchor + u" ", u" 共和国 ");
  dict.record_long_one_key_completion_accept(anchor, u"共和国");
  EXPECT_EQ(long_feedback(u"COUNT(1)"), 1);
  EXPECT_EQ(long_feedback(u"accept_count"), 2);
  EXPECT_EQ(long_feedback(u"reject_count"), 0);
  EXPECT_EQ(fx.query_text(fx.user_path(), u"SELECT anchor_path FROM dict_user_long_completion_feedback"), anchor);

  for (int i = 0; i < 10; ++i) dict.record_long_one_key_completion_reject(anchor, u"共和国");
  EXPECT_EQ(long_feedback(u"reject_count"), 10);

  // A blank anchor or an empty suffix is ignored, so the row count stays at 1.
  dict.record_long_one_key_completion_accept(u" ", u"共和国");
  dict.record_long_one_key_completion_reject(anchor, u"");
  EXPECT_EQ(long_feedback(u"COUNT(1)"), 1);
}

TEST_F(StoreCompletionFeedback, WritersNeedTheUserDatabase) {
  // The empty user path opens the store on the base file alone, so the writers have no user
  // database to write to and must do nothing.
  TkxSqliteDictionary base_only(fx.base_path(), u"", false);
  ASSERT_TRUE(base_only.open());
  base_only.record_one_key_completion_accept(u"zhongguo", u"zhongguoren", u"中国人");
  base_only.record_long_one_key_completion_accept(u"中国", u"人民");
  // The base file gets no feedback rows.
  EXPECT_EQ(fx.query_int(fx.base_path(), u"SELECT COUNT(1) FROM dict_user_completion_feedback"), 0);
  // Base lookups still work.
  TkxExactTextPath path;
  EXPECT_TRUE(base_only.resolve_exact_text_prefix(u"中国", 3, 8, path));
}

}  // namespace
}  // namespace kx
