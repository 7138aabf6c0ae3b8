/*
 * Checks both head-split steps on xian and xi'an: where the partial is inserted and with what
 * score, when the step stays out, and how the stored split reorders and prunes the list.
 * Dictionary entries and character readings are set on the fixture's provider before the query,
 * and the resulting row texts are compared in full, so a lost or extra row fails as well.
 */
#include "engine/ranking/kx_ranking_head_splits.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayHeadSplits, XianGetsTheBestWordOfXiAsAPartialOpenOnAn) {
  TkxDisplayFixture f(false);
  f.p().m_lookup[u"xian"] = {rule_candidate(u"先", 900), rule_candidate(u"西安", 800)};
  // 西 and 习 tie at 600; the earlier one must win, since a later entry needs a strictly higher
  // score.
  f.p().m_lookup[u"xi"] = {rule_candidate(u"西", 600), rule_candidate(u"喜", 500), rule_candidate(u"习", 600)};
  f.p().m_lookup[u"xia"] = {rule_candidate(u"下", 900)};
  f.query(u"xian", {rule_candidate(u"先", 900), rule_candidate(u"西安", 800), rule_candidate(u"仙女", 700)},
          {u"a", u"b", u"c"});
  add_head_split_partial_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  // Only xi + an splits before a zero-initial syllable (x + ian and xia + n
  // do not); the partial goes right after the first two-character word.
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"先", u"西安", u"西", u"仙女"}));
  EXPECT_EQ(f.e().candidates.m_candidates[2].comment, u"an");
  // The head's score of 600 plus 64.
  EXPECT_EQ(f.e().candidates.m_candidates[2].score, 664);
  EXPECT_EQ(f.paths(), (TkxStringArray{u"a", u"b", u"", u"c"}));
  // A second run finds the partial in place.
  add_head_split_partial_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.e().candidates.m_candidates.size(), 4u);
}

TEST(DisplayHeadSplits, LongKeysAndTypedApostrophesGetNoHeadPartials) {
  // The first key fails on its apostrophe, the second on its 12 letters, over the limit of 8.
  for (const char16_t* key : {u"xi'an", u"xianxianxian"}) {
    TkxDisplayFixture f(false);
    f.p().m_lookup[u"xi"] = {rule_candidate(u"西", 600)};
    f.query(key, {rule_candidate(u"先", 900), rule_candidate(u"西安", 800)});
    add_head_split_partial_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"先", u"西安"})) << u8(key);
  }
}

// Gives single-character readings only: 西 and 喜 read xi and 安 reads an, so 鲜安 does not spell the
// split.
struct TXiAn {
  TkxDisplayFixture f{false};
  TXiAn() { f.readings({{u"xi", u"西"}, {u"an", u"安"}, {u"xi", u"喜"}}); }
};

TEST(DisplayHeadSplits, TheTypedSplitBringsACorrectSpellingToTheTopAndDropsWrongOnes) {
  TXiAn run;
  TkxDisplayFixture& f = run.f;
  // 喜 open on "an" is the head partial that allows dropping. 鲜安 has full length but the wrong head
  // and goes; 先 has one character for two syllables and is not judged.
  f.query(u"xi'an", {rule_candidate(u"先", 900), rule_candidate(u"鲜安", 800), rule_candidate(u"西安", 100),
                     rule_candidate(u"喜", 50, u"an")});
  ASSERT_EQ(f.frame.syllable_count, 2);
  promote_head_tail_split_complete_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"西安", u"先", u"喜"}));
  EXPECT_EQ(f.frame.head_tail_head_key, u"xi");
  EXPECT_EQ(f.frame.head_tail_tail_key, u"an");
  // The split is kept for the request, also once the typed text changed.
  f.e().composition.m_composition_text = u"xian";
  // Without the apostrophe the stored xi + an must still apply: 喜安 spells it and leads despite its
  // score of 10.
  f.e().candidates.m_candidates = {rule_candidate(u"先", 900), rule_candidate(u"喜安", 10),
                                   rule_candidate(u"喜", 50, u"an")};
  promote_head_tail_split_complete_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"喜安", u"先", u"喜"}));
}

TEST(DisplayHeadSplits, AListedBaseWordOfTheWholeKeyExemptsTheList) {
  for (bool repaired : {false, true}) {
    TXiAn run;
    TkxDisplayFixture& f = run.f;
    // The weight of 100 is below the 160 asked of rule entries, so the exemption rests on the base
    // listing in the next line.
    f.p().m_exact[u"xian"] = {weighted_rule(u"鲜安", 100)};
    f.base(u"xian", {u"鲜安"});
    f.query(u"xi'an", {rule_candidate(u"鲜安", 800), rule_candidate(u"西安", 100), rule_candidate(u"喜", 50, u"an")});
    if (repaired) f.e().last_lookup.m_last_lookup_normalized_from = u"xain";
    promote_head_tail_split_complete_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    // The base word is exact-backed and stays either way; after a key
    // repair the exemption does not hold and the split's spelling leads.
    EXPECT_EQ(f.texts(), repaired ? (std::vector<std::u16string>{u"西安", u"鲜安", u"喜"})
                                  : (std::vector<std::u16string>{u"鲜安", u"西安", u"喜"}))
        << repaired;
  }
}

// No row is open on "an" and none gets made from the dictionary, so the function returns before
// the dropping step and even the misread 鲜安 stays.
TEST(DisplayHeadSplits, WithoutAHeadPartialNothingIsDropped) {
  TXiAn run;
  TkxDisplayFixture& f = run.f;
  f.query(u"xi'an", {rule_candidate(u"鲜安", 800), rule_candidate(u"先", 100)});
  promote_head_tail_split_complete_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"鲜安", u"先"}));
}

}  // namespace
}  // namespace kx
