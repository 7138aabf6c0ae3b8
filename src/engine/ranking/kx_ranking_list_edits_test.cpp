/*
 * Checks the list edits on short lists whose paths are as long as the rows or shorter, then the
 * rule that guards row 0. Most cases load a query with rows and paths into a fresh fixture, make
 * an edit and compare both lists, since a right row order can hide a path left behind. The
 * protection cases share TProtectedTop and change one fact at a time, so each verdict can be
 * traced to a single check.
 */
#include "engine/ranking/kx_ranking_list_edits.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

// The equal scores of 100 leave position as the one thing that tells the rows' ranks apart.
TkxCandidateList rows(std::initializer_list<const char16_t*> texts) {
  TkxCandidateList list;
  for (const char16_t* t : texts) list.push_back(rule_candidate(t, 100));
  return list;
}

// Four rows are given three paths, the third of them empty, so the moves cross the end of the path
// list in both directions.
TEST(DisplayListEdits, MovesCarryThePathsAndClampTheTarget) {
  struct Case {
    const char* note;
    std::int32_t from, to;
    std::vector<std::u16string> texts;
    TkxStringArray paths;
  };
  // In the first case 甲 goes to row 2 and takes p甲 along while 乙 and 丙 move up. In the second 丁
  // has no path to bring, so slot 0 becomes empty. In the third 99 is clamped to row 3, which has
  // no path slot, so p乙 is gone afterwards.
  const Case cases[] = {
      {"down", 0, 2, {u"乙", u"丙", u"甲", u"丁"}, {u"p乙", u"", u"p甲"}},
      {"up from beyond the paths", 3, 0, {u"丁", u"甲", u"乙", u"丙"}, {u"", u"p甲", u"p乙"}},
      {"a target past the end is the last row", 1, 99, {u"甲", u"丙", u"丁", u"乙"}, {u"p甲", u"", u""}},
      {"a source outside the list does nothing", -1, 0, {u"甲", u"乙", u"丙", u"丁"}, {u"p甲", u"p乙", u""}},
      {"nor past the end", 4, 0, {u"甲", u"乙", u"丙", u"丁"}, {u"p甲", u"p乙", u""}},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.query(u"jiayibingding", rows({u"甲", u"乙", u"丙", u"丁"}), {u"p甲", u"p乙", u""});
    move_display_candidate(TkxPassReach(f.e()).ranking_services(), c.from, c.to);
    EXPECT_EQ(f.texts(), c.texts) << c.note;
    EXPECT_EQ(f.paths(), c.paths) << c.note;
  }
}

TEST(DisplayListEdits, InsertionsGrowThePathsAndClampTheIndex) {
  TkxDisplayFixture f(false);
  f.query(u"ni");
  // The one-syllable query keeps top protection out of this test, so 尼 with index -3 is clamped to
  // 0 and really lands above 你.
  insert_display_candidate(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"你", 1), u"你",
                           0);  // an empty list
  insert_display_candidate(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"泥", 1), u"泥",
                           9);  // past the end appends
  insert_display_candidate(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"尼", 1), u"尼", -3);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"尼", u"你", u"泥"}));
  EXPECT_EQ(f.paths(), (TkxStringArray{u"尼", u"你", u"泥"}));
  // Cuts the path list to one entry for three rows. The insertion at 2 pads it to three before
  // adding 妮, which leaves an empty path on each side.
  f.e().segment_paths.m_candidate_segment_paths = {u"x"};
  insert_display_candidate(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"妮", 1), u"妮", 2);
  EXPECT_EQ(f.paths(), (TkxStringArray{u"x", u"", u"妮", u""}));
  // Adding at the top also adds an empty path at the front, so x stays with the row it belonged
  // to.
  insert_display_candidate_at_top(TkxPassReach(f.e()).ranking_services(), rule_candidate(u"拟", 1));
  EXPECT_EQ(f.texts().front(), u"拟");
  EXPECT_EQ(f.paths(), (TkxStringArray{u"", u"x", u"", u"妮", u""}));
}

// A full-length complete top backed as a base entry, with a two-word path.
struct TProtectedTop {
  // 实验 and 试验 are both exact entries of shiyan, at 900 and 400, so the top wins on weight. U+0003
  // separates the two segments of its path, which the check against shorter candidates counts.
  TkxDisplayFixture f{false};
  TProtectedTop() {
    f.p().m_exact[u"shiyan"] = {weighted_rule(u"实验", 900), weighted_rule(u"试验", 400)};
    f.base(u"shiyan", {u"实验", u"试验"});
    f.query(u"shiyan", {weighted_rule(u"实验", 900)}, {u"实\u0003验"});
  }
};

// The list has one row when 试验 arrives, so row 1 is its end and the insertion appends.
TEST(DisplayListEdits, AnInsertAtTheTopOfAProtectedOneRowListLandsAtRowOne) {
  TProtectedTop t;
  insert_display_candidate(TkxPassReach(t.f.e()).ranking_services(), t.f.frame, weighted_rule(u"试验", 400), u"试验",
                           0);
  EXPECT_EQ(t.f.texts(), (std::vector<std::u16string>{u"实验", u"试验"}));
  // The promotion of row 0 moves nothing; of row 1 it stops at row 1, and the
  // guarded move leaves the visible cache valid when nothing moved.
  promote_display_candidate(TkxPassReach(t.f.e()).ranking_services(), t.f.frame, 0);
  // The target is the smaller of 1 and n - 1, here 1, so the row is moved onto itself.
  promote_display_candidate(TkxPassReach(t.f.e()).ranking_services(), t.f.frame, 1);
  // Set by hand so the check below can tell a move that returned early from one that marked the
  // page stale.
  t.f.e().visible.m_visible_candidates_cache_valid = true;
  move_display_candidate_guarded(TkxPassReach(t.f.e()).ranking_services(), t.f.frame, 1, 0);
  EXPECT_EQ(t.f.texts(), (std::vector<std::u16string>{u"实验", u"试验"}));
  EXPECT_TRUE(t.f.e().visible.m_visible_candidates_cache_valid);
  // A user word is never held back.
  insert_display_candidate(TkxPassReach(t.f.e()).ranking_services(), t.f.frame, user_candidate(u"湿眼", 1), u"", 0);
  EXPECT_EQ(t.f.texts().front(), u"湿眼");
}

// Each case starts from the same protected top, and its setup changes at most one thing before the
// verdict is asked for.
TEST(DisplayListEdits, TheTopIsProtectedOnlyByBetterEvidence) {
  struct Case {
    const char* note;
    TkxCandidate candidate;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*setup)(TkxDisplayFixture&);
    bool protected_top;
  };
  // The equal-weight case raises 试验 to 900, and a tie does not protect. 湿烟 is no exact entry while
  // the top is one, so the top stays. For the shorter 是, with weight 1, the top needs 1 + 2400 =
  // 2401: 900 falls short, and 2401 just reaches it.
  const Case cases[] = {
      {"a lighter exact entry", weighted_rule(u"试验", 400), [](TkxDisplayFixture&) {}, true},
      {"an exact entry of equal weight", weighted_rule(u"试验", 900),
       [](TkxDisplayFixture& f) { f.p().m_exact[u"shiyan"][1].dict_weight = 900; }, false},
      {"a learned choice", weighted_rule(u"试验", 400),
       [](TkxDisplayFixture& f) {
         // A bonus of 5 against none for 实验 is compared before the weights, so 400 against 900 no
         // longer counts.
         f.p().m_query_choice_bonus[testing::join_key({u"shiyan", u"试验"})] = 5;
       },
       false},
      {"a text that is no exact entry against the top", rule_candidate(u"湿烟", 1), [](TkxDisplayFixture&) {}, true},
      {"the top's own text", rule_candidate(u"实验", 1), [](TkxDisplayFixture&) {}, false},
      {"a partial top is never protected", weighted_rule(u"试验", 400),
       [](TkxDisplayFixture& f) { f.e().candidates.m_candidates[0].comment = u"x"; }, false},
      {"a shorter candidate against a light top", rule_candidate(u"是", 1), [](TkxDisplayFixture&) {}, false},
      {"a shorter candidate against a top 2400 heavier with two segments", rule_candidate(u"是", 1),
       [](TkxDisplayFixture& f) { f.e().candidates.m_candidates[0].dict_weight = 2401; }, true},
  };
  for (const Case& c : cases) {
    TProtectedTop t;
    c.setup(t.f);
    // The setup may have changed the dictionary after the query was loaded, so the lookup caches
    // are renewed before the verdict reads it.
    t.f.e().lookup_caches.on_new_lookup();
    EXPECT_EQ(is_top_protected_against(TkxPassReach(t.f.e()).ranking_services(), t.f.frame, c.candidate),
              c.protected_top)
        << c.note;
  }
  // A one-syllable query has no protected top.
  TkxDisplayFixture one(false);
  // The top is complete and heavy, so it is the syllable count below 2 that leaves it unprotected.
  one.query(u"shi", {weighted_rule(u"是", 900)});
  EXPECT_FALSE(is_top_protected_against(TkxPassReach(one.e()).ranking_services(), one.frame, rule_candidate(u"事", 1)));
}

// haoleba ends in ba, so 吧 is expected. A text of two units for three syllables, or one with a
// comment, gives 0 rather than -1, because the test does not apply to it.
TEST(DisplayListEdits, ParticleTailAgreementReadsTheLastSyllable) {
  TkxDisplayFixture f(false);
  f.query(u"haoleba");
  EXPECT_EQ(particle_tail_agreement(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"好了吧", 1)), 1);
  EXPECT_EQ(particle_tail_agreement(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"好了把", 1)), -1);
  EXPECT_EQ(particle_tail_agreement(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"好了", 1)), 0);
  EXPECT_EQ(
      particle_tail_agreement(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"好了吧", 1, u"x")), 0);
  // Two syllables are below the minimum of three, so the ending is not looked at.
  f.query(u"haoren");
  EXPECT_EQ(particle_tail_agreement(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"好人", 1)), 0);
}

// Once 乙 is gone, 丁 moves from row 3, which had no path, to row 2, whose slot still held p丙; the
// slot must be emptied or 丁 would take over that path.
TEST(DisplayListEdits, CompactionKeepsOrderAndPaths) {
  TkxDisplayFixture f(false);
  f.query(u"jiayibing", rows({u"甲", u"乙", u"丙", u"丁"}), {u"p甲", u"p乙", u"p丙"});
  drop_display_candidates_if(TkxPassReach(f.e()).ranking_services(),
                             [](const TkxCandidate& c) { return c.text == u"乙"; });
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"甲", u"丙", u"丁"}));
  EXPECT_EQ(f.paths(), (TkxStringArray{u"p甲", u"p丙", u""}));
  EXPECT_EQ(find_display_candidate(TkxPassReach(f.e()).ranking_services(), u"丙", u""), 1);
  // The comment has to match as well, so the complete row 丙 is not found under the comment x.
  EXPECT_EQ(find_display_candidate(TkxPassReach(f.e()).ranking_services(), u"丙", u"x"), -1);
}

// The query and the table stay the same between the two checks; only the frame's flag changes, and
// it alone turns 的 into an empty text.
TEST(DisplayListEdits, TheFixedTopTextIsSilentAfterTheCharacterModelOrder) {
  TkxDisplayFixture f(false);
  f.query(u"de");
  EXPECT_EQ(fixed_top_text_of_query(TkxPassReach(f.e()).ranking_services(), f.frame), u"的");
  f.frame.single_char_lm_ordered = true;
  EXPECT_EQ(fixed_top_text_of_query(TkxPassReach(f.e()).ranking_services(), f.frame), u"");
}

}  // namespace
}  // namespace kx
