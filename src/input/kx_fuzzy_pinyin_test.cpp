/*
 * Checks the fuzzy rule table, the syllable splitter and the two rewriters that apply the rules,
 * mostly through case tables that spell out the whole expected result. Variants are flattened to
 * text:cost strings, so one ordered match covers texts, costs, sorting and the absence of extra
 * results. The two record tests then look at the fields those strings leave out: the original
 * text, the rules and the syllable count. They pick variants by index and therefore depend on the
 * order by cost, then text. No state passes from one test to another.
 */
#include "input/kx_fuzzy_pinyin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>

#include "common/kx_text.h"
#include "input/kx_fuzzy_pinyin_tables.h"

namespace kx {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

TkxFuzzyPinyinRules all_rules() { return TkxFuzzyPinyinRules{TkxFuzzyPinyinRules::kAllMask}; }

TkxFuzzyPinyinRules rules_of(std::initializer_list<TkxFuzzyPinyinRule> list) {
  TkxFuzzyPinyinRules r;
  for (TkxFuzzyPinyinRule x : list) r.include(x);
  return r;
}

// "text:cost" for each variant, in result order.
template <typename V>
std::vector<std::string> texts_and_costs(const std::vector<V>& variants) {
  // One string per variant lets a failed match print text and cost side by side.
  std::vector<std::string> out;
  for (const V& v : variants) out.push_back(u8(v.text) + ":" + std::to_string(v.cost));
  return out;
}

// The position of a record must equal the value of its rule, because the table is also indexed by
// rule, as in the lookups at the end of this test. The six rules on initials come first, then the
// five on finals.
TEST(FuzzyRulePairs, OneRecordPerRuleInRuleOrder) {
  ASSERT_EQ(fuzzy_rule_pairs.size(), 11u);
  for (std::size_t i = 0; i < fuzzy_rule_pairs.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(fuzzy_rule_pairs[i].rule), i);
    EXPECT_EQ(fuzzy_rule_pairs[i].initial_rule, i < 6) << i;
  }
  EXPECT_EQ(fuzzy_rule_pairs[fpr_ian_iang].left_value, u"ian");
  EXPECT_EQ(fuzzy_rule_pairs[fpr_ian_iang].right_value, u"iang");
  EXPECT_EQ(fuzzy_rule_pairs[fpr_r_l].left_value, u"r");
}

TEST(FuzzyPinyin, SplitSyllableInitial) {
  struct Case {
    std::u16string_view syllable;
    bool ok;
    std::u16string_view initial, final_text;
  };
  // A lone b counts as a final without an initial and succeeds, whereas zh is taken as an initial
  // with nothing after it: the call returns false but still hands out the initial.
  const Case cases[] = {
      {u"zhang", true, u"zh", u"ang"}, {u" Shi ", true, u"sh", u"i"}, {u"chuang", true, u"ch", u"uang"},
      {u"yu", true, u"y", u"u"},       {u"an", true, u"", u"an"},     {u"er", true, u"", u"er"},
      {u"e", true, u"", u"e"},         {u"b", true, u"", u"b"},       {u"zh", false, u"zh", u""},
      {u"", false, u"", u""},          {u"   ", false, u"", u""},
  };
  for (const Case& c : cases) {
    // Both outputs start with a stale x, so a case fails if the function leaves either one
    // unwritten, even where it returns false.
    std::u16string initial = u"x";
    std::u16string final_text = u"x";
    EXPECT_EQ(split_syllable_initial(c.syllable, initial, final_text), c.ok) << u8(c.syllable);
    EXPECT_EQ(initial, c.initial) << u8(c.syllable);
    EXPECT_EQ(final_text, c.final_text) << u8(c.syllable);
  }
}

TEST(FuzzyPinyin, SyllableVariantsInOrderWithCosts) {
  struct Case {
    std::u16string_view syllable;
    TkxFuzzyPinyinRules rules;
    bool include_original;
    std::vector<std::string> expected;
  };
  // For san, cost 1 gives sang before shan by the alphabet, and applying both rules gives shang at
  // cost 2. The last three rows show that include_original does not force a result: a text that is
  // no syllable, an empty rule set and an empty text each give nothing.
  const Case cases[] = {
      {u"zhan", all_rules(), true, {"zhan:0", "zan:1", "zhang:1", "zang:2"}},
      {u"zhan", all_rules(), false, {"zan:1", "zhang:1", "zang:2"}},
      {u"san", all_rules(), true, {"san:0", "sang:1", "shan:1", "shang:2"}},
      {u"zi", all_rules(), true, {"zi:0", "zhi:1"}},
      {u"nong", all_rules(), true, {"nong:0", "long:1"}},
      // Two initial rules reach l: one from l/n, one from r/l.
      {u"lan", all_rules(), true, {"lan:0", "lang:1", "nan:1", "ran:1", "nang:2", "rang:2"}},
      // ian/iang rewrites the final ian; an/ang never reaches inside it.
      {u"xian", all_rules(), true, {"xian:0", "xiang:1"}},
      {u"xian", rules_of({fpr_an_ang}), true, {"xian:0"}},
      {u"xian", rules_of({fpr_an_ang}), false, {}},
      // fui is no syllable, so f/h gives hui nothing.
      {u"hui", all_rules(), true, {"hui:0"}},
      {u"fei", rules_of({fpr_f_h}), false, {"hei:1"}},
      {u"an", all_rules(), true, {"an:0", "ang:1"}},
      {u" ZHAN ", rules_of({fpr_z_zh}), true, {"zhan:0", "zan:1"}},
      {u"b", all_rules(), true, {}},
      {u"zhan", TkxFuzzyPinyinRules{}, true, {}},
      {u"", all_rules(), true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(texts_and_costs(fuzzy_syllable_variants(c.syllable, c.rules, c.include_original)),
                ElementsAreArray(c.expected))
        << u8(c.syllable);
  }
}

TEST(FuzzyPinyin, SyllableVariantRecordsCarryRulesAndOriginal) {
  const auto v = fuzzy_syllable_variants(u" ZHAN ", all_rules(), true);
  // Stops the test here on a wrong count, since the lines below read up to v[3].
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].original_text, u"zhan");
  EXPECT_TRUE(v[0].rules.empty());
  // The order is zhan, zan, zhang, zang; zang needed both the initial and the final rule, so its
  // record holds both.
  EXPECT_EQ(v[1].rules, rules_of({fpr_z_zh}));
  EXPECT_EQ(v[2].rules, rules_of({fpr_an_ang}));
  EXPECT_EQ(v[3].rules, rules_of({fpr_z_zh, fpr_an_ang}));
  for (const auto& x : v) EXPECT_EQ(x.original_text, u"zhan");
}

TEST(FuzzyPinyin, QueryVariants) {
  struct Case {
    std::u16string_view query;
    TkxFuzzyPinyinRules rules;
    std::int32_t max_cost, max_variants, max_syllables;
    std::vector<std::string> expected;
  };
  // In the first row zhan has four forms (costs 0, 1, 1, 2) and shi has two (costs 0, 1). That
  // makes eight combinations, and without the unchanged query seven remain, the dearest being
  // zangsi at 2 + 1 = 3. The nihaowomenhao pair checks the syllable limit: its five pieces are too
  // many for 4 and just fit 5.
  const Case cases[] = {
      {u"zhanshi",
       all_rules(),
       4,
       16,
       4,
       {"zanshi:1", "zhangshi:1", "zhansi:1", "zangshi:2", "zansi:2", "zhangsi:2", "zangsi:3"}},
      {u"zhanshi", all_rules(), 1, 16, 4, {"zanshi:1", "zhangshi:1", "zhansi:1"}},
      {u"zhanshi", all_rules(), 4, 2, 4, {"zanshi:1", "zhangshi:1"}},
      // The beam holds the unchanged query besides max_variants rewrites, so
      // with room for one the cheapest rewrite of the first syllable survives.
      {u"zhanshi", all_rules(), 4, 1, 4, {"zanshi:1"}},
      {u"zhanli", all_rules(), 4, 3, 4, {"zanli:1", "zhangli:1", "zhanni:1"}},
      {u" ZhanShi ", rules_of({fpr_s_sh}), 4, 16, 4, {"zhansi:1"}},
      // The typed apostrophe stays in every variant.
      {u"xi'an", all_rules(), 4, 16, 4, {"xi'ang:1"}},
      {u"zhan'shi", rules_of({fpr_z_zh, fpr_s_sh}), 4, 16, 4, {"zan'shi:1", "zhan'si:1", "zan'si:2"}},
      {u"nihao", rules_of({fpr_l_n}), 4, 16, 4, {"lihao:1"}},
      {u"nihao", TkxFuzzyPinyinRules{}, 4, 16, 4, {}},
      // A loose letter passes through unchanged.
      {u"nihaob", rules_of({fpr_l_n}), 4, 16, 4, {"lihaob:1"}},
      {u"nihaowomenhao", all_rules(), 4, 16, 4, {}},
      {u"nihaowomenhao", rules_of({fpr_l_n}), 4, 16, 5, {"lihaowomenhao:1"}},
      {u"'nihao", all_rules(), 4, 16, 4, {}},
      {u"nihao'", all_rules(), 4, 16, 4, {}},
      {u"ni''hao", all_rules(), 4, 16, 4, {}},
      {u"zhanshi", all_rules(), 0, 16, 4, {}},
      {u"zhanshi", all_rules(), 4, 0, 4, {}},
      {u"zhanshi", all_rules(), 4, 16, 0, {}},
      {u"", all_rules(), 4, 16, 4, {}},
      {u"bpm", all_rules(), 4, 16, 4, {}},
  };
  // The query zhanshi appears in several rows, so the failure message adds the two limits to tell
  // them apart.
  for (const Case& c : cases) {
    EXPECT_THAT(
        texts_and_costs(kx_build_fuzzy_query_variants(c.query, c.rules, c.max_cost, c.max_variants, c.max_syllables)),
        ElementsAreArray(c.expected))
        << u8(c.query) << " cost " << c.max_cost << " variants " << c.max_variants;
  }
}

TEST(FuzzyPinyin, QueryVariantRecords) {
  const auto v = kx_build_fuzzy_query_variants(u" ZhanShi ", all_rules(), 4, 16, 4);
  ASSERT_EQ(v.size(), 7u);
  for (const auto& x : v) {
    // The query was typed with spaces and capitals; each record must carry the cleaned form
    // instead.
    EXPECT_EQ(x.original_text, u"zhanshi");
    EXPECT_EQ(x.syllable_count, 2);
  }
  // zangsi is the single variant of cost 3 and so comes last; its rules join two from the first
  // syllable with one from the second.
  EXPECT_EQ(v.back().text, u"zangsi");
  EXPECT_EQ(v.back().rules, rules_of({fpr_z_zh, fpr_an_ang, fpr_s_sh}));
  EXPECT_EQ(v[0].rules, rules_of({fpr_z_zh}));
}

// Loose letters have no rewrites, so the only combination is the unchanged query, which is not
// returned.
TEST(FuzzyPinyin, NoVariantForANonSyllablePieceMeansNoOutput) {
  EXPECT_THAT(kx_build_fuzzy_query_variants(u"bq", all_rules(), 4, 16, 4), IsEmpty());
}

}  // namespace
}  // namespace kx
