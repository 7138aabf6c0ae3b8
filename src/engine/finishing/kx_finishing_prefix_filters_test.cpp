/*
 * Checks the three prefix filters against a fake dictionary, with tables of incoming candidates
 * and the texts expected to survive. Each case gets its own fixture, filled with exact entries,
 * lookup lists or character readings before the filter runs, so no support leaks between cases.
 * The removal count is checked for the two filters that report one: the first must reset it, the
 * three-syllable filter must add to it.
 */
#include "engine/finishing/kx_finishing_prefix_filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

TEST(FinishingPrefixFilters, MisalignedFilterKeepsOnlySupportedFullLengthTexts) {
  struct Case {
    const char* note;
    std::u16string key;
    bool traditional;
    // Each entry has the form syllable|character, as in ni|拟, and lets that character read as that
    // syllable.
    std::vector<std::u16string> readings;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
    std::int32_t removed;
  };
  const std::vector<Case> cases = {
      {"shorter texts go; exact words, user words and partials stay",
       u"nihao",
       false,
       {},
       {fake_candidate(u"你", 900), rule_candidate(u"你好", 1), user_candidate(u"泥嚎", 1),
        rule_candidate(u"拟", 1, u"hao")},
       {u"你好", u"泥嚎", u"拟"},
       1},
      {"an unlisted text stays only when every character reads as its syllable",
       u"nihao",
       false,
       {u"ni|拟"},
       {rule_candidate(u"拟号", 1), rule_candidate(u"拟好", 1)},
       {},
       2},
      {"with both readings it stays",
       u"nihao",
       false,
       {u"ni|拟", u"hao|号"},
       {rule_candidate(u"拟号", 1)},
       {u"拟号"},
       0},
      {"the colloquial where question stays without readings",
       u"naer",
       false,
       {},
       {rule_candidate(u"哪儿", 1)},
       {u"哪儿"},
       0},
      {"in traditional mode its traditional form stays", u"naer", true, {}, {rule_candidate(u"哪兒", 1)}, {u"哪兒"}, 0},
      {"and the simplified form is judged like any other", u"naer", true, {}, {rule_candidate(u"哪儿", 1)}, {}, 1},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    // The variant is set before set_up builds the context, and decides which column of the where
    // table applies.
    fixture.e().settings.m_config.dictionary_variant = c.traditional ? dv_traditional : dv_simplified;
    // Present in every case, so the naer cases show that 哪儿 stays without an exact entry of its
    // own.
    fixture.provider->m_exact[u"nihao"] = {fake_candidate(u"你好", 900)};
    for (const std::u16string& r : c.readings) fixture.provider->m_char_readings.insert(r);
    TkxCandidateBuildContext& ctx = fixture.set_up(c.key);
    TkxCandidateList list = c.incoming;
    // A value the filter could not produce from these short lists, so a missing reset would show,
    // also where 0 removals are expected.
    std::int32_t removed = 99;
    filter_misaligned_prefix_fast_path_candidates(ctx, list, removed);
    EXPECT_EQ(testing::candidate_texts(list), c.expected) << c.note;
    EXPECT_EQ(removed, c.removed) << c.note;
  }
}

// The partial cases give the candidate a non-empty last argument, such as x or hao; without it the
// candidate is complete.
TEST(FinishingPrefixFilters, SpellingFilterSkipsTheLastCharacterOfCompleteCandidates) {
  const std::vector<testing::TkxPassCase> cases = {
      {"a complete text is checked up to its last character but one",
       u"nihao",
       {},
       {rule_candidate(u"拟号", 1)},
       {u"拟号"}},
      {"the same text as a partial is checked to its end", u"nihao", {}, {rule_candidate(u"拟号", 1, u"x")}, {}},
      {"user words and blank texts always stay",
       u"nihao",
       {},
       {user_candidate(u"泥嚎", 1, u"x"), rule_candidate(u" ", 1)},
       {u"泥嚎", u" "}},
      {"a text its own syllables' lookup lists stays",
       u"nihao",
       {.lookup = {{u"nihao", {fake_candidate(u"泥豪", 1)}}}},
       {rule_candidate(u"泥豪", 1, u"x")},
       {u"泥豪"}},
      {"a one-character partial is checked against its syllable",
       u"nihao",
       {},
       {rule_candidate(u"拟", 1, u"hao"), rule_candidate(u"泥", 1, u"hao")},
       {u"拟"}},
  };
  for (const testing::TkxPassCase& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    // 拟 is the only character with a reading, so 号 and 泥 fail whenever they are checked and
    // nothing else supports them.
    fixture.provider->m_char_readings = {u"ni|拟"};
    EXPECT_EQ(testing::run_pass_case(fixture, c, filter_unspelled_prefix_fast_path_candidates), c.expected) << c.note;
  }
}

TEST(FinishingPrefixFilters, ThreeSyllableFilterAddsToTheMisalignedCount) {
  TkxLookupFixture fixture(/*debug_mode=*/false);
  fixture.provider->m_exact[u"nihaoma"] = {fake_candidate(u"你好吗", 900)};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"nihaoma");
  // Only the complete 拟好吗 should go: 你好吗 is an exact entry, 泥好吗 is a user word, 你好 has two
  // characters, and the last 拟好吗 is a partial.
  TkxCandidateList list{fake_candidate(u"你好吗", 900), fake_candidate(u"拟好吗", 800), user_candidate(u"泥好吗", 700),
                        fake_candidate(u"你好", 600), fake_candidate(u"拟好吗", 500, u"x")};
  // Starts above zero to tell adding from resetting: 2 plus one removal gives 3.
  std::int32_t misaligned = 2;
  filter_unsupported_three_syllable_candidates(ctx, list, misaligned);
  EXPECT_EQ(testing::candidate_texts(list), (std::vector<std::u16string>{u"你好吗", u"泥好吗", u"你好", u"拟好吗"}));
  EXPECT_EQ(misaligned, 3);
  // Keys of another length are left alone.
  TkxCandidateBuildContext& two = fixture.set_up(u"nihao");
  // The same text was removed under nihaoma, so its survival here comes from the key's length
  // alone.
  TkxCandidateList other{fake_candidate(u"拟好吗", 800)};
  filter_unsupported_three_syllable_candidates(two, other, misaligned);
  EXPECT_EQ(other.size(), 1u);
}

}  // namespace
}  // namespace kx
