/*
 * Runs the light chain builder at two levels against small in-memory dictionaries. The chain tests
 * feed a whole key to build_light_chain_candidate and check text, uncovered pinyin, score, path
 * and source together, since one walk produces them all. The segment tests build a walk by hand
 * and ask choose_light_chain_segment for a single step at position 0 or 2, which shows one rule
 * without the head character fallback. In both tables a row fills the provider first, then sets up
 * the key, and uses its own fixture so that no words leak between rows.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_builders.h"
#include "engine/chain/kx_chain_light_builder.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/core/kx_engine_lookup_key.h"

namespace kx {
namespace {

using testing::entry;
using testing::repeated_text;
using testing::TkxChainFixture;

using Rows = std::map<std::u16string, TkxCandidateList>;

// Overwrites the source so that the weight limit can be tried on a rule entry and, in another row,
// on a user entry of the same 60000.
TkxCandidate rule_entry(const std::u16string& text, std::int32_t weight) {
  TkxCandidate c = entry(text, weight);
  c.source = cs_rule;
  return c;
}

// One key with its dictionary and the chain it must give. When found is false the expected text,
// comment and score are not read, because a refusal has to leave the slot empty. An empty path
// skips the path check, and source needs to be given only where the candidate is not a rule one.
struct LightRow {
  const char* note;
  std::u16string key;
  Rows exact;
  bool found;
  std::u16string text;
  std::u16string comment;
  std::int32_t score;
  std::u16string path;
  TkxCandidateSource source = cs_rule;
};

TEST(ChainLightBuilder, WalksTheKeyAndScoresTheChain) {
  const Rows women = {{u"women", {entry(u"我们", 1000)}}};
  const Rows nihao_shijie = {{u"nihao", {entry(u"你好", 1200)}}, {u"shijie", {entry(u"世界", 1300)}}};
  // The two shorter words stay in the dictionary, so the whole-key word has to win against a chain
  // that would also cover the key.
  Rows whole_user = nihao_shijie;
  whole_user[u"nihaoshijie"] = {user_candidate(u"你好世界", 3000)};
  Rows whole_base = nihao_shijie;
  whole_base[u"nihaoshijie"] = {entry(u"你好世界", 900)};
  // The two dictionaries differ only in the weight of 喜欢: at 900 it splits 喜欢你 (500), at 600 it
  // does not.
  const Rows xihuanni_strong = {{u"xihuanni", {entry(u"喜欢你", 500)}}, {u"xihuan", {entry(u"喜欢", 900)}}};
  const Rows xihuanni_weak = {{u"xihuanni", {entry(u"喜欢你", 500)}}, {u"xihuan", {entry(u"喜欢", 600)}}};
  // The expected scores are written as sums so that each part can be traced. A covered syllable
  // gives 256, the walk starts at 76000, a word adds its weight plus 600 per syllable, a head
  // character adds 900, and an uncovered syllable costs 90. For 喜欢 + 你 that is 3 * 256 + 76000 +
  // (900 + 1200) + 900 = 79768. A word that fills the whole key adds 3600 more. Where the chain is
  // cut back to 你好, the 2500 of the dropped 世界 stays in the sum and 1040 is taken off.
  const std::vector<LightRow> rows = {
      {"a final syllable without a word or head character stays in the comment", u"womenhao", women, true, u"我们",
       u"hao", 512 + 76000 + 2200 - 90, u"我们"},
      {"a final syllable that one more letter keeps one syllable is left open", u"womenhe", women, true, u"我们", u"he",
       512 + 76000 + 2200 - 90, u"我们"},
      {"a final head character closes the chain", u"womenshi", women, true, u"我们是", u"", 768 + 76000 + 2200 + 900,
       seg_path({u"我们", u"是"})},
      {"head characters alone make no chain", u"shishide", {}, false, u"", u"", 0, u""},
      {"nothing fits the first syllable", u"hahahaha", women, false, u"", u"", 0, u""},
      {"a short chain that is no entry of the whole key keeps only its head word", u"nihaoshijie", nihao_shijie, true,
       u"你好", u"shijie", 512 + 76000 + 2400 + 2500 - 1040 - 180, u"你好"},
      {"a whole-key user word comes back as the user's", u"nihaoshijie", whole_user, true, u"你好世界", u"",
       1024 + 76000 + 3000 + 2400 + 3600, u"你好世界", cs_user},
      {"a whole-key base word is a rule candidate", u"nihaoshijie", whole_base, true, u"你好世界", u"",
       1024 + 76000 + 900 + 2400 + 3600, u"你好世界"},
      {"a three-syllable word is split when its first two syllables are a strong word", u"xihuanni", xihuanni_strong,
       true, u"喜欢你", u"", 768 + 76000 + 2100 + 900, seg_path({u"喜欢", u"你"})},
      {"a weaker head word keeps the three-syllable word", u"xihuanni", xihuanni_weak, true, u"喜欢你", u"",
       768 + 76000 + 2300, u"喜欢你"},
      {"forty syllables are walked", repeated_text(u"women", 20), women, true, repeated_text(u"我们", 20), u"",
       40 * 256 + 76000 + 20 * 2200, u""},
      {"forty-one syllables are refused", repeated_text(u"women", 20) + u"wo", women, false, u"", u"", 0, u""},
      {"a typed apostrophe is refused", u"wo'men'hao", women, false, u"", u"", 0, u""},
      {"two syllables are refused", u"women", women, false, u"", u"", 0, u""},
  };
  for (const LightRow& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact = row.exact;
    TkxCandidateBuildContext& ctx = f.lookup.set_up(row.key);
    TkxCandidate out = testing::marked_slot();
    // The path starts with a leftover value, so a refusal passes only if the builder clears it.
    std::u16string path = u"#";
    const bool found = build_light_chain_candidate(ctx, out, path);
    ASSERT_EQ(found, row.found) << row.note;
    if (!found) {
      EXPECT_TRUE(out.text.empty() && out.score == 0 && path.empty()) << row.note;
      continue;
    }
    EXPECT_EQ(out.text, row.text) << row.note;
    EXPECT_EQ(out.comment, row.comment) << row.note;
    EXPECT_EQ(out.score, row.score) << row.note;
    // Only the forty-syllable row leaves the path out; its text and score already fix the twenty
    // words.
    if (!row.path.empty()) {
      EXPECT_EQ(path, row.path) << row.note;
    }
    EXPECT_EQ(out.source, row.source) << row.note;
    // A rule chain carries its own score as dictionary weight, while a user word reports no weight
    // at all and leaves the field at 0.
    EXPECT_EQ(out.has_dict_weight, row.source != cs_user) << row.note;
    EXPECT_EQ(out.dict_weight, row.source == cs_user ? 0 : out.score) << row.note;
  }
}

TEST(ChainLightBuilder, AllInitialsAndMissingProviderAreRefused) {
  TkxChainFixture f;
  f.provider().m_exact = {{u"women", {entry(u"我们", 1000)}}};
  TkxCandidate out;
  std::u16string path;
  // Six initials without a vowel are refused although the key is long enough for a chain.
  EXPECT_FALSE(build_light_chain_candidate(f.lookup.set_up(u"bcdfgh"), out, path));
  TkxCandidateBuildContext& ctx = f.lookup.set_up(u"womenhao");
  // The same context must succeed first; otherwise the refusal below could come from something
  // other than the changed count.
  ASSERT_TRUE(build_light_chain_candidate(ctx, out, path));
  // The key splits into three syllables, so a count of 4 makes the builder refuse instead of
  // walking with positions that do not match the context.
  ctx.syllable_count = 4;  // the context and the split disagree
  EXPECT_FALSE(build_light_chain_candidate(ctx, out, path));
}

TEST(ChainLightBuilder, UpgradesAThreeCharacterHead) {
  // 你好事 loses its own walk step to the overlapping 好使, but as a strong
  // word of the first three syllables it replaces the chain's head.
  const Rows exact = {{u"nihao", {entry(u"你好", 1200)}},
                      {u"nihaoshi", {entry(u"你好事", 1500)}},
                      {u"haoshi", {entry(u"好使", 1300)}},
                      {u"shijie", {entry(u"世界", 1900)}}};
  TkxChainFixture f;
  f.provider().m_exact = exact;
  TkxCandidate out;
  std::u16string path;
  ASSERT_TRUE(build_light_chain_candidate(f.lookup.set_up(u"nihaoshijie"), out, path));
  // The walk itself gives 你好 + 世界. The new head covers three of the four syllables, so only the
  // last character of 世界 is left to follow it.
  EXPECT_EQ(out.text, u"你好事界");
  EXPECT_EQ(path, seg_path({u"你好事", u"界"}));
  // Both walked words stay in the sum, 1200 + 1200 and 1900 + 1200, and the new head adds its
  // weight of 1500 plus 2400, which makes 86424 with the 1024 for four syllables.
  EXPECT_EQ(out.score, 1024 + 76000 + 2400 + 3100 + 1500 + 2400);
  EXPECT_TRUE(out.comment.empty());
}

// One step at position 0. The general list is separate from the exact one because its order can
// save a word that its weight alone would lose. An empty text also stands for a false result, and
// length must then be 0.
struct ChoiceRow {
  const char* note;
  std::u16string key;
  Rows exact;
  Rows general;
  std::u16string text;  // empty: nothing chosen
  std::int32_t length;
};

TEST(ChainLightSegmentChoice, RulesOfOneStep) {
  // Rows that differ in one entry show where a rule turns. 你好事 at 1500 is rejected while the
  // overlapping 好使 weighs 1300 but taken when it weighs 1200. 沃门 at 700 loses to 我们 at 1000, yet
  // wins once the general list puts it first, even with a weight of 100 there. 和好 at 2000 gives
  // way only while 好人 at 900 can follow 和. Changing a single weight can therefore move a row to
  // the other side of its rule.
  const std::vector<ChoiceRow> rows = {
      {"a rule entry of 50000 or more is never taken",
       u"womenhao",
       {{u"women", {rule_entry(u"我们", 60000), entry(u"沃门", 700)}}},
       {},
       u"沃门",
       2},
      {"a user entry of any weight is", u"womenhao", {{u"women", {user_candidate(u"我们", 60000)}}}, {}, u"我们", 2},
      {"a word far below the strongest word of its span loses",
       u"womenhao",
       {{u"women", {entry(u"我们", 1000), entry(u"沃门", 700)}}},
       {},
       u"我们",
       2},
      {"unless the general list puts it first",
       u"womenhao",
       {{u"women", {entry(u"我们", 1000), entry(u"沃门", 700)}}},
       {{u"women", {entry(u"沃门", 100)}}},
       u"沃门",
       2},
      {"the longest length with a word wins",
       u"womenhao",
       {{u"women", {entry(u"我们", 5000)}}, {u"womenhao", {entry(u"我们好", 530)}}},
       {},
       u"我们好",
       3},
      {"a weak pair loses to two head characters", u"shiderenmin", {{u"shide", {entry(u"事的", 300)}}}, {}, u"", 0},
      {"but not before a strong word",
       u"shiderenmin",
       {{u"shide", {entry(u"事的", 400)}}, {u"renmin", {entry(u"人民", 800)}}},
       {},
       u"事的",
       2},
      {"a lead character before a strong word beats the pair",
       u"hehaoren",
       {{u"hehao", {entry(u"和好", 2000)}}, {u"haoren", {entry(u"好人", 900)}}},
       {},
       u"",
       0},
      {"the pair stands without that word", u"hehaoren", {{u"hehao", {entry(u"和好", 2000)}}}, {}, u"和好", 2},
      {"a strong overlapping word rejects a longer one",
       u"nihaoshijie",
       {{u"nihao", {entry(u"你好", 1200)}},
        {u"nihaoshi", {entry(u"你好事", 1500)}},
        {u"haoshi", {entry(u"好使", 1300)}}},
       {},
       u"你好",
       2},
      {"a weaker overlapping word does not",
       u"nihaoshijie",
       {{u"nihao", {entry(u"你好", 1200)}},
        {u"nihaoshi", {entry(u"你好事", 1500)}},
        {u"haoshi", {entry(u"好使", 1200)}}},
       {},
       u"你好事",
       3},
  };
  for (const ChoiceRow& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact = row.exact;
    f.provider().m_lookup = row.general;
    TkxCandidateBuildContext& ctx = f.lookup.set_up(row.key);
    // The walk gets its own split of the same key, so the positions in it agree with the context
    // that set_up filled.
    TkxLightChainWalk walk(ctx, split_query_syllables(f.e(), row.key, false));
    // Text and length start with values that no row expects, so a step that finds nothing must
    // reset them itself.
    std::u16string text = u"#";
    std::int32_t score = 0;
    std::int32_t length = -1;
    const bool found = choose_light_chain_segment(walk, 0, text, score, length);
    EXPECT_EQ(found, !row.text.empty()) << row.note;
    EXPECT_EQ(text, row.text) << row.note;
    EXPECT_EQ(length, row.length) << row.note;
    if (!found) {
      // The lowest score goes with a failed step, so a caller that compares scores cannot prefer
      // it to a real word.
      EXPECT_EQ(score, INT32_MIN) << row.note;
    }
  }
}

TEST(ChainLightSegmentChoice, NothingAtTheLastSyllable) {
  TkxChainFixture f;
  // The dictionary does hold a word for the last syllable, but a segment needs at least two
  // syllables and only one is left at position 2.
  f.provider().m_exact = {{u"hao", {entry(u"好", 1000)}}};
  TkxCandidateBuildContext& ctx = f.lookup.set_up(u"womenhao");
  TkxLightChainWalk walk(ctx, split_query_syllables(f.e(), u"womenhao", false));
  std::u16string text;
  std::int32_t score = 0;
  std::int32_t length = 0;
  EXPECT_FALSE(choose_light_chain_segment(walk, 2, text, score, length));
}

TEST(ChainLightSegmentChoice, LeadCharacterListsFollowTheVariant) {
  TkxChainFixture simplified;
  // The second fixture selects the traditional variant. The key serves only to obtain a context,
  // as the character lists depend on the variant and not on the syllables.
  TkxChainFixture traditional(false, true);
  TkxCandidateBuildContext& s = simplified.lookup.set_up(u"women");
  TkxCandidateBuildContext& t = traditional.lookup.set_up(u"women");
  EXPECT_TRUE(is_function_lead_char(s, u"于"));
  EXPECT_FALSE(is_function_lead_char(s, u"於"));
  EXPECT_TRUE(is_function_lead_char(t, u"於"));
  EXPECT_FALSE(is_function_lead_char(t, u"于"));
  // 是 is written alike in both variants and so has to be found in the traditional list too.
  EXPECT_TRUE(is_function_lead_char(t, u"是"));
  EXPECT_TRUE(is_modifier_lead_char(t, u"極"));
  EXPECT_FALSE(is_modifier_lead_char(s, u"我"));
  EXPECT_TRUE(is_direction_place_word(u"旁边"));
  EXPECT_FALSE(is_direction_place_word(u"旁邊"));
  EXPECT_TRUE(ends_with_place_noun(u"北京大学"));
  EXPECT_TRUE(ends_with_place_noun(u"火车站"));
  // The place noun must stand at the end: 火车站 passes through its last character, and 火车 without it
  // does not.
  EXPECT_FALSE(ends_with_place_noun(u"火车"));
}

}  // namespace
}  // namespace kx
