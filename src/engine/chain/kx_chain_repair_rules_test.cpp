/*
 * Runs the rewrite rules on small dictionaries made for each case and checks the answer, the new
 * text and the segment path. A row names the pinyin key, the exact word lists behind the provider
 * and the expected result; the fixture turns the key into a search context, and the rule is then
 * called at syllable 0. Several keys carry a further syllable such as ren behind the part under
 * test, so the rule works on a prefix of the key. Weights often sit exactly on a floor or one
 * point below it, to pin down where a rule starts to act.
 */
#include "engine/chain/kx_chain_repair_rules.h"

#include <gtest/gtest.h>

#include <map>

#include "common/kx_text.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/kit/testing/kx_scoring_provider.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

using TkxExact = std::map<std::u16string, TkxCandidateList>;

// One case for check_rule. The expected text also serves as the expected answer: an empty one
// means the rule must return false, and then the path is not looked at.
struct TkxRuleRow {
  const char* note;
  std::u16string key;
  TkxExact exact;
  bool traditional;
  std::u16string text;  // expected, empty for no rewrite
  std::u16string path;
};

// Builds a fresh fixture for each row, so no word list or context carries over from one case to
// the next. The rule arrives as a callable because the tested functions take different arguments.
template <class Rule>
void check_rule(const TkxRuleRow& row, Rule rule) {
  TkxChainFixture f(false, row.traditional);
  f.provider().m_exact = row.exact;
  TkxChunkChainSearchContext& sc = f.set_up(row.key);
  TkxReadingPiece out;
  const bool rewrote = rule(sc, out);
  // The text and path are compared only after a rewrite, so a rule that wrongly declines reports
  // one failure and not three.
  EXPECT_EQ(rewrote, !row.text.empty()) << row.note;
  if (rewrote) {
    EXPECT_EQ(out.text, row.text) << row.note;
    EXPECT_EQ(out.path, row.path) << row.note;
  }
}

// Covers both ways into a phrase, yi before a measure syllable and a closing ba, in both character
// variants. The word lists are empty because this rule needs only its character table.
TEST(ChainRepairRules, MeasurePhrases) {
  struct Row {
    TkxRuleRow rule;
    std::int32_t units;
    std::u16string segment;
  };
  // In the refusals, "yi ci ren" over 3 units fails since ren has no phrase character, 一各人 over 2
  // units fails on its three characters, and the key "yige" has two syllables where 3 units are
  // asked for.
  const std::vector<Row> rows = {
      {{"yi ge", u"yigeren", {}, false, u"一个", seg_path({u"一", u"个"})}, 2, u"一各"},
      {{"yi ge, traditional", u"yigeren", {}, true, u"一個", seg_path({u"一", u"個"})}, 2, u"一各"},
      {{"ge ba", u"gebaren", {}, false, u"个吧", seg_path({u"个", u"吧"})}, 2, u"各把"},
      {{"yi xia ba", u"yixiaba", {}, false, u"一下吧", seg_path({u"一", u"下", u"吧"})}, 3, u"一下把"},
      {{"ba ba is no measure phrase", u"babaren", {}, false, u"", u""}, 2, u"爸爸"},
      {{"already right", u"yiciren", {}, false, u"", u""}, 2, u"一次"},
      {{"a syllable without a phrase character", u"yiciren", {}, false, u"", u""}, 3, u"一刺人"},
      {{"segment length differs", u"yigeren", {}, false, u"", u""}, 2, u"一各人"},
      {{"runs past the key", u"yige", {}, false, u"", u""}, 3, u"一各人"},
  };
  for (const Row& row : rows)
    check_rule(row.rule, [&](TkxChunkChainSearchContext& sc, TkxReadingPiece& out) {
      return rewrite_measure_phrase_segment(sc, 0, row.units, row.segment, out);
    });
}

// The word in front of the tail is looked up afresh, which is why 好想乐 comes back as 好像了: 好像 is the
// listed word for hao xiang, and 好想 is not listed.
TEST(ChainRepairRules, FunctionTails) {
  struct Row {
    TkxRuleRow rule;
    std::u16string segment;
  };
  // The pair of weights 900 and 239 brackets the floor of 240. 好想了 stays although 好像 is listed,
  // because its last character is already right, and ren gives no function character to split off.
  const std::vector<Row> rows = {
      {{"a le tail written 乐",
        u"haoxiangle",
        {{u"haoxiang", {entry(u"好像", 900)}}},
        false,
        u"好像了",
        seg_path({u"好像", u"了"})},
       u"好想乐"},
      {{"already ends in 了", u"haoxiangle", {{u"haoxiang", {entry(u"好像", 900)}}}, false, u"", u""}, u"好想了"},
      {{"no word of 240", u"haoxiangle", {{u"haoxiang", {entry(u"好像", 239)}}}, false, u"", u""}, u"好想乐"},
      {{"a syllable without a function character",
        u"haoxiangren",
        {{u"haoxiang", {entry(u"好像", 900)}}},
        false,
        u"",
        u""},
       u"好想人"},
      {{"a function character of the repairs' table",
        u"zhuozishang",
        {{u"zhuozi", {entry(u"桌子", 900)}}},
        false,
        u"桌子上",
        seg_path({u"桌子", u"上"})},
       u"桌子伤"},
  };
  for (const Row& row : rows)
    check_rule(row.rule, [&](TkxChunkChainSearchContext& sc, TkxReadingPiece& out) {
      return split_function_tail_segment(sc, 0, 3, row.segment, out);
    });
}

// Checks which split wins as well as whether one happens, so several lists offer more than one
// possible split and the expected path tells them apart.
TEST(ChainRepairRules, PairResplits) {
  struct Row {
    TkxRuleRow rule;
    std::int32_t u1;
    std::u16string s1;
    std::int32_t u2;
    std::u16string s2;
  };
  // One point under the 500 that protects a word standing before its function character.
  TkxCandidate weak = entry(u"我们", 499);
  // Both dictionaries also list 门得 for men de, so another split is available in either case. At
  // 500 the pair 我们 + 的 is kept in spite of it; at 499 it becomes 我 + 门得, because 1+2 is tried
  // before 2+1.
  const TkxExact strong_word = {{u"women", {entry(u"我们", 500)}}, {u"mende", {entry(u"门得", 900)}}};
  const TkxExact weak_word = {{u"women", {weak}}, {u"mende", {entry(u"门得", 900)}}};
  // With 对他们 listed as well, 对他们 + 的 would give the same text as the three-part split. Only the
  // path shows that 对 + 他们 + 的 was tried first.
  const TkxExact dui = {{u"tamen", {entry(u"他们", 900)}}, {u"duitamen", {entry(u"对他们", 900)}}};
  // In the row where no alternative differs, 我们 at 400 is too light to be protected but heavy
  // enough for the floor of 240. The 2+1 split therefore finds it and arrives at the text already
  // there, which counts as no rewrite.
  const std::vector<Row> rows = {
      {{"word then particle",
        u"womende",
        {{u"women", {entry(u"我们", 900)}}},
        false,
        u"我们的",
        seg_path({u"我们", u"的"})},
       2,
       u"我门",
       1,
       u"的"},
      {{"a strong word before its particle stays", u"womende", strong_word, false, u"", u""}, 2, u"我们", 1, u"的"},
      {{"a weaker word before its particle is re-split", u"womende", weak_word, false, u"我门得",
        seg_path({u"我", u"门得"})},
       2,
       u"我们",
       1,
       u"的"},
      {{"function character, word, particle goes first", u"duitamende", dui, false, u"对他们的",
        seg_path({u"对", u"他们", u"的"})},
       2,
       u"对他",
       2,
       u"门的"},
      {{"no alternative differs", u"womende", {{u"women", {entry(u"我们", 400)}}}, false, u"", u""},
       2,
       u"我们",
       1,
       u"的"},
      {{"two syllables are not a pair", u"womende", {{u"women", {entry(u"我们", 900)}}}, false, u"", u""},
       1,
       u"我",
       1,
       u"门"},
  };
  for (const Row& row : rows)
    check_rule(row.rule, [&](TkxChunkChainSearchContext& sc, TkxReadingPiece& out) {
      return resplit_two_segments(sc, 0, row.u1, row.s1, row.u2, row.s2, out);
    });
}

// Pins the margin of 240 between the outer pair and the middle word, using two middle weights that
// lie a single score point apart.
TEST(ChainRepairRules, OneTwoOneRegrouping) {
  struct Row {
    const char* note;
    std::int32_t middle_weight;
    std::u16string middle_text;
    bool regrouped;
  };
  // Both outer words select at 306 + 3072 each; a middle word of weight w
  // selects at 240 + (w - 240) / 10 + 3072.
  const std::vector<Row> rows = {
      {"a much heavier middle word stands", 40000, u"门西", false},
      {"outer words exactly 240 above the middle one regroup", 32280, u"门西", true},
      {"one point less and the middle stands", 32290, u"门西", false},
      {"a middle word that is not the segment", 40000, u"们喜", true},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact[u"women"] = {entry(u"我们", 900)};
    f.provider().m_exact[u"xihuan"] = {entry(u"喜欢", 900)};
    // The outer pair scores 3378 + 3378 = 6756. A middle weight of 32280 scores 240 + 3204 + 3072
    // = 6516, and adding 240 gives exactly 6756, which is not above the pair, so it regroups.
    // Weight 32290 scores 6517 and stands. For 们喜 the weight does not matter, since it is not the
    // segment 门西.
    f.provider().m_exact[u"menxi"] = {entry(row.middle_text, row.middle_weight)};
    TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuan");
    TkxReadingPiece out;
    EXPECT_EQ(regroup_one_two_one(sc, 0, u"我", u"门西", u"环", out), row.regrouped) << row.note;
    if (row.regrouped) {
      EXPECT_EQ(out.path, seg_path({u"我们", u"喜欢"})) << row.note;
    }
  }
}

// Exercises the three regroupings that do not compare the new words with the old ones, so their
// word floors and the changed text decide the outcome.
TEST(ChainRepairRules, OtherRegroupings) {
  struct Row {
    const char* note;
    std::u16string key;
    TkxExact exact;
    std::vector<std::u16string> segments;
    std::u16string path;  // empty for no rewrite
  };
  // Each word sits exactly on 800, the floor of the 1+2+2+1 rule; for the 2+1+1 rows, where 240 is
  // enough, the same lists are more than heavy enough.
  const TkxExact six = {
      {u"women", {entry(u"我们", 800)}}, {u"xihuan", {entry(u"喜欢", 800)}}, {u"chifan", {entry(u"吃饭", 800)}}};
  TkxExact six_weak = six;
  // Lowering a single pair by one point must stop the whole rewrite, as the rule does not accept
  // two good pairs out of three.
  six_weak[u"chifan"] = {entry(u"吃饭", 799)};
  // The second row already reads 我们喜欢 and differs from the result only in its boundaries, so it is
  // refused. The 1+2+2 rows put the left word at its floor of 240 and move the right one from 800
  // to 799.
  const std::vector<Row> rows = {
      {"2+1+1", u"womenxihuan", six, {u"我门", u"喜", u"欢"}, seg_path({u"我们", u"喜欢"})},
      {"2+1+1 into its own text", u"womenxihuan", six, {u"我们", u"喜", u"欢"}, u""},
      {"1+2+2",
       u"womenxihuanni",
       {{u"women", {entry(u"我们", 240)}}, {u"xihuanni", {entry(u"喜欢你", 800)}}},
       {u"我", u"门西", u"环你"},
       seg_path({u"我们", u"喜欢你"})},
      {"1+2+2 needs 800 on the right",
       u"womenxihuanni",
       {{u"women", {entry(u"我们", 240)}}, {u"xihuanni", {entry(u"喜欢你", 799)}}},
       {u"我", u"门西", u"环你"},
       u""},
      {"1+2+2+1", u"womenxihuanchifan", six, {u"我", u"门西", u"环吃", u"饭"}, seg_path({u"我们", u"喜欢", u"吃饭"})},
      {"1+2+2+1 with one weaker pair", u"womenxihuanchifan", six_weak, {u"我", u"门西", u"环吃", u"饭"}, u""},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact = row.exact;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    TkxReadingPiece out;
    const std::vector<std::u16string>& s = row.segments;
    bool rewrote = false;
    // The shape of the segments selects the rule: four segments mean 1+2+2+1, a first segment of
    // two characters means 2+1+1, and the rest are 1+2+2.
    if (s.size() == 4)
      rewrote = regroup_one_two_two_one(sc, 0, s[0], s[1], s[2], s[3], out);
    else if (count_text_units(s[0]) == 2)
      rewrote = regroup_two_one_one(sc, 0, s[0], s[1], s[2], out);
    else
      rewrote = regroup_one_two_two(sc, 0, s[0], s[1], s[2], out);
    EXPECT_EQ(rewrote, !row.path.empty()) << row.note;
    if (rewrote) {
      EXPECT_EQ(out.path, row.path) << row.note;
    }
  }
}

// Covers the strict and loose leads, the extra conditions after 的 and 和, the closing character and
// the choice among several words.
TEST(ChainRepairRules, FunctionCharacterSpans) {
  struct Row {
    TkxRuleRow rule;
    std::int32_t span;
    std::u16string current;
  };
  // A weight of 500 is just enough after a strict lead and too little after a loose one, so the
  // same list serves rows of both kinds.
  const TkxExact pengyou = {{u"pengyou", {entry(u"朋友", 500)}}};
  // In the row for de shi shi, 事实 is heavier but does not start with 是, so 是是 at 600 is taken;
  // that weight passes only because the lead is strict. In the row with four words, 朋友 at 5000
  // wins among the first three, and 蓬友 at 90000 is not considered because it comes fourth.
  const std::vector<Row> rows = {
      {{"a strict connector lead needs 500", u"hepengyouren", pengyou, false, u"和朋友", seg_path({u"和", u"朋友"})},
       3,
       u"喝朋友"},
      {{"a closing particle over four syllables", u"hepengyoude", pengyou, false, u"和朋友的",
        seg_path({u"和", u"朋友", u"的"})},
       4,
       u"喝朋友得"},
      {{"four syllables need a closing character", u"hepengyouren", pengyou, false, u"", u""}, 4, u"喝朋友人"},
      {{"bu is strict and no connector", u"bupengyouren", pengyou, false, u"", u""}, 3, u"布朋友"},
      {{"zai is strict and no connector", u"zaipengyouren", pengyou, false, u"", u""}, 3, u"再朋友"},
      {{"a loose lead needs 800", u"tapengyouren", pengyou, false, u"", u""}, 3, u"塔朋有"},
      {{"a loose lead with 800",
        u"tapengyouren",
        {{u"pengyou", {entry(u"朋友", 800)}}},
        false,
        u"他朋友",
        seg_path({u"他", u"朋友"})},
       3,
       u"塔朋有"},
      {{"a loose lead keeps a middle that is listed",
        u"tapengyouren",
        {{u"pengyou", {entry(u"朋友", 800)}}},
        false,
        u"",
        u""},
       3,
       u"塔朋友"},
      {{"after 和 no word ending in 的", u"hewoderen", {{u"wode", {entry(u"我的", 900)}}}, false, u"", u""},
       3,
       u"喝我的"},
      {{"after 的 the word starts with the next function character",
        u"deshishiren",
        {{u"shishi", {entry(u"事实", 900), entry(u"是是", 600)}}},
        false,
        u"的是是",
        seg_path({u"的", u"是是"})},
       3,
       u"的事实"},
      {{"de before a syllable without a function character",
        u"derenmenhao",
        {{u"renmen", {entry(u"人们", 900)}}},
        false,
        u"",
        u""},
       3,
       u"得人们"},
      {{"the best of the first three by damped weight",
        u"hepengyouren",
        {{u"pengyou", {entry(u"朋有", 600), entry(u"朋友", 5000), entry(u"棚友", 900), entry(u"蓬友", 90000)}}},
        false,
        u"和朋友",
        seg_path({u"和", u"朋友"})},
       3,
       u"喝朋有"},
      {{"the span already reads so", u"hepengyouren", pengyou, false, u"", u""}, 3, u"和朋友"},
  };
  for (const Row& row : rows)
    check_rule(row.rule, [&](TkxChunkChainSearchContext& sc, TkxReadingPiece& out) {
      return rewrite_function_char_span(sc, 0, row.span, row.current, out);
    });
}

// shu gives no function character, so 书 passes through as a segment of its own and the walk moves
// on one syllable. There the four-syllable span he peng you de matches and takes the rest of the
// key in one step.
TEST(ChainRepairRules, PrefixShiftAlongAReading) {
  TkxChainFixture f;
  f.provider().m_exact[u"pengyou"] = {entry(u"朋友", 900)};
  TkxChunkChainSearchContext& sc = f.set_up(u"shuhepengyoude");
  TkxReadingPiece out;
  ASSERT_TRUE(shift_function_char_spans(sc, u"书喝朋友得", out));
  EXPECT_EQ(out.text, u"书和朋友的");
  EXPECT_EQ(out.path, seg_path({u"书", u"和", u"朋友", u"的"}));
  EXPECT_FALSE(shift_function_char_spans(sc, u"书喝朋友", out)) << "fewer characters than syllables";
  EXPECT_FALSE(shift_function_char_spans(sc, u"书喝朋友得了", out)) << "more characters than syllables";
  // Spans that already read as the rule would write them are no rewrite, so a second run over the
  // corrected text answers false.
  EXPECT_FALSE(shift_function_char_spans(sc, u"书和朋友的", out)) << "nothing to shift";
}

}  // namespace
}  // namespace kx
