/*
 * Checks the list and key predicates through tables of small hand-made candidate lists. Each row
 * gets its own fixture, because settings and lookup state live in the engine it owns, and runs one
 * predicate on a context set up for a pinyin key. The rows sit on both sides of each limit, so a
 * shifted comparison shows up as a single failing note. User words stand for the tops that must
 * hold their place.
 */
#include "engine/passes_iii/kx_passes_iii_wrappers.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/lookup/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

// The defaults describe an unweighted, complete rule row with no fuzzy cost. The weight always
// goes into score but reaches dict_weight only when weighted is set, so a test can tell which of
// the two a predicate reads.
TkxCandidate row(const std::u16string& text, const std::u16string& comment = u"", TkxCandidateSource source = cs_rule,
                 bool weighted = false, std::int32_t weight = 500, std::int32_t fuzzy_cost = 0) {
  TkxCandidate c;
  c.text = text;
  c.comment = comment;
  c.source = source;
  c.score = weight;
  c.has_dict_weight = weighted;
  c.dict_weight = weighted ? weight : 0;
  c.fuzzy_cost = fuzzy_cost;
  return c;
}

const std::u16string kTwo = u"\u559c\u6b22";        // 喜欢
const std::u16string kThree = u"\u6211\u559c\u6b22";  // 我喜欢

using TkxListPredicate = bool (*)(TkxCandidateBuildContext&, const TkxCandidateList&, std::int32_t);

TEST(ListPredicates, LengthPredicatesTable) {
  struct Row {
    const char* note;
    TkxListPredicate predicate;
    bool fuzzy;
    TkxCandidateList list;
    // Handed straight to the predicate and independent of the key xihuan, so a row can ask for
    // lengths 0 or 1 as well.
    std::int32_t n;
    bool expected;
  };
  const std::vector<Row> rows = {
      {"weighted: dictionary weight", has_weighted_complete_candidate, false, {row(kTwo, u"", cs_rule, true)}, 2, true},
      {"weighted: a user word", has_weighted_complete_candidate, false, {row(kTwo, u"", cs_user)}, 2, true},
      {"weighted: unweighted rule row", has_weighted_complete_candidate, false, {row(kTwo)}, 2, false},
      {"weighted: a partial", has_weighted_complete_candidate, false, {row(kTwo, u"ni", cs_rule, true)}, 2, false},
      {"weighted: n = 0", has_weighted_complete_candidate, false, {row(u"", u"", cs_rule, true)}, 0, false},
      {"weighted: empty list", has_weighted_complete_candidate, false, {}, 2, false},
      {"near length: n + 1", has_non_user_complete_near_length, false, {row(kThree)}, 2, true},
      {"near length: n + 2", has_non_user_complete_near_length, false, {row(kThree)}, 1, false},
      {"near length: user rows do not count", has_non_user_complete_near_length, false, {row(kTwo, u"", cs_user)}, 2,
       false},
      {"weak user: 1200", has_weak_user_complete, false, {row(kTwo, u"", cs_user, true, 1200)}, 2, true},
      {"weak user: 1201", has_weak_user_complete, false, {row(kTwo, u"", cs_user, true, 1201)}, 2, false},
      {"weak user: weight is dict_weight when present", has_weak_user_complete, false,
       {[] {
         TkxCandidate c = row(kTwo, u"", cs_user, true, 100);
         // Puts the score far above the limit of 1200 while the dictionary weight stays at 100;
         // the row passes only if the dictionary weight is the one compared.
         c.score = 5000;
         return c;
       }()},
       2, true},
      {"fuzzy length: off", fuzzy_list_has_complete_of_length, false, {row(kTwo)}, 2, false},
      {"fuzzy length: on, n + 1", fuzzy_list_has_complete_of_length, true, {row(kThree)}, 2, true},
      {"fuzzy complete: cost 0 does not count", fuzzy_list_has_fuzzy_complete, true, {row(kTwo)}, 2, false},
      {"fuzzy complete: cost 1", fuzzy_list_has_fuzzy_complete, true, {row(kTwo, u" ", cs_rule, false, 500, 1)}, 2,
       true},
      {"fuzzy complete: off", fuzzy_list_has_fuzzy_complete, false, {row(kTwo, u"", cs_rule, false, 500, 1)}, 2, false},
  };
  for (const Row& r : rows) {
    // A new fixture per row keeps the fuzzy settings of one row from leaking into the next.
    TkxLookupFixture fixture;
    if (r.fuzzy) {
      fixture.e().settings.m_config.fuzzy_pinyin_enabled = true;
      // Any set bit makes the rule set non-empty, which the fuzzy predicates need besides the
      // switch.
      fixture.e().settings.m_config.fuzzy_pinyin_rules.bits = 1;
    }
    TkxCandidateBuildContext& ctx = fixture.set_up(u"xihuan");
    EXPECT_EQ(r.predicate(ctx, r.list, r.n), r.expected) << r.note;
  }
  // Enabled with an empty rule set counts as off.
  TkxLookupFixture fixture;
  // The list would match by length, so the missing rules alone must make the answer false.
  fixture.e().settings.m_config.fuzzy_pinyin_enabled = true;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"xihuan");
  EXPECT_FALSE(fuzzy_list_has_complete_of_length(ctx, {row(kTwo)}, 2));
}

TEST(ListPredicates, KeyHasExtendableTail) {
  struct Row {
    std::u16string key;
    bool expected;
  };
  // The three-syllable key ends in huan and is refused by the minimum of four syllables, while
  // woxihuanzhuang has four and fails only because no letter keeps the count.
  const std::vector<Row> rows = {
      {u"", false},
      {u"woxihuan", false},        // three syllables never
      {u"wo", false},
      {u"woxihuanni", true},       // ni + a / n / ...
      {u"woxihuanzhuang", false},  // nothing extends zhuang in place
  };
  for (const Row& r : rows) {
    TkxLookupFixture fixture;
    // The key under test is passed as an argument, so the context may be set up for any key; wo is
    // merely short.
    TkxCandidateBuildContext& ctx = fixture.set_up(u"wo");
    EXPECT_EQ(key_has_extendable_tail(ctx, r.key), r.expected) << u8(r.key);
  }
}

TEST(ListPredicates, UserOrLockedTops) {
  TkxLookupFixture fixture;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"woxihuanni");
  // The checks below rely on four syllables matching the four characters of the text; a different
  // split would make them fail for the wrong reason.
  ASSERT_EQ(ctx.syllable_count, 4);
  const std::u16string four = u"\u6211\u559c\u6b22\u4f60";
  EXPECT_TRUE(is_user_or_locked_complete_top(ctx, {row(four, u"", cs_user)}));
  EXPECT_FALSE(is_user_or_locked_complete_top(ctx, {row(four, u"ni", cs_user)})) << "a partial top";
  EXPECT_FALSE(is_user_or_locked_complete_top(ctx, {row(kThree, u"", cs_user)})) << "not exact-length";
  EXPECT_FALSE(is_user_or_locked_complete_top(ctx, {}));
  // A second fixture is needed for the shorter key. Its top has as many characters as the key has
  // syllables and is a user word, so only the minimum of four syllables can reject it.
  TkxLookupFixture short_fixture;
  TkxCandidateBuildContext& short_ctx = short_fixture.set_up(u"woxihuan");
  EXPECT_FALSE(is_user_or_locked_complete_top(short_ctx, {row(kThree, u"", cs_user)})) << "three syllables";
}

TEST(ListPredicates, OneSyllableTailPartialInPages) {
  struct Row {
    const char* note;
    TkxCandidateList list;
    bool expected;
  };
  const std::u16string four = u"\u6211\u559c\u6b22\u4f60";
  TkxCandidateList far;
  far.push_back(row(four));
  // Eighteen fillers without a comment occupy positions 1 to 18 and are skipped as complete. The
  // row after them would qualify anywhere earlier, so the case tests the search limit and nothing
  // else.
  for (int i = 0; i < 18; ++i) far.push_back(row(u"\u4e00"));
  far.push_back(row(kThree, u"ni"));  // position 19: past the two pages
  const std::vector<Row> rows = {
      {"the top's head with one syllable left", {row(four), row(kThree, u"ni")}, true},
      {"a top with a comment", {row(four, u"x"), row(kThree, u"ni")}, false},
      {"two syllables left", {row(four), row(kTwo, u"huanni")}, false},
      {"not the top's head", {row(four), row(u"\u4f60\u559c\u6b22", u"ni")}, false},
      {"past position 18", far, false},
      {"a bare initial is no syllable", {row(four), row(kThree, u"n")}, false},
  };
  for (const Row& r : rows) {
    TkxLookupFixture fixture;
    // Four syllables mean a partial needs at least three characters, which 我喜欢 and 你喜欢 both have;
    // the second fails only because it is not the head of the top.
    TkxCandidateBuildContext& ctx = fixture.set_up(u"woxihuanni");
    EXPECT_EQ(has_one_syllable_tail_partial_in_pages(ctx, r.list), r.expected) << r.note;
  }
}

}  // namespace
}  // namespace kx
