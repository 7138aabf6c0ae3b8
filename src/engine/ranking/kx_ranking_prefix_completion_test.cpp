/*
 * Checks how a partial head is completed by the dictionary word for its open pinyin, in the short
 * and the long form. A case fills the provider's exact entries and, where the word has to count as
 * known, the base words of that pinyin, then sets the query and its rows, runs a compose call on
 * the frame and compares texts, paths and debug notes. Entries, rows and notes live in one
 * fixture, so a second call sees what the first one left behind.
 */
#include "engine/ranking/kx_ranking_prefix_completion.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

struct TLoveYou {
  TkxDisplayFixture f;
  explicit TLoveYou(bool debug) : f(debug) {
    // 挨你 weighs 900 against 500 but carries a comment, so it is no complete entry and 爱你 has to
    // win.
    f.p().m_exact[u"aini"] = {weighted_rule(u"爱你", 500, 400), weighted_rule(u"挨你", 900, 100, u"x")};
    f.base(u"aini", {u"爱你"});
  }
};

TEST(DisplayPrefixCompletion, APronounHeadIsCompletedAndTheMarkerWrittenOnceInEveryMode) {
  for (bool debug : {false, true}) {
    TLoveYou run(debug);
    TkxDisplayFixture& f = run.f;
    f.query(u"woaini", {rule_candidate(u"我", 300, u"aini"), rule_candidate(u"握", 200, u"aini")});
    compose_direct_prefix_completion(TkxPassReach(f.e()).ranking_services(), f.frame);
    ASSERT_EQ(f.texts(), (std::vector<std::u16string>{u"我爱你", u"我", u"握"})) << debug;
    const TkxCandidate& made = f.e().candidates.m_candidates[0];
    // 400 is the score of 爱你, higher than the 300 of the partial 我; the larger of the two gets the
    // 16000 on top.
    EXPECT_EQ(made.score, 400 + 16000);
    EXPECT_TRUE(made.has_dict_weight);
    EXPECT_EQ(made.dict_weight, 500);
    EXPECT_TRUE(made.comment.empty());
    EXPECT_EQ(f.paths()[0], seg_path({u"我", u"爱你"}));
    // With empty notes before it, the marker stands without a leading space.
    EXPECT_EQ(f.e().last_lookup.m_last_lookup_debug_extra, u"prefdirect=1");
    // A second run moves the listed composition and writes no second marker.
    compose_direct_prefix_completion(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"我爱你", u"我", u"握"}));
    EXPECT_EQ(f.e().last_lookup.m_last_lookup_debug_extra, u"prefdirect=1");
  }
}

TEST(DisplayPrefixCompletion, AMarkerInsideALongerOneCountsAsWritten) {
  TLoveYou run(false);
  run.f.query(u"woaini", {rule_candidate(u"我", 300, u"aini")});
  // This note contains "prefdirect=1" as its ending, so a plain substring search already finds the
  // marker.
  run.f.e().last_lookup.m_last_lookup_debug_extra = u"shortprefdirect=1";
  compose_direct_prefix_completion(TkxPassReach(run.f.e()).ranking_services(), run.f.frame);
  EXPECT_EQ(run.f.texts()[0], u"我爱你");
  EXPECT_EQ(run.f.e().last_lookup.m_last_lookup_debug_extra, u"shortprefdirect=1");
}

TEST(DisplayPrefixCompletion, HeadsAndRestsThatAreNotCompleted) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidate partial;
  };
  const Case cases[] = {
      {"a one-character head before two syllables must be a pronoun or 最", u"taaini",
       rule_candidate(u"他", 1, u"aini")},
      {"a rest that is no full pinyin", u"woaini", rule_candidate(u"我爱", 1, u"n")},
      {"a rest of one syllable", u"woaini", rule_candidate(u"我爱", 1, u"ni")},
  };
  for (const Case& c : cases) {
    TLoveYou run(false);
    run.f.query(c.key, {c.partial});
    compose_direct_prefix_completion(TkxPassReach(run.f.e()).ranking_services(), run.f.frame);
    EXPECT_EQ(run.f.texts(), (std::vector<std::u16string>{c.partial.text})) << c.note;
    EXPECT_EQ(run.f.e().last_lookup.m_last_lookup_debug_extra, u"") << c.note;
  }
  // A completion that is neither a base nor a user entry of its pinyin.
  TkxDisplayFixture f(false);
  // The head, key and word are those of the first test; what is left out is the base call that
  // lists 爱你 under "aini".
  f.p().m_exact[u"aini"] = {weighted_rule(u"爱你", 500)};
  f.query(u"woaini", {rule_candidate(u"我", 300, u"aini")});
  compose_direct_prefix_completion(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"我"}));
}

TEST(DisplayPrefixCompletion, ADifferingFullLengthTopKeepsRowZero) {
  TLoveYou run(false);
  // 握矮泥 has three characters for three syllables and no comment, so it is a full-length complete
  // top. The composition goes to row 1 beneath it, whatever the scores say.
  run.f.query(u"woaini", {rule_candidate(u"握矮泥", 900), rule_candidate(u"我", 300, u"aini")});
  compose_direct_prefix_completion(TkxPassReach(run.f.e()).ranking_services(), run.f.frame);
  EXPECT_EQ(run.f.texts(), (std::vector<std::u16string>{u"握矮泥", u"我爱你", u"我"}));
}

TEST(DisplayPrefixCompletion, TheLongFormRunsOnlyAfterAKeyRepair) {
  for (bool repaired : {false, true}) {
    TkxDisplayFixture f(false);
    // The heavier 哪里 stands second on purpose: 500 against 400 must decide, not the order of the
    // entries.
    f.p().m_exact[u"nali"] = {weighted_rule(u"那里", 400), weighted_rule(u"哪里", 500)};
    f.base(u"nali", {u"哪里", u"那里"});
    f.query(u"womenjintianqunali", {rule_candidate(u"我们今天去", 900, u"nali")},
            {seg_path({u"我们", u"今天", u"去"})});
    ASSERT_EQ(f.frame.syllable_count, 7);
    // A non-empty normalized_from is the only difference between the two passes, so it alone turns
    // the long form on.
    if (repaired) f.e().last_lookup.m_last_lookup_normalized_from = u"womenjintianqunail";
    compose_direct_prefix_completion_long(TkxPassReach(f.e()).ranking_services(), f.frame);
    if (!repaired) {
      EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"我们今天去"}));
      continue;
    }
    EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"我们今天去哪里", u"我们今天去"}));
    // The head enters the path as one segment, although its own row was split into three.
    EXPECT_EQ(f.paths()[0], seg_path({u"我们今天去", u"哪里"}));
    EXPECT_EQ(f.e().last_lookup.m_last_lookup_debug_extra, u"prefdirect=1");
  }
}

}  // namespace
}  // namespace kx
