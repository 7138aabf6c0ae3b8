/*
 * Checks the open-tail helpers of the lookup: building the 哪儿 kind of candidate, seeding a list
 * with completions for a key whose last syllable is unfinished, clearing the runtime pattern
 * state, and refreshing the top note in the debug text. The lookup tests plant dictionary lists in
 * a short-query fixture, take a build context for a key and compare the returned flag and
 * candidates. The last two tests set context and engine fields directly and read them back after
 * the call. Expected scores follow from the planted weights, so a changed bonus shows up here as a
 * different number.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/sources/kx_sources_open_tails.h"

#include <gtest/gtest.h>

#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/kit/testing/kx_short_query_fixture.h"

namespace kx {
namespace {

using testing::find_candidate;
using testing::texts;
using testing::TkxShortQueryFixture;

// The expected score is twice the sum of the character weights, plus 40 per character, plus 560;
// the dictionary weight is the average, rounded down. For qner the sum is 1500 + 700 + 300 = 2500,
// which gives 5000 + 120 + 560 and 2500 / 3 = 833.
TEST(LookupOpenTails, ErhuaCandidate) {
  struct Case {
    std::u16string key;
    bool traditional;
    bool built;
    std::u16string text;
    std::int32_t score;
    std::int32_t weight;
  } cases[] = {
      {u"naer", false, true, u"哪儿", 2 * 1000 + 80 + 560, 500},
      {u"ner", false, true, u"哪儿", 2640, 500},
      {u"NAER", false, true, u"哪儿", 2640, 500},  // capitals match after lower-casing
      {u"naer", true, true, u"哪兒", 2 * 1100 + 80 + 560, 550},
      {u"qner", false, true, u"去哪儿", 2 * 2500 + 120 + 560, 833},  // 去 is a user entry: +1000
      {u"nli", false, false, u"", 0, 0},                             // 里 has no entry
      {u"nar", false, false, u"", 0, 0},
  };
  for (const Case& c : cases) {
    TkxShortQueryFixture fx(false, c.traditional);
    // 哪 stands behind 那 and appears twice. The expected sums use 700, so the stronger duplicate
    // must count, whatever the list order.
    fx.lookup(u"na", {fake_candidate(u"那", 900), fake_candidate(u"哪", 600), fake_candidate(u"哪", 700)});
    fx.lookup(u"er", {fake_candidate(u"二", 900), fake_candidate(u"儿", 300), fake_candidate(u"兒", 400)});
    fx.lookup(u"qu", {fake_candidate(u"区", 900), user_candidate(u"去", 500)});
    auto& ctx = fx.key(u"x");
    // The key is written straight into the context, so the capitals of the NAER row reach the
    // builder as they stand.
    ctx.lookup_key = c.key;
    // The output starts with old contents. Rows that build nothing expect an empty text, so a
    // failed call has to clear what it was given.
    TkxCandidate out = rule_candidate(u"stale", 1, u"stale");
    EXPECT_EQ(build_erhua_candidate(ctx, out), c.built) << u8(c.key);
    EXPECT_EQ(out.text, c.text) << u8(c.key);
    if (!c.built) continue;
    EXPECT_EQ(out.comment, u"");
    EXPECT_EQ(out.source, cs_rule);
    EXPECT_TRUE(out.has_dict_weight);
    EXPECT_EQ(out.score, c.score) << u8(c.key);
    EXPECT_EQ(out.dict_weight, c.weight) << u8(c.key);
  }
}

TEST(LookupOpenTails, ErhuaNeedsAProvider) {
  TkxShortQueryFixture fx;
  fx.lookup(u"na", {fake_candidate(u"哪", 700)});
  fx.lookup(u"er", {fake_candidate(u"儿", 300)});
  auto& ctx = fx.key(u"naer");
  // The provider goes away only after the context exists. The planted lists hold both characters
  // of 哪儿, so the missing provider is what makes the build fail.
  detach_dictionary_provider(fx.e());
  TkxCandidate out;
  EXPECT_FALSE(build_erhua_candidate(ctx, out));
}

TEST(LookupOpenTails, ExactAndPrefixCompletionsOfAThreeSyllableKey) {
  TkxShortQueryFixture fx;
  // The key reads as zhong guo r. Texts of three and four characters are taken with a bonus of
  // 780, as in 900 + 780 = 1680; 中 is too short, 中国人民共和国 too long, and the entry with the comment
  // x is not complete.
  fx.prefix(u"zhongguor", {rule_candidate(u"中国人", 900), rule_candidate(u"中国人民", 950), rule_candidate(u"中", 990),
                           rule_candidate(u"中国人民共和国", 999), fake_candidate(u"中国日报", 800),
                           rule_candidate(u"中国人民", 990, u"x")});
  TkxCandidateList list = {rule_candidate(u"中国", 100, u"r")};
  ASSERT_TRUE(seed_open_tail_completions(fx.key(u"zhongguor"), list, u"zhongguor"));
  ASSERT_EQ(list.size(), 4u) << texts(list);
  EXPECT_EQ(list[0].text, u"中国");
  const TkxCandidate* ren = find_candidate(list, u"中国人", u"");
  const TkxCandidate* renmin = find_candidate(list, u"中国人民", u"");
  const TkxCandidate* ribao = find_candidate(list, u"中国日报", u"");
  // Stops the test here if a completion is absent, because the lines below dereference all three
  // pointers.
  ASSERT_TRUE(ren && renmin && ribao) << texts(list);
  EXPECT_EQ(ren->score, 1680);
  EXPECT_TRUE(ren->has_dict_weight);
  EXPECT_EQ(ren->dict_weight, 900);  // the score before the bonus
  EXPECT_EQ(renmin->score, 1730);
  EXPECT_EQ(ribao->score, 1580);
  EXPECT_EQ(ribao->dict_weight, 800);  // its own weight stays

  // An exact entry of the unfinished key counts 1300 and is not taken twice.
  fx.exact(u"zhongguor", {rule_candidate(u"中国人", 900)});
  // The prefix list planted above is still in place, so 中国人 now comes from both sources. The
  // expected 900 + 1300 = 2200 shows that the exact entry wins over the prefix score of 1680.
  list = {};
  ASSERT_TRUE(seed_open_tail_completions(fx.key(u"zhongguor"), list, u"zhongguor"));
  EXPECT_EQ(find_candidate(list, u"中国人", u"")->score, 2200);

  // A complete candidate as long as the key: nothing to seed.
  list = {rule_candidate(u"中国人", 100)};
  EXPECT_FALSE(seed_open_tail_completions(fx.key(u"zhongguor"), list, u"zhongguor"));
  EXPECT_EQ(texts(list), "中国人");
}

TEST(LookupOpenTails, LongerKeysTryShorterForms) {
  struct Case {
    std::u16string key;
    std::u16string exact_key;  // where the words are
    bool seeded;
  } cases[] = {
      {u"womenqubeiji", u"womenqubeiji", true},     // the key itself
      {u"womenqubeiji", u"womenqubeij", true},      // one letter shorter (k1)
      {u"womenqubeijin", u"womenqubeij", true},     // down to the last syllable's first letter (k2)
      {u"womenqubeijin", u"womenqubei", false},     // four syllables: not a form of the key
      {u"womenquj", u"womenquj", false},            // four syllables stop after the prefix step
      {u"womenzoushang", u"womenzoushang", false},  // the last syllable cannot grow
      {u"nihao", u"nihao", false},                  // fewer than three syllables
  };
  for (const Case& c : cases) {
    TkxShortQueryFixture fx;
    // Words are planted under one form of the key only, so a seeded row proves that this very form
    // was looked up. Of the three words just 我们 may pass: 我 is too short and the seven-character
    // text too long, although both weigh more.
    fx.exact(c.exact_key,
             {rule_candidate(u"我们", 600), rule_candidate(u"我", 700), rule_candidate(u"我们去北京啊啊", 800)});
    TkxCandidateList list = {rule_candidate(u"我", 10, u"menqu")};
    EXPECT_EQ(seed_open_tail_completions(fx.key(c.key), list, c.key), c.seeded) << u8(c.key) << " " << u8(c.exact_key);
    if (c.seeded) {
      EXPECT_EQ(texts(list), "我/menqu|我们") << u8(c.key);
      // 600 + 780: an exact entry found for these longer keys gets the same bonus as a prefix
      // completion, not the 1300 of the three-syllable key.
      EXPECT_EQ(list[1].score, 1380);
    } else {
      EXPECT_EQ(texts(list), "我/menqu") << u8(c.key);
    }
  }
}

TEST(LookupOpenTails, RuntimePatternStateCleared) {
  TkxShortQueryFixture fx;
  // All five values are set first, two flags in the context and three texts in the engine, so that
  // each expectation below depends on the clearing call.
  fx.ctx.runtime_pattern_found = true;
  fx.ctx.redup_found = true;
  fx.e().long_search.m_runtime_chain_text = u"a";
  fx.e().long_search.m_runtime_common_pattern_text = u"哪儿";
  fx.e().long_search.m_runtime_redup_text = u"c";
  clear_runtime_pattern_state(fx.ctx);
  EXPECT_FALSE(fx.ctx.runtime_pattern_found);
  EXPECT_FALSE(fx.ctx.redup_found);
  EXPECT_TRUE(fx.e().long_search.m_runtime_chain_text.empty());
  EXPECT_TRUE(fx.e().long_search.m_runtime_common_pattern_text.empty());
  EXPECT_TRUE(fx.e().long_search.m_runtime_redup_text.empty());
}

TEST(LookupOpenTails, TopDebugNoteFollowsTheList) {
  struct Case {
    bool debug;
    std::u16string before;
    bool replaced;  // else appended, or (debug off / unclosed) unchanged
    bool unchanged;
  } cases[] = {
      {true, u"multi=1 top=[old src=0] tail=1", true, false},
      {true, u"multi=1", false, false},
      {true, u"multi=1 top=[old", false, true},
      {false, u"multi=1 top=[old]", false, true},
  };
  for (const Case& c : cases) {
    TkxShortQueryFixture fx(c.debug);
    fx.e().candidates.m_candidates = {rule_candidate(u"哪儿", 2640)};
    fx.e().last_lookup.m_last_lookup_debug_extra = c.before;
    refresh_top_debug_note(fx.ctx);
    // The expected note comes from the same formatter the engine offers, so the test fixes where
    // the note goes and not how it is worded. Its leading space takes the place of the one before
    // the old top section; the text after the closing bracket stays.
    const std::u16string note = u" " + format_top_candidate_debug(fx.e(), fx.e().candidates.m_candidates.front());
    if (c.unchanged)
      EXPECT_EQ(fx.e().last_lookup.m_last_lookup_debug_extra, c.before) << u8(c.before);
    else if (c.replaced)
      EXPECT_EQ(fx.e().last_lookup.m_last_lookup_debug_extra, u"multi=1" + note + u" tail=1");
    else
      EXPECT_EQ(fx.e().last_lookup.m_last_lookup_debug_extra, c.before + note);
  }
  // An empty list writes nothing.
  TkxShortQueryFixture fx(true);
  fx.e().last_lookup.m_last_lookup_debug_extra = u"multi=1";
  refresh_top_debug_note(fx.ctx);
  EXPECT_EQ(fx.e().last_lookup.m_last_lookup_debug_extra, u"multi=1");
}

}  // namespace
}  // namespace kx
