/*
 * Checks the lookups of long completions, competition evidence and pair audits against small
 * hand-made base tables. The tables are built by the functions below and loaded when the fixture
 * opens the store; its helpers call one lookup each and compare the returned flag with the result.
 * Row values are chosen so that order, row limits and skipped rows can be read off the answers.
 * The caching tests change the tables beneath the open store: an unchanged answer must then come
 * from a cache, and note_user_data_written makes the new rows visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_store_test.h"

namespace kx {
namespace {

using Strings = std::vector<std::u16string>;

const std::u16string k_anchor = u"中国\u0003人民";

// The anchor has six special rows with evidence of 700 or more, one of them blank, so the limit of
// eight leaves room for two of the fillers added below.
TkxFixtureTable long_by_path() {
  std::vector<TkxFixtureRow> rows = {
      {k_anchor, u"gongheguo", u"共和国", u"共和国", 900, 3},
      {k_anchor, u"jiefangjun", u"解放军", u"解放\u0003军", 900, 5},  // more sources first
      {k_anchor, u"yinhang", u"银行", u"银行", 700, 1},
      {k_anchor, u"zhengfu", u"政府", u"政府", 700, 1},  // same evidence: shorter, then by text
      {k_anchor, u"daibiao", u"代表大会", u"代表\u0003大会", 700, 1},
      {k_anchor, u"kong", u"  ", u"空", 800, 1},  // blank suffix: skipped
      {k_anchor, u"ling", u"零", u"零", 0, 9},    // no evidence
      {u"中国", u"renmin", u"人民", u"人民", 900, 1},
  };
  // Fillers with evidence 100 to 104. The strongest is the last, U+5004, so it comes first in an
  // answer.
  for (int i = 0; i < 5; ++i) {
    std::u16string text(1, char16_t(0x5000 + i));
    rows.push_back({k_anchor, u"ba", text, text, 100 + i, 1});
  }
  return {u"dict_base_long_completion",
          {u"anchor_path", u"suffix_pinyin", u"suffix_text", u"suffix_path", u"evidence", u"source_count"},
          rows};
}

// With 70 fillers of evidence 100 to 169 there are 72 rows for this text, more than the 64 that
// are read. The blank-pinyin row has the highest evidence, so it surely takes up one of those 64.
TkxFixtureTable long_by_text() {
  std::vector<TkxFixtureRow> rows = {
      {u"中国人民", k_anchor, u"gongheguo", u"共和国", u"共和国", 900, 3},
      {u"中国人民", k_anchor, u"", u"空拼音", u"空", 950, 3},  // blank pinyin: skipped
  };
  for (int i = 0; i < 70; ++i) {
    std::u16string text(1, char16_t(0x6000 + i));
    rows.push_back({u"中国人民", u"中国人\u0003民", u"ba", text, text, 100 + i, 1});
  }
  return {
      u"dict_base_long_completion_text",
      {u"anchor_text", u"anchor_path", u"suffix_pinyin", u"suffix_text", u"suffix_path", u"evidence", u"source_count"},
      rows};
}

// Two rows have suffixes shorter than their width, 国 at width 3 and an empty one at width 2. They
// can match only when the context itself is that short. The strong row under xian must never show
// up for zhongguo.
TkxFixtureTable competition() {
  return {u"dict_base_completion_competition",
          {u"context_width", u"context_suffix", u"typed_prefix", u"full_pinyin", u"text", u"evidence_score",
           u"occurrence_count", u"source_count"},
          {{0, u"", u"zhongguo", u"zhongguoren", u"中国人", 50, 5, 1},
           {0, u"", u"zhongguo", u"zhongguohua", u"中国话", 60, 6, 1},
           {1, u"国", u"zhongguo", u"zhongguoren", u"中国人", 70, 7, 2},
           {2, u"中国", u"zhongguo", u"zhongguohua", u"中国话", 80, 8, 3},
           {2, u"美国", u"zhongguo", u"zhongguoren", u"中国人", 99, 9, 4},
           {3, u"国", u"zhongguo", u"zhongguodui", u"中国队", 10, 1, 1},
           {4, u"我爱中国", u"zhongguo", u"zhongguoren", u"中国人", 20, 2, 1},
           {2, u"", u"zhongguo", u"zhongguoshi", u"中国式", 30, 3, 1},
           {1, u"国", u"xian", u"xianzai", u"现在", 90, 9, 9}}};
}

// Both rows judge the same pair, but every value differs, so an answer shows which context it was
// taken from.
TkxFixtureTable pair_audit() {
  return {
      u"dict_base_completion_pair_audit",
      {u"context_width", u"context_suffix", u"typed_prefix", u"baseline_full_pinyin", u"baseline_text",
       u"challenger_full_pinyin", u"challenger_text", u"decision", u"keep_count", u"switch_count", u"confidence_milli"},
      {{0, u"", u"zhongguo", u"zhongguoren", u"中国人", u"zhongguohua", u"中国话", 1, 10, 2, 800},
       {2, u"中国", u"zhongguo", u"zhongguoren", u"中国人", u"zhongguohua", u"中国话", 2, 3, 12, 900}}};
}

class StoreLongCompletions : public testing::TkxStoreTest {
 protected:
  void SetUp() override {
    open_store({{{u"zhongguo", u"中国", 900}}, {long_by_path(), long_by_text(), competition(), pair_audit()}});
  }

  TkxLongOneKeyCompletionList by_path(const std::u16string& path) {
    TkxLongOneKeyCompletionList results;
    const bool found = dict.lookup_long_one_key_completions(path, results);
    EXPECT_EQ(found, !results.empty());
    return results;
  }

  TkxLongOneKeyCompletionList by_text(const std::u16string& text) {
    TkxLongOneKeyCompletionList results;
    const bool found = dict.lookup_long_one_key_completions_by_text(text, results);
    EXPECT_EQ(found, !results.empty());
    return results;
  }

  TkxOneKeyCompletionCompetitionEvidenceList compete(const std::u16string& prefix, const std::u16string& context) {
    TkxOneKeyCompletionCompetitionEvidenceList results;
    const bool found = dict.lookup_one_key_completion_competition(prefix, context, results);
    EXPECT_EQ(found, !results.empty());
    return results;
  }

  // The defaults are the pair the table has verdicts for, so most calls need to vary only the
  // context.
  TkxOneKeyCompletionPairAudit audit(const std::u16string& context, const std::u16string& bp = u"zhongguoren",
                                     const std::u16string& bt = u"中国人", const std::u16string& cp = u"zhongguohua",
                                     const std::u16string& ct = u"中国话") {
    TkxOneKeyCompletionPairAudit result;
    // A leftover value: a lookup that did not reset the audit would hand 77 back.
    result.keep_count = 77;
    const bool available = dict.lookup_one_key_completion_pair_audit(u"zhongguo", context, bp, bt, cp, ct, result);
    EXPECT_EQ(available, result.available);
    return result;
  }

  static Strings suffixes_of(const TkxLongOneKeyCompletionList& list) {
    Strings out;
    for (const TkxLongOneKeyCompletion& c : list) out.push_back(c.suffix_text);
    return out;
  }
};

TEST_F(StoreLongCompletions, ByPathOrdersByEvidenceAndKeepsEightRows) {
  // In reading order: 解放军 and 共和国 at 900, the blank row at 800, the three at 700, then the fillers
  // at 104 and 103. That makes eight, so the fillers from 102 down are cut off. The blanks around
  // the path are trimmed before the query.
  const TkxLongOneKeyCompletionList results = by_path(u" " + k_anchor + u" ");
  // Eight rows are read; the blank suffix among them is dropped.
  EXPECT_EQ(suffixes_of(results), (Strings{u"解放军", u"共和国", u"政府", u"银行", u"代表大会", u"\u5004", u"\u5003"}));
  const TkxLongOneKeyCompletion& first = results[0];
  EXPECT_EQ(first.anchor_text, u"中国人民");
  EXPECT_EQ(first.anchor_path, k_anchor);
  EXPECT_EQ(first.suffix_pinyin, u"jiefangjun");
  EXPECT_EQ(first.suffix_path, u"解放\u0003军");
  EXPECT_EQ(first.evidence, 900);
  EXPECT_EQ(first.source_count, 5);

  // Anchors are compared whole: asking for 中国 brings its own row and none of those stored under
  // the longer path.
  EXPECT_EQ(suffixes_of(by_path(u"中国")), Strings{u"人民"});
  EXPECT_TRUE(by_path(u"   ").empty());
  EXPECT_TRUE(by_path(u"美国").empty());
}

TEST_F(StoreLongCompletions, ByPathReadsBackTheUsersVerdicts) {
  // Index 1 is 共和国. This call also caches the list with zero counts, so the verdicts recorded next
  // have to drop it to become visible.
  ASSERT_EQ(by_path(k_anchor)[1].feedback_count, 0);
  // Accept, reject, accept ends at 2 accepts and 0 rejects: a reject leaves the accept count
  // alone, while an accept sets the reject count back to zero.
  dict.record_long_one_key_completion_accept(k_anchor, u"共和国");
  dict.record_long_one_key_completion_reject(k_anchor, u"共和国");
  dict.record_long_one_key_completion_accept(k_anchor, u"共和国");
  dict.record_long_one_key_completion_reject(k_anchor, u"银行");
  const TkxLongOneKeyCompletionList results = by_path(k_anchor);
  // The positions are the same as before the verdicts, since feedback fills in counts and does not
  // reorder the list.
  EXPECT_EQ(results[1].suffix_text, u"共和国");
  EXPECT_EQ(results[1].feedback_count, 2);
  EXPECT_EQ(results[1].feedback_reject_count, 0);
  EXPECT_EQ(results[3].suffix_text, u"银行");
  EXPECT_EQ(results[3].feedback_reject_count, 1);
  EXPECT_EQ(results[0].feedback_count, 0);

  // Another process's verdict is seen once the data version is polled again.
  ASSERT_TRUE(fx.exec(fx.user_path(),
                      u"UPDATE dict_user_long_completion_feedback SET accept_count = 9 "
                      u"WHERE suffix_text = '共和国';"));
  // The list cached by the last call still says 2 accepts. The forced poll has to detect the
  // outside change and drop that list.
  refresh_user_data_freshness(s(), true);
  EXPECT_EQ(by_path(k_anchor)[1].feedback_count, 9);
}

TEST_F(StoreLongCompletions, ByTextKeepsSixtyFourRowsAndReadsNoFeedback) {
  // Recorded so that the zero count below means something: the same suffix does have feedback, and
  // the lookup by text does not read it.
  dict.record_long_one_key_completion_accept(k_anchor, u"共和国");
  const TkxLongOneKeyCompletionList results = by_text(u" 中国人民 ");
  ASSERT_EQ(results.size(), 63u);  // 64 read, the blank pinyin dropped
  EXPECT_EQ(results[0].suffix_text, u"共和国");
  EXPECT_EQ(results[0].feedback_count, 0);
  // The strongest filler, 0x6000 + 69 with evidence 169, follows directly after 共和国 at 900.
  EXPECT_EQ(results[1].suffix_text, std::u16string(1, char16_t(0x6000 + 69)));
  for (const TkxLongOneKeyCompletion& c : results) EXPECT_EQ(c.anchor_text, u"中国人民");
  EXPECT_EQ(results[1].anchor_path, u"中国人\u0003民");
  EXPECT_EQ(results[0].anchor_path, k_anchor);
  EXPECT_TRUE(by_text(u"").empty());
}

TEST_F(StoreLongCompletions, LongCompletionsAreCachedUntilUserDataChange) {
  // Caches one hit and, with the next line, one miss, so that both kinds of answer are tested.
  ASSERT_EQ(by_path(u"中国").size(), 1u);
  ASSERT_TRUE(by_text(u"美国").empty());
  ASSERT_TRUE(fx.exec_under(dict,
                            u"DELETE FROM dict_base_long_completion WHERE anchor_path = '中国';"
                            u"INSERT INTO dict_base_long_completion_text "
                            u"VALUES('美国', '美国', 'ren', '人', '人', 5, 1);"));
  // The row is gone and the missing one now exists, yet both old answers stand, because neither
  // lookup reads the tables again.
  EXPECT_EQ(by_path(u"中国").size(), 1u);
  EXPECT_TRUE(by_text(u"美国").empty());
  // Stands for any write of user data. These caches are emptied by it although the rows come from
  // the base dictionary.
  note_user_data_written(s());
  EXPECT_TRUE(by_path(u"中国").empty());
  EXPECT_EQ(suffixes_of(by_text(u"美国")), Strings{u"人"});
}

TEST_F(StoreLongCompletions, CompetitionMatchesEachWidthWithItsSuffix) {
  using Row = std::pair<int, std::u16string>;  // width, text
  // Reduces each row to its width and text, which is enough to compare the order.
  auto rows = [&](const std::u16string& prefix, const std::u16string& context) {
    std::vector<Row> out;
    for (const auto& e : compete(prefix, context)) out.push_back({e.context_width, e.text});
    return out;
  };
  // Widest context first, then more evidence.
  EXPECT_EQ(rows(u"zhongguo", u"我爱中国"),
            (std::vector<Row>{{4, u"中国人"}, {2, u"中国话"}, {1, u"中国人"}, {0, u"中国话"}, {0, u"中国人"}}));
  // One character: every width asks for it, so the width-3 row stored under 国 matches.
  EXPECT_EQ(rows(u"zhongguo", u"国"),
            (std::vector<Row>{{3, u"中国队"}, {1, u"中国人"}, {0, u"中国话"}, {0, u"中国人"}}));
  // No context: width 0 and the rows stored with an empty suffix.
  EXPECT_EQ(rows(u"Zhong'guo", u""), (std::vector<Row>{{2, u"中国式"}, {0, u"中国话"}, {0, u"中国人"}}));
  // A lone separator leaves no letters to look up, while beijing is a proper prefix that has no
  // rows.
  EXPECT_TRUE(rows(u"'", u"国").empty());
  EXPECT_TRUE(rows(u"beijing", u"国").empty());

  const TkxOneKeyCompletionCompetitionEvidenceList evidence = compete(u"zhongguo", u"美国");
  ASSERT_FALSE(evidence.empty());
  // The width 2 row for 美国 leads, ahead of the width 1 row for 国. Its values 99, 9 and 4 all
  // differ, so mixed-up columns would be noticed.
  EXPECT_EQ(evidence[0].context_width, 2);
  EXPECT_EQ(evidence[0].full_pinyin, u"zhongguoren");
  EXPECT_EQ(evidence[0].evidence_score, 99);
  EXPECT_EQ(evidence[0].occurrence_count, 9);
  EXPECT_EQ(evidence[0].source_count, 4);
}

TEST_F(StoreLongCompletions, CompetitionIsCachedByTheFourCharacterSuffix) {
  ASSERT_EQ(compete(u"zhongguo", u"我爱中国").size(), 5u);
  // With the table empty, any rows returned from here on can come only from the cache.
  ASSERT_TRUE(fx.exec_under(dict, u"DELETE FROM dict_base_completion_competition;"));
  // A longer context with the same last four characters shares the entry.
  EXPECT_EQ(compete(u"zhongguo", u"你说我爱中国").size(), 5u);
  // Three characters give a different suffix and so a different key; this query reaches the
  // emptied table.
  EXPECT_TRUE(compete(u"zhongguo", u"爱中国").empty());
}

TEST_F(StoreLongCompletions, PairAuditTakesTheWidestMatchingContext) {
  // Here both the width 0 row and the width 2 row for 中国 match, and the wider one must win.
  const TkxOneKeyCompletionPairAudit wide = audit(u"爱中国");
  ASSERT_TRUE(wide.available);
  EXPECT_EQ(wide.context_width, 2);
  EXPECT_EQ(wide.decision, 2);
  EXPECT_EQ(wide.keep_count, 3);
  EXPECT_EQ(wide.switch_count, 12);
  EXPECT_EQ(wide.confidence_milli, 900);

  // No wider row has the suffix 美国 or 国, so the general verdict of width 0 answers.
  const TkxOneKeyCompletionPairAudit plain = audit(u"美国");
  ASSERT_TRUE(plain.available);
  EXPECT_EQ(plain.context_width, 0);
  EXPECT_EQ(plain.keep_count, 10);

  // Baseline and challenger keys are compared as letters and trimmed texts.
  EXPECT_TRUE(audit(u"中国", u"zhong'guo'ren", u" 中国人 ", u"ZHONGGUOHUA", u"中国话").available);
  // Swapped roles are another question.
  EXPECT_FALSE(audit(u"中国", u"zhongguohua", u"中国话", u"zhongguoren", u"中国人").available);
}

TEST_F(StoreLongCompletions, PairAuditRefusesBadPairsAndCachesMisses) {
  // Each pair fails a single check: the same completion once its separators are removed, an empty
  // baseline pinyin, a blank baseline text, a challenger pinyin without letters, and an empty
  // challenger text.
  const struct {
    std::u16string bp, bt, cp, ct;
  } refused[] = {
      {u"zhongguoren", u"中国人", u"zhong'guo'ren", u"中国人"},  // the same completion twice
      {u"", u"中国人", u"zhongguohua", u"中国话"},
      {u"zhongguoren", u" ", u"zhongguohua", u"中国话"},
      {u"zhongguoren", u"中国人", u"'", u"中国话"},
      {u"zhongguoren", u"中国人", u"zhongguohua", u""},
  };
  for (const auto& c : refused) {
    const TkxOneKeyCompletionPairAudit result = audit(u"中国", c.bp, c.bt, c.cp, c.ct);
    EXPECT_FALSE(result.available);
    // The helper preset 77, so zero shows that the audit is reset before the pair is refused.
    EXPECT_EQ(result.keep_count, 0);
  }
  // Refused pairs return before the cache is reached, so they take up no entries.
  EXPECT_TRUE(s().m_long_completions.m_one_key_completion_pair_audit_cache.empty());

  // No verdict for this pair: read once, then answered from the cache.
  ASSERT_FALSE(audit(u"中国", u"zhongguoren", u"中国人", u"zhongguoshi", u"中国式").available);
  // Adds the missing verdict behind the store's back. The remembered miss goes on answering until
  // the caches are emptied.
  ASSERT_TRUE(fx.exec_under(dict,
                            u"INSERT INTO dict_base_completion_pair_audit(context_width, context_suffix, "
                            u"typed_prefix, baseline_full_pinyin, baseline_text, challenger_full_pinyin, "
                            u"challenger_text, decision) VALUES(0, '', 'zhongguo', 'zhongguoren', '中国人', "
                            u"'zhongguoshi', '中国式', 1);"));
  EXPECT_FALSE(audit(u"中国", u"zhongguoren", u"中国人", u"zhongguoshi", u"中国式").available);
  note_user_data_written(s());
  EXPECT_TRUE(audit(u"中国", u"zhongguoren", u"中国人", u"zhongguoshi", u"中国式").available);
}

TEST_F(StoreLongCompletions, NoBaseDatabaseAnswersNothing) {
  TkxSqliteDictionary user_only(u"", fx.user_path(), false);
  ASSERT_TRUE(user_only.open());
  // Starts with one default element, and the evidence list below does too, so an empty list
  // afterwards proves the lookup cleared it even though it had no base database to ask.
  TkxLongOneKeyCompletionList results{{}};
  EXPECT_FALSE(user_only.lookup_long_one_key_completions(k_anchor, results));
  EXPECT_TRUE(results.empty());
  TkxOneKeyCompletionCompetitionEvidenceList evidence{{}};
  EXPECT_FALSE(user_only.lookup_one_key_completion_competition(u"zhongguo", u"", evidence));
  EXPECT_TRUE(evidence.empty());
  TkxOneKeyCompletionPairAudit result;
  // Preset to true for the same reason: the failed lookup must not leave an old verdict standing.
  result.available = true;
  EXPECT_FALSE(user_only.lookup_one_key_completion_pair_audit(u"zhongguo", u"", u"zhongguoren", u"中国人",
                                                              u"zhongguohua", u"中国话", result));
  EXPECT_FALSE(result.available);
}

}  // namespace
}  // namespace kx
