/*
 * Tests each list rule on hand-built lists, with a fake provider that supplies the exact entries,
 * lookups, penalties and base entries a rule asks for. Most tests are tables run through the
 * shared pass harness, which gives back the texts left in the list. Where texts alone do not prove
 * the point, a test calls the rule directly and checks comments, scores or positions as well. A
 * case builds its own fixture, so the provider rows of one case are not seen by the next.
 */
#include "engine/finishing/kx_finishing_list_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;
using testing::TkxPassCase;
using testing::TkxProviderRows;

TEST(FinishingListRules, BlankTextsGoAndTheRestKeepTheirOrder) {
  TkxCandidateList list{rule_candidate(u"你好", 9), rule_candidate(u"  ", 8), rule_candidate(u"", 7, u"hao"),
                        rule_candidate(u"拟好", 6)};
  drop_blank_text_candidates(list);
  EXPECT_EQ(testing::candidate_texts(list), (std::vector<std::u16string>{u"你好", u"拟好"}));
}

// The removal count is kept beside the shared pass case because the rule reports it through an
// extra parameter.
TEST(FinishingListRules, ShortTwoSyllableFilterKeepsPartialsUserWordsAndExactPairs) {
  struct Case {
    TkxPassCase pass;
    std::int32_t removed;
  };
  // The three removals of the first case have different reasons: 拟好 is not among the exact
  // entries, 你好吗 is listed there but has three characters, and 泥嚎吗 is a user word but too long.
  // The partial 你 is not measured at all.
  const std::vector<Case> cases = {
      {{"complete texts that are not exact pairs of the key go; partials and user pairs stay",
        u"nihao",
        {.exact = {{u"nihao", {fake_candidate(u"你好", 900), fake_candidate(u"你好吗", 700)}}}},
        {fake_candidate(u"你好", 900), rule_candidate(u"拟好", 800), rule_candidate(u"你", 700, u"hao"),
         fake_candidate(u"你好吗", 600), user_candidate(u"泥嚎", 500), user_candidate(u"泥嚎吗", 400)},
        {u"你好", u"你", u"泥嚎"}},
       3},
      {{"an exact lookup that finds nothing leaves even three-character texts alone",
        u"nihao",
        {},
        {rule_candidate(u"拟好", 800), fake_candidate(u"你好吗", 600)},
        {u"拟好", u"你好吗"}},
       0},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    // The rule adds to this counter and does not reset it, so it starts at zero for each case.
    std::int32_t removed = 0;
    EXPECT_EQ(testing::run_pass_case(fixture, c.pass,
                                     [&](TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
                                       // Carries the counter into the rule, since the harness
                                       // calls a pass with the context and the list only.
                                       filter_short_two_syllable_candidates(ctx, list, removed);
                                     }),
              c.pass.expected)
        << c.pass.note;
    EXPECT_EQ(removed, c.removed) << c.pass.note;
  }
}

TEST(FinishingListRules, HeadPartialGoesAfterTheFirstMultiCharacterPartialAndNeverOutranksTheTop) {
  // In the second case 泥 at index 1 is complete and 你好 at index 2 is the first multi-character
  // partial, so 你 lands at index 3. In the third no such partial exists, so the listed 你 moves
  // from index 3 to index 1. The last two cases fail a precondition: no exact entry for 你, or a
  // top that is not complete.
  const std::vector<TkxPassCase> cases = {
      {"without a multi-character partial the head partial takes index 1",
       u"nihao",
       {.exact = {{u"ni", {fake_candidate(u"你", 9000)}}}},
       {fake_candidate(u"你好", 500), fake_candidate(u"拟好", 400)},
       {u"你好", u"你", u"拟好"}},
      {"it goes right after the first multi-character partial",
       u"nihaoma",
       {.exact = {{u"ni", {fake_candidate(u"你", 300)}}}},
       {fake_candidate(u"你好吗", 500), fake_candidate(u"泥", 450), fake_candidate(u"你好", 400, u"ma"),
        fake_candidate(u"拟", 300)},
       {u"你好吗", u"泥", u"你好", u"你", u"拟"}},
      {"an existing head partial further down moves there with its own values",
       u"nihao",
       {.exact = {{u"ni", {fake_candidate(u"你", 300)}}}},
       {fake_candidate(u"你好", 500), fake_candidate(u"拟好", 400), fake_candidate(u"泥好", 300),
        fake_candidate(u"你", 100, u"hao")},
       {u"你好", u"你", u"拟好", u"泥好"}},
      {"a top whose first character the first syllable does not list gets nothing",
       u"nihao",
       {.exact = {{u"ni", {fake_candidate(u"泥", 300)}}}},
       {fake_candidate(u"你好", 500)},
       {u"你好"}},
      {"a partial top gets nothing",
       u"nihao",
       {.exact = {{u"ni", {fake_candidate(u"你", 300)}}}},
       {fake_candidate(u"你好", 500, u"x")},
       {u"你好"}},
  };
  for (const TkxPassCase& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    EXPECT_EQ(testing::run_pass_case(fixture, c, place_single_char_head_partial), c.expected) << c.note;
  }
  // The score of a new head partial is capped 64 below the top, and its
  // dictionary weight with it.
  TkxLookupFixture fixture(/*debug_mode=*/false);
  // The entry's 9000 is far above the top's 500, so both caps apply: 500 - 64 = 436.
  fixture.provider->m_exact[u"ni"] = {fake_candidate(u"你", 9000)};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"nihao");
  TkxCandidateList list{fake_candidate(u"你好", 500)};
  place_single_char_head_partial(ctx, list);
  // The checks below read index 1, so the test must stop here if nothing was inserted.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].comment, u"hao");
  EXPECT_EQ(list[1].score, 436);
  EXPECT_EQ(list[1].dict_weight, 436);
}

TEST(FinishingListRules, StrongestSingleCharacterStaysAmongTheFirstNine) {
  // Makes distinct single characters counting up from 甲; none of them is 你, so the index of 你 is
  // unambiguous.
  const auto filler = [](std::size_t count) {
    TkxCandidateList list;
    for (std::size_t i = 0; i < count; ++i) list.push_back(rule_candidate(std::u16string(1, char16_t(u'甲' + i)), 100));
    return list;
  };
  // The two lists sit on either side of the limit: 你 at index 8 is the ninth candidate and stays,
  // at index 9 it is the tenth and moves.
  TkxCandidateList at_eight = filler(8);
  at_eight.push_back(rule_candidate(u"你", 10));
  TkxCandidateList at_nine = filler(9);
  at_nine.push_back(rule_candidate(u"你", 10));
  // 你 and 尼 tie at 900 and the earlier one must win; 泥 loses although it comes first.
  const TkxProviderRows rows{
      .exact = {{u"ni", {fake_candidate(u"泥", 500), fake_candidate(u"你", 900), fake_candidate(u"尼", 900)}}}};
  struct Case {
    const char* note;
    TkxCandidateList incoming;
    std::int32_t expected_at;  // index of 你 afterwards
    // The size tells an insertion from a move: the lists without 你 grow by one, the others keep
    // their 9 and 10 entries.
    std::size_t size;
  };
  const std::vector<Case> cases = {
      {"a one-candidate list gets the strongest character first", {rule_candidate(u"泥", 10)}, 0, 2},
      {"a longer list gets it at index 1", {rule_candidate(u"泥", 10), rule_candidate(u"尼", 9)}, 1, 3},
      {"at index 8 it stays", at_eight, 8, 9},
      {"at index 9 it moves to index 1", at_nine, 1, 10},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    testing::load_provider_rows(*fixture.provider, rows);
    TkxCandidateBuildContext& ctx = fixture.set_up(u"ni");
    TkxCandidateList list = c.incoming;
    ensure_strongest_single_char_visible(ctx, list);
    ASSERT_EQ(list.size(), c.size) << c.note;
    EXPECT_EQ(list[static_cast<std::size_t>(c.expected_at)].text, u"你") << c.note;
  }
}

TEST(FinishingListRules, PenalisedEntriesGoUnlessTheyAreBaseEntriesThatAreNotUserWords) {
  TkxLookupFixture fixture(/*debug_mode=*/false);
  // All three texts are penalised alike, so what separates them below is being a base entry, a
  // user word or neither.
  fixture.provider->m_penalties = {{u"nihao|拟好", 1}, {u"nihao|你好", 1}, {u"nihao|泥嚎", 1}};
  fixture.provider->m_base_entries = {u"nihao|你好"};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"nihao");
  // The two texts 拟好 differ only in their comment: the complete one goes, the partial one stays.
  // 尼好 has no penalty and stays although it is no base entry.
  TkxCandidateList list{fake_candidate(u"你好", 900), rule_candidate(u"拟好", 800), user_candidate(u"泥嚎", 700),
                        rule_candidate(u"拟好", 600, u"x"), rule_candidate(u"尼好", 500)};
  drop_penalized_complete_candidates(ctx, list);
  EXPECT_EQ(testing::candidate_texts(list), (std::vector<std::u16string>{u"你好", u"拟好", u"尼好"}));
  // Proves that the 拟好 left in the list is the partial.
  EXPECT_EQ(list[1].comment, u"x");
  // The same base entry as a user word goes.
  TkxCandidateList user_list{user_candidate(u"你好", 900)};
  drop_penalized_complete_candidates(ctx, user_list);
  EXPECT_TRUE(user_list.empty());
}

TEST(FinishingListRules, OneSyllableFilterKeepsSinglesAndListedWords) {
  // 你们 gives the multi-character evidence and is listed itself; 泥巴 is not listed.
  const TkxProviderRows rows{.lookup = {{u"ni", {fake_candidate(u"你", 900), fake_candidate(u"你们", 800)}}}};
  // The second case uses the same rows, yet 泥巴 stays because the list has no single character. In
  // the third the lookup holds only 你, so 你们 finds no entry and goes.
  const std::vector<TkxPassCase> cases = {
      {"partials go, a listed word stays beside the singles, an unlisted one goes",
       u"ni",
       rows,
       {fake_candidate(u"你", 900), fake_candidate(u"你们", 800), fake_candidate(u"泥巴", 700),
        fake_candidate(u"你", 600, u"x")},
       {u"你", u"你们"}},
      {"without a single character every complete word stays",
       u"ni",
       rows,
       {fake_candidate(u"泥巴", 700), fake_candidate(u"你们", 600), fake_candidate(u"你好", 500, u"hao")},
       {u"泥巴", u"你们"}},
      {"without multi-character evidence only singles stay",
       u"ni",
       {.lookup = {{u"ni", {fake_candidate(u"你", 900)}}}},
       {fake_candidate(u"你", 900), fake_candidate(u"你们", 800)},
       {u"你"}},
  };
  for (const TkxPassCase& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    EXPECT_EQ(testing::run_pass_case(fixture, c, filter_one_syllable_candidates), c.expected) << c.note;
  }
}

}  // namespace
}  // namespace kx
