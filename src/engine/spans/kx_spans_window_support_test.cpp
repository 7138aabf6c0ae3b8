/*
 * Pins the window counters, the near-tie check and the locked test at their thresholds with small
 * tables of cases. A case builds a fresh lookup fixture, scripts the provider's exact entries or
 * the span solver's answers, sets up a key and compares the result with the table. Dictionary
 * entries go in before set_up, and stored paths and spans after it, since those belong to the
 * lookup that set_up returns. The text 我们喜欢 under the key womenxihuan, four syllables, runs
 * through nearly the whole file.
 */
#include "engine/spans/kx_spans_window_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/spans/testing/kx_span_script.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;
using testing::script_spans;
using testing::TkxScriptedSpan;

// The empty answers come from a slice running past the end, a negative start, a count of zero or
// less, and a start just behind the last unit.
TEST(SpansWindowSupport, JoinTextUnitRangeAnswersOnlySlicesInsideTheArray) {
  const TkxStringArray units = {u"我", u"们", u"喜", u"欢"};
  struct Case {
    std::int32_t start, count;
    std::u16string expected;
  } const cases[] = {
      {0, 2, u"我们"}, {2, 2, u"喜欢"}, {3, 1, u"欢"}, {0, 4, u"我们喜欢"}, {3, 2, u""},
      {-1, 2, u""},    {1, 0, u""},     {1, -1, u""},  {4, 1, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(join_text_unit_range(units, c.start, c.count), c.expected) << c.start << "," << c.count;
}

TEST(SpansWindowSupport, WindowsAreCountedAgainstTheSpanSolver) {
  struct Case {
    const char* note;
    std::u16string text;
    std::vector<TkxScriptedSpan> spans;
    std::int32_t min_window, max_window;
    TkxWindowSupport expected;
  };
  // From length 2, three windows agree and two of those are strong; three strong ones disagree and
  // one of them is decisive. From length 3 the first three spans drop out, which leaves 1, 2, 1
  // and 1.
  const std::vector<TkxScriptedSpan> mixed = {
      {0, 2, u"我们", 1000},     // agrees, weak
      {1, 2, u"门西", 5000},     // disagrees, strong by score
      {2, 2, u"喜欢", 5000},     // agrees, strong by score
      {0, 3, u"我们喜", 100},    // agrees, strong by length
      {1, 3, u"们洗欢", 100},    // disagrees, strong by length only
      {0, 4, u"我门喜欢", 100},  // disagrees over four syllables: decisive
  };
  const Case cases[] = {
      {"a mix of agreeing, conflicting and decisive windows", u"我们喜欢", mixed, 2, 5, {3, 3, 2, 1}},
      {"windows shorter than the smallest length are left out", u"我们喜欢", mixed, 3, 5, {1, 2, 1, 1}},
      {"a smallest length below 2 counts from 2", u"我们喜欢", mixed, 1, 5, {3, 3, 2, 1}},
      {"a text of another length counts nothing", u"我们喜", mixed, 2, 5, {0, 0, 0, 0}},
      {"a weak conflicting window counts nothing", u"我们喜欢", {{1, 2, u"门西", 4095}}, 2, 5, {0, 0, 0, 0}},
      {"a two-syllable conflict of score 12000 is decisive", u"我们喜欢", {{1, 2, u"门西", 12000}}, 2, 5, {0, 1, 0, 1}},
      {"a two-syllable conflict with an anchor is strong and decisive",
       u"我们喜欢",
       {{1, 2, u"门西", 10, true}},
       2,
       5,
       {0, 1, 0, 1}},
      {"an anchored agreeing window is strongly supported",
       u"我们喜欢",
       {{0, 2, u"我们", 10, true}},
       2,
       5,
       {1, 0, 1, 0}},
      {"a three-syllable conflict of score 11999 is not decisive",
       u"我们喜欢",
       {{1, 3, u"门西环", 11999}},
       2,
       5,
       {0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = f.set_up(u"womenxihuan");
    // The scripted spans address four syllables, so a key that split differently would make the
    // expected counters meaningless.
    ASSERT_EQ(ctx.syllable_count, 4);
    ASSERT_TRUE(script_spans(ctx, c.spans)) << c.note;
    const TkxWindowSupport w = count_supported_windows(ctx, c.text, c.min_window, c.max_window);
    EXPECT_EQ(w.supported, c.expected.supported) << c.note;
    EXPECT_EQ(w.strong_conflicts, c.expected.strong_conflicts) << c.note;
    EXPECT_EQ(w.strong_supported, c.expected.strong_supported) << c.note;
    EXPECT_EQ(w.decisive_conflicts, c.expected.decisive_conflicts) << c.note;
  }
}

// The wanted answer depends on the leader, the runner-up and where the text's own word stands, so
// the cases vary one of these at a time around the limits 256 and 74 percent.
TEST(SpansWindowSupport, AWindowWordLeadingByANarrowMarginIsContested) {
  struct Case {
    const char* note;
    TkxCandidateList xihuan;  // exact entries of the last window
    bool expected;
  };
  // With 800 against 544 the lead is 256 and counts as narrow. At 543 the lead is 257 and the
  // share about 68 percent, so neither limit is met; 1743 of 2000 is about 87 percent and meets
  // the second. In the last case the near rival stands at index 6, just past the six rows that are
  // read.
  const Case cases[] = {
      {"a lead of exactly 256", {fake_candidate(u"喜欢", 800), fake_candidate(u"西环", 544)}, true},
      {"a lead of 257 below 74 percent", {fake_candidate(u"喜欢", 800), fake_candidate(u"西环", 543)}, false},
      {"a lead of 257 at 74 percent or more", {fake_candidate(u"喜欢", 2000), fake_candidate(u"西环", 1743)}, true},
      {"the text's word is not the leader", {fake_candidate(u"西环", 800), fake_candidate(u"喜欢", 790)}, false},
      {"a runner-up of weight 0", {fake_candidate(u"喜欢", 100), rule_candidate(u"西环", 0)}, false},
      {"partials and other lengths are passed over",
       {fake_candidate(u"喜", 900, u"huan"), fake_candidate(u"喜欢", 800), fake_candidate(u"欢", 790),
        fake_candidate(u"西环", 790)},
       true},
      {"only the first six entries are read",
       {fake_candidate(u"喜欢", 800), fake_candidate(u"a", 1), fake_candidate(u"b", 1), fake_candidate(u"c", 1),
        fake_candidate(u"d", 1), fake_candidate(u"e", 1), fake_candidate(u"西环", 790)},
       false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // Xihuan alone is scripted, so the window over the last two syllables is the one meant to
    // decide the case.
    f.provider->m_exact[u"xihuan"] = c.xihuan;
    TkxCandidateBuildContext& ctx = f.set_up(u"womenxihuan");
    EXPECT_EQ(has_contested_exact_window(ctx, u"我们喜欢"), c.expected) << c.note;
    // Three characters against four syllables must answer false even where the entries would make
    // the word contested.
    EXPECT_FALSE(has_contested_exact_window(ctx, u"我们喜")) << c.note << " (wrong length)";
  }
}

// The cases follow the order of the test's own steps: backing of the top, key length,
// completeness, window conflicts, then rivals.
TEST(SpansWindowSupport, TheLockedTestWeighsPathsWindowsRivalsAndTheSourceOfTheTop) {
  const std::u16string word_path = seg_path({u"我们", u"喜欢"});
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList list;
    std::vector<std::pair<std::u16string, std::u16string>> stored_paths;  // text, path
    std::vector<TkxScriptedSpan> spans;
    bool expected;
  };
  TkxCandidate weak_rule = rule_candidate(u"我们喜欢", 100);
  TkxCandidate partial = user_candidate(u"我们喜", 900, u"huan");
  // Its characters are not what the two exact entries spell, so this top depends on a stored path
  // and shows what happens when a rival has an inferred one.
  TkxCandidate pathless_user = user_candidate(u"卧门西环", 100);
  // The two rivals share a text and differ in score: 90000 lifts one far enough above the top's
  // 100 to be weighed, while 1 leaves the other below it and ignored.
  TkxCandidate strong_rival = rule_candidate(u"我们喜欢", 90000);
  TkxCandidate weak_rival = rule_candidate(u"我们喜欢", 1);
  const Case cases[] = {
      {"a rule top with a strong inferred path and a plausible stored path",
       u"womenxihuan",
       {weak_rule},
       {{u"我们喜欢", word_path}},
       {},
       true},
      {"a rule top without a stored path or window support", u"womenxihuan", {weak_rule}, {}, {}, false},
      {"a user top is locked without any agreeing window",
       u"womenxihuan",
       {user_candidate(u"我们喜欢", 100)},
       {},
       {},
       true},
      {"a weighted top with a strong inferred path", u"womenxihuan", {fake_candidate(u"我们喜欢", 100)}, {}, {}, true},
      {"three syllables are never locked", u"womenxi", {user_candidate(u"我们喜", 100)}, {}, {}, false},
      {"a partial top is never locked", u"womenxihuan", {partial}, {}, {}, false},
      {"a decisive window conflict unlocks",
       u"womenxihuan",
       {user_candidate(u"我们喜欢", 100)},
       {},
       {{0, 4, u"我门喜欢", 100}},
       false},
      {"a strong conflict without strong support unlocks",
       u"womenxihuan",
       {user_candidate(u"我们喜欢", 100)},
       {},
       {{1, 3, u"们洗欢", 100}},
       false},
      {"a strong conflict beside strong support stays locked",
       u"womenxihuan",
       {user_candidate(u"我们喜欢", 100)},
       {},
       {{1, 3, u"们洗欢", 100}, {0, 3, u"我们喜", 100}},
       true},
      {"a rule top whose windows agree strongly twice",
       u"womenxihuan",
       {weak_rule},
       {},
       {{0, 3, u"我们喜", 100}, {1, 3, u"们喜欢", 100}},
       true},
      {"a top spelled only by its stored path loses to a rival that the key spells",
       u"womenxihuan",
       {pathless_user, strong_rival},
       {{u"卧门西环", seg_path({u"卧门", u"西环"})}},
       {},
       false},
      {"a rival ranked below the top is ignored",
       u"womenxihuan",
       {pathless_user, weak_rival},
       {{u"卧门西环", seg_path({u"卧门", u"西环"})}},
       {},
       true},
      {"a pathless top with no usable stored path", u"womenxihuan", {pathless_user}, {}, {}, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // Each word is the sole entry scripted for its key, so there is no runner-up and the near-tie
    // check cannot unlock a case by accident. Together they also let the key spell 我们喜欢 from two
    // words.
    f.provider->m_exact[u"women"] = {fake_candidate(u"我们", 3000)};
    f.provider->m_exact[u"xihuan"] = {fake_candidate(u"喜欢", 3000)};
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    // Paths are stored under the text with an empty comment, the form that belongs to a complete
    // candidate.
    for (const auto& [text, path] : c.stored_paths)
      f.e().segment_paths.m_current_segment_path_map[segment_path_map_key(text, u"")] = path;
    ASSERT_TRUE(script_spans(ctx, c.spans)) << c.note;
    EXPECT_EQ(is_locked_complete_candidate(ctx, c.list), c.expected) << c.note;
  }
}

TEST(SpansWindowSupport, TheLockedTestRejectsAnEmptyListAndAKeyThatIsNotFullPinyin) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"womenxihuan");
  EXPECT_FALSE(is_locked_complete_candidate(ctx, {}));
  // The last letters, hn, form no full syllable, so a user word that would otherwise be locked has
  // to be refused because of the key.
  TkxCandidateBuildContext& open = f.set_up(u"womenxihn");
  EXPECT_FALSE(is_locked_complete_candidate(open, {user_candidate(u"我们喜欢", 100)}));
}

}  // namespace
}  // namespace kx
