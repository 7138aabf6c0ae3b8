/*
 * Checks the longer check, the syllable group count and the split-particle rejection with small
 * hand-made inputs. A provider with four fixed single-character readings drives the first, so each
 * expected verdict can be worked out by hand from those readings.
 */
#include "engine/page/kx_page_checks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"

namespace kx {
namespace {

// The scoring provider with the readings of single characters.
class TReadingsProvider final : public testing::TkxScoringProvider {
 public:
  StringArray get_single_char_readings(const std::u16string& text_unit) override {
    // A character outside the map gets no readings, so it can read no letters.
    auto it = readings.find(text_unit);
    return it == readings.end() ? StringArray{} : it->second;
  }
  // 先 reads in one character what 西 and 安 read in two, which gives "xian" two ways to be covered.
  std::map<std::u16string, StringArray> readings = {
      {u"西", {u"xi"}}, {u"安", {u"an"}}, {u"人", {u"ren"}}, {u"先", {u"xian"}}};
};

TEST(PageChecks, TheLongerCheck) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidate candidate;
    bool longer;
  };
  // For "xian", 西 reaches letter 2 and 安 letter 4, so 人 has nothing left and the text is longer.
  // With "xianren", 人 takes the last three letters and the verdict turns false. The last four rows
  // stop at the early returns, before any reading is fetched.
  const Case cases[] = {
      {"西安 reads xian", u"xian", rule_candidate(u"西安", 1), false},
      {"先 alone", u"xian", rule_candidate(u"先", 1), false},
      {"the first two already read the key", u"xian", rule_candidate(u"西安人", 1), true},
      {"a prefix of the last reading", u"xia", rule_candidate(u"西安人", 1), true},
      {"a reading of the whole key at the end", u"xianren", rule_candidate(u"西安人", 1), false},
      {"a partial", u"xian", rule_candidate(u"西安人", 1, u"ren"), false},
      {"a letter outside a..z", u"xi'an", rule_candidate(u"西安人", 1), false},
      {"a character outside the CJK ranges", u"xian", rule_candidate(u"西安ren", 1), false},
      {"quick input", u"xian", testing::with_source(rule_candidate(u"西安人", 1), cs_quick_input), false},
  };
  for (const Case& c : cases) {
    // A fresh frame for each case keeps a verdict stored for one from answering another.
    TReadingsProvider provider;
    TkxPageFrame frame;
    EXPECT_EQ(passes_longer_check(&provider, frame, c.candidate, c.key), c.longer) << c.note;
    // The verdict is kept for the key and given again.
    EXPECT_EQ(passes_longer_check(&provider, frame, c.candidate, c.key), c.longer) << c.note;
  }
  // Without a provider no candidate runs past the key.
  TkxPageFrame frame;
  EXPECT_FALSE(passes_longer_check(nullptr, frame, rule_candidate(u"西安人", 1), u"xian"));
}

TEST(PageChecks, TheFewestSyllableGroups) {
  struct Case {
    std::u16string key;
    std::int32_t groups;
  };
  // "xian" could also be cut as "xi" and "an", but the smaller count wins. "wmh" needs one initial
  // per letter, and "vvv" has no group to start with.
  const Case cases[] = {{u"xian", 1}, {u"xianren", 2}, {u"zh", 1}, {u"wmh", 3}, {u"qiong", 1}, {u"vvv", kNoGroups}};
  for (const Case& c : cases)
    EXPECT_EQ(min_syllable_group_count(c.key), c.groups) << std::string(c.key.begin(), c.key.end());
}

TEST(PageChecks, RejectedSplitParticleTexts) {
  TkxLastLookupState last;
  // The rejection is tied to "xihua"; the query "xihuan" below differs by one letter and must not
  // match.
  last.m_split_particle_query = u"xihua";
  last.m_split_particle_rejected = {u"西花啊"};
  // The spaces around the text show that both sides are trimmed before they are compared.
  EXPECT_TRUE(is_rejected_split_particle_text(last, rule_candidate(u" 西花啊 ", 1), u"xihua"));
  EXPECT_FALSE(is_rejected_split_particle_text(last, rule_candidate(u"西花啊", 1, u"a"), u"xihua"));
  EXPECT_FALSE(is_rejected_split_particle_text(last, rule_candidate(u"西花啊", 1), u"xihuan"));
  EXPECT_FALSE(is_rejected_split_particle_text(last, rule_candidate(u"喜欢", 1), u"xihua"));
}

}  // namespace
}  // namespace kx
