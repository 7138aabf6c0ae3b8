/*
 * Runs each pruning pass on small hand-built lists and checks which rows are left and in what
 * order. The fixture's provider is filled through f.p() and f.base, the query with its rows and
 * paths through f.query, and the result is read from texts() and paths(). Dictionary data must be
 * in place before the pass is called, because the passes ask the provider while they judge.
 */
#include "engine/ranking/kx_ranking_pruning.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

// Three words carry a penalty of 3 under shiyan, yet only 实验 goes: 试验 is a base entry and 湿眼 has a
// comment, so it is not a complete row. 石岩 has no penalty at all.
TEST(DisplayPruning, PenalisedCompleteRowsGoUnlessTheyAreBaseEntries) {
  TkxDisplayFixture f(false);
  for (const char16_t* t : {u"实验", u"试验", u"湿眼"}) f.p().m_penalties[testing::join_key({u"shiyan", t})] = 3;
  f.base(u"shiyan", {u"试验"});
  f.query(u"shiyan",
          {rule_candidate(u"实验", 1), rule_candidate(u"试验", 1), rule_candidate(u"湿眼", 1, u"x"),
           rule_candidate(u"石岩", 1)},
          {u"p0", u"p1", u"p2", u"p3"});
  drop_penalized_non_base_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"试验", u"湿眼", u"石岩"}));
  // p0 left together with its row; otherwise each remaining text would sit beside its neighbour's
  // path.
  EXPECT_EQ(f.paths(), (TkxStringArray{u"p1", u"p2", u"p3"}));
}

// The typed text xi'an with the readings of its two pieces.
struct TXiAnList {
  TkxDisplayFixture f{false};
  explicit TXiAnList(TkxCandidateList list) {
    // xi gets two characters, so 喜 passes the reading test and can fail only on its comment. No
    // lookup result is set for the typed text, so 西安 has to pass character by character.
    f.readings({{u"xi", u"西"}, {u"an", u"安"}, {u"xi", u"喜"}});
    f.p().m_exact[u"xi"] = {rule_candidate(u"西", 1)};
    f.query(u"xi'an", std::move(list));
  }
};

TEST(DisplayPruning, ApostrophesAreHardBoundaries) {
  TXiAnList run({rule_candidate(u"先", 1), rule_candidate(u"西安", 1), rule_candidate(u"鲜案", 1),
                 rule_candidate(u"西", 1, u"an"), rule_candidate(u"喜", 1, u"n"), rule_candidate(u"xian", 1, u"an"),
                 rule_candidate(u"嫌", 1, u"an")});
  ASSERT_EQ(run.f.frame.syllable_count, 2);
  drop_apostrophe_boundary_violations(TkxPassReach(run.f.e()).ranking_services(), run.f.frame);
  // 先 is one character for two syllables and is not judged; 鲜案 reads
  // neither piece; 喜 leaves the wrong rest; 嫌 does not read xi; a Latin
  // partial always stays.
  EXPECT_EQ(run.f.texts(), (std::vector<std::u16string>{u"先", u"西安", u"西", u"xian"}));
}

// 鲜案 fails the reading test for xi'an, as the previous test shows. Here the lookup of the typed
// text lists it without a comment, and that is accepted before any character is read.
TEST(DisplayPruning, TheTypedTextsOwnLookupVouchesForAWholeCandidate) {
  TXiAnList run({rule_candidate(u"鲜案", 1)});
  run.f.p().m_lookup[u"xi'an"] = {rule_candidate(u"鲜案", 5)};
  drop_apostrophe_boundary_violations(TkxPassReach(run.f.e()).ranking_services(), run.f.frame);
  EXPECT_EQ(run.f.texts(), (std::vector<std::u16string>{u"鲜案"}));
  // An apostrophe at an end gives no segmentation, and nothing is judged.
  TkxDisplayFixture f(false);
  // The text does contain an apostrophe, so the pass gets beyond that search and stops at the
  // check on the number of pieces.
  f.query(u"xian'", {rule_candidate(u"鲜案", 1)});
  drop_apostrophe_boundary_violations(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"鲜案"}));
}

// Every case runs alone in a fresh fixture with one row, so the list size, 1 or 0, is the verdict.
TEST(DisplayPruning, UnbackedPartialsThatLookComposedGo) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidate candidate;
    // An empty path yields no segments, so those cases are decided by their text alone.
    std::u16string path;
    bool kept;
  };
  const Case cases[] = {
      {"numeral and measure word before le", u"yigele", rule_candidate(u"一个", 1, u"le"), u"", false},
      {"numeral and measure word before ren", u"yigeren", rule_candidate(u"一个", 1, u"ren"), u"", true},
      {"an unbacked head spelled character by character", u"zhongguoren", rule_candidate(u"钟过", 1, u"ren"),
       seg_path({u"钟", u"过"}), false},
      {"the same head with a word path", u"zhongguoren", rule_candidate(u"钟过", 1, u"ren"), u"钟过", true},
      {"an unbacked head ending in a numeral", u"zhongguoren", rule_candidate(u"钟五", 1, u"ren"), u"", false},
      {"a backed head spelled character by character", u"zhongguoren", rule_candidate(u"中国", 1, u"ren"),
       seg_path({u"中", u"国"}), true},
      {"letters after a head read as its comment", u"zhongguoren", rule_candidate(u"钟过ren", 1),
       seg_path({u"钟", u"过"}), false},
      {"a composed 第 for three syllables", u"diyige", rule_candidate(u"第一个", 1), seg_path({u"第", u"一个"}), false},
      {"a composed 第 that is a base entry", u"diyige", rule_candidate(u"第一各", 1), seg_path({u"第", u"一各"}), true},
      {"a composed 第 for four syllables", u"diyigeren", rule_candidate(u"第一个人", 1), seg_path({u"第", u"一个人"}),
       true},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    // Backs 中国 as the first two syllables of zhongguoren; 钟过 and 钟五 find nothing under the same
    // span.
    f.p().m_exact[u"zhongguo"] = {rule_candidate(u"中国", 900)};
    // 第一个 and 第一各 have paths of the same shape, so this entry alone makes their verdicts differ.
    f.base(u"diyige", {u"第一各"});
    f.query(c.key, {c.candidate}, {c.path});
    prune_unbacked_partial_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().size(), c.kept ? 1u : 0u) << c.note;
  }
}

// Covers both sides of the cap: 256 partials all stay, and of 300 the last 44 go. 你好 is complete
// and not counted, so both runs end with 256 + 1 = 257 rows.
TEST(DisplayPruning, OneCharacterPartialsAreCappedAtTwoHundredFiftySix) {
  for (std::size_t count : {256u, 300u}) {
    TkxDisplayFixture f(false);
    TkxCandidateList list;
    // Each row is a different character from U+4E00 upwards. The comment hao is longer than one
    // letter and nihao has two syllables, so each row counts towards the cap.
    for (std::size_t i = 0; i < count; ++i)
      list.push_back(rule_candidate(std::u16string(1, char16_t(0x4E00 + i)), 1, u"hao"));
    list.push_back(rule_candidate(u"你好", 1));
    f.query(u"nihao", list);
    prune_unbacked_partial_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
    ASSERT_EQ(f.texts().size(), 257u) << count;
    // Index 255 is the 256th partial, which shows that the front of the list survives.
    EXPECT_EQ(f.texts()[255], std::u16string(1, char16_t(0x4E00 + 255))) << count;
    EXPECT_EQ(f.texts().back(), u"你好") << count;
  }
}

// The manual clock stands at 100 throughout, so every elapsed time is 0 and mark() returns before
// it writes, in debug mode as well. The text already in the debug field must come through
// unchanged.
TEST(DisplayPruning, TheStepTimesAreNotedInDebugModeOnly) {
  TkxManualClock clock(100);
  set_current_clock(&clock);
  for (bool debug : {false, true}) {
    TkxDisplayFixture f(debug);
    f.query(u"nihao", {rule_candidate(u"你", 1, u"hao")});
    f.e().last_lookup.m_last_lookup_debug_extra = u"a=1";
    prune_unbacked_partial_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
    // No time passed: nothing to note either way.
    EXPECT_EQ(f.e().last_lookup.m_last_lookup_debug_extra, u"a=1") << debug;
  }
  // The clock is a local of this test, so the global pointer has to be cleared before it goes out
  // of scope.
  set_current_clock(nullptr);
}

// The two refusals come from opposite ends: for ren the scan runs back to 0, for 中国 it never
// leaves the end.
TEST(DisplayPruning, LetterTails) {
  std::u16string head, letters;
  EXPECT_TRUE(split_ascii_letter_tail(u"中国ren", head, letters));
  EXPECT_EQ(head, u"中国");
  EXPECT_EQ(letters, u"ren");
  EXPECT_FALSE(split_ascii_letter_tail(u"ren", head, letters));
  EXPECT_FALSE(split_ascii_letter_tail(u"中国", head, letters));
}

}  // namespace
}  // namespace kx
