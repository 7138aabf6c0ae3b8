/*
 * Exercises the key predicates mostly through tables: a row supplies a key with settings or
 * provider data, a fresh TkxLookupFixture turns it into a build context through set_up, and one
 * predicate's answer is compared with the row's expectation. Settings and provider contents go in
 * before set_up, so that the context is built from them; the composition flags of the last test
 * are written afterwards. No fixture outlives its iteration, so nothing cached for one key can
 * reach the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/kit/kx_kit_key_predicates.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

// The delayed segment road is taken for keys of 5+ syllables with segment
// candidates on, unless the key is all initials, has a dangling initial or a
// typed apostrophe; the set-up's flag and the predicate agree.
TEST(KitKeyPredicates, DelayedSegmentKeyNeedsFiveSyllablesAndAPlainKey) {
  struct Case {
    std::u16string key;
    bool segments_on;
    bool delayed;
  };
  const Case cases[] = {
      {u"woxihuanchifan", true, true},       // 5 syllables
      {u"woxihuanni", true, false},          // 4 syllables
      {u"woxihuanchifan", false, false},     // segment candidates off
      {u"wo'xi'huan'chi'fan", true, false},  // typed apostrophes
      {u"bcdfghjk", true, false},            // all initials
  };
  for (const Case& row : cases) {
    TkxLookupFixture f(false);
    // The switch has to be in place before set_up, because set_up fills ctx.delayed_segment_key,
    // which is read below next to the freshly computed predicate.
    f.e().settings.m_config.enable_segment_candidates = row.segments_on;
    TkxCandidateBuildContext& ctx = f.set_up(row.key);
    EXPECT_EQ(is_delayed_segment_key(ctx), row.delayed) << u8(row.key);
    EXPECT_EQ(ctx.delayed_segment_key, row.delayed) << u8(row.key);
  }
}

// Segment sentences need segment candidates on, 2+ syllables counted by the
// parse, no all-initials key and no dangling initial: 3 syllables for the
// segment builder, more than 4 for a settled sentence, whose tail must not be
// able to grow unless the key is longer than 9 syllables.
TEST(KitKeyPredicates, SegmentAndSettledSentenceKeys) {
  struct Case {
    std::u16string key;
    bool segments_on;
    bool segment_sentence;
    bool settled_sentence;
  };
  // The rows come in near pairs that change one condition. xuexiao and xuexia both give five
  // syllables, so only the growable tail decides the settled answer. wo men zai xue xiao xue xi
  // zhong wen is nine syllables and is still held back by its open tail; adding he makes ten,
  // where the tail no longer matters.
  const Case cases[] = {
      {u"womenzai", true, true, false},                       // 3 syllables
      {u"women", true, false, false},                         // 2 syllables
      {u"womenzaixuexiao", true, true, true},                 // 5 syllables, xiao cannot grow
      {u"womenzaixuexia", true, true, false},                 // 5 syllables, xia can grow to xian
      {u"womenzaixuexiaoxuexizhongwen", true, true, false},   // 9 syllables, wen can grow to weng
      {u"womenzaixuexiao", false, false, false},              // segment candidates off
      {u"bcdfghjk", true, false, false},                      // all initials
      {u"womenzaixuexiaoxuexizhongwenhe", true, true, true},  // 10 syllables: he may grow
  };
  for (const Case& row : cases) {
    TkxLookupFixture f(false);
    f.e().settings.m_config.enable_segment_candidates = row.segments_on;
    TkxCandidateBuildContext& ctx = f.set_up(row.key);
    EXPECT_EQ(segment_candidates_allowed(ctx), row.segment_sentence) << u8(row.key);
    EXPECT_EQ(wide_segment_candidates_wanted(ctx), row.settled_sentence) << u8(row.key);
  }
}

// A repeated initial is two or three equal initial consonants, either case.
TEST(KitKeyPredicates, RepeatedInitialKey) {
  struct Case {
    std::u16string key;
    bool repeated;
  };
  // " SS " shows that spaces and case are ignored, and "sS" that the two letters may differ in
  // case. "s" and "ssss" fall just outside the length range, while "aa" and "vv" repeat a letter
  // that is no initial consonant.
  const Case cases[] = {
      {u"ss", true},  {u"sss", true}, {u" SS ", true}, {u"sS", true}, {u"ssss", false},
      {u"sd", false}, {u"aa", false}, {u"vv", false},  {u"s", false}, {u"", false},
  };
  for (const Case& row : cases) {
    TkxLookupFixture f(false);
    // The context is built for an unrelated key in all rows, so the answer has to come from the
    // key passed as argument and not from the lookup key.
    TkxCandidateBuildContext& ctx = f.set_up(u"women");
    EXPECT_EQ(is_repeated_initial_key(ctx, row.key), row.repeated) << u8(row.key);
  }
}

// The place-suffix test takes no context, so the variant cannot affect it: 场 passes and 場 fails.
// 市场 fails although it ends in a suffix, because the function expects a single character.
TEST(KitKeyPredicates, PlaceSuffixAndDirectionWordsFollowTheVariant) {
  EXPECT_TRUE(is_place_suffix_char(u"场"));
  EXPECT_FALSE(is_place_suffix_char(u"場"));
  EXPECT_FALSE(is_place_suffix_char(u"市场"));
  EXPECT_FALSE(is_place_suffix_char(u""));
  struct Case {
    std::u16string text;
    bool simplified;
    bool traditional;
  };
  // 上面 and 外部 are written alike in both variants and pass in both, whereas 东边 and 東邊 each pass in
  // one only. The spaces around 后侧 must not count towards the two characters. 上去 has a direction
  // but no side, and 上面的 is one character too long.
  const Case cases[] = {
      {u"东边", true, false},   {u"東邊", false, true}, {u"上面", true, true},   {u"外部", true, true},
      {u" 后侧 ", true, false}, {u"後側", false, true}, {u"上去", false, false}, {u"上面的", false, false},
  };
  for (const Case& c : cases) {
    for (const bool traditional : {false, true}) {
      TkxLookupFixture f(false);
      f.e().settings.m_config.dictionary_variant = traditional ? dv_traditional : dv_simplified;
      TkxCandidateBuildContext& ctx = f.set_up(u"shangmian");
      EXPECT_EQ(is_direction_compound_word(ctx, c.text), traditional ? c.traditional : c.simplified)
          << u8(c.text) << " " << traditional;
    }
  }
}

TEST(KitKeyPredicates, TailWordTests) {
  using TkxTailTest = std::function<bool(TkxCandidateBuildContext&)>;
  // Binds n, so that has_supported_exact_tail_word fits the same one-argument function type as the
  // direction test and both can share one table.
  const auto supported = [](std::int32_t n) {
    return TkxTailTest([n](TkxCandidateBuildContext& c) { return has_supported_exact_tail_word(c, n); });
  };
  const TkxTailTest direction_place = [](TkxCandidateBuildContext& c) { return has_direction_or_place_tail_word(c); };
  // Eight filler entries occupy indexes 0 to 7, which puts 上面 at index 8, just past the first
  // eight entries the predicate looks at.
  TkxCandidateList nine_before_direction(8, rule_candidate(u"商店", 900));
  nine_before_direction.push_back(rule_candidate(u"上面", 900));
  struct Case {
    const char* note;
    std::u16string key;
    // Keyed by the pinyin of a syllable span, with the exact candidates the provider holds for
    // that span.
    std::map<std::u16string, TkxCandidateList> exact;
    TkxTailTest test;
    bool expected;
  };
  // Rejected rows are built so that a single condition fails. 560 and 559 straddle the strength
  // limit with no learned bonus added. The one- and five-syllable rows offer a word of fitting
  // length and weight 900, so only the range of n can refuse it. In the ninth-entry row 校 is still
  // a valid place word, so the position of 上面 alone decides. 学习 replaces 学校 because 习 is no place
  // suffix.
  const Case cases[] = {
      {"a tail word of strength 560",
       u"womenxuexiao",
       {{u"xuexiao", {rule_candidate(u"学校", 560)}}},
       supported(2),
       true},
      {"559 is not enough", u"womenxuexiao", {{u"xuexiao", {rule_candidate(u"学校", 559)}}}, supported(2), false},
      {"a partial does not count",
       u"womenxuexiao",
       {{u"xuexiao", {rule_candidate(u"学校", 900, u"x")}}},
       supported(2),
       false},
      {"the three-syllable tail",
       u"womenxuexiao",
       {{u"menxuexiao", {rule_candidate(u"们学校", 900)}}},
       supported(3),
       true},
      {"one syllable is out of range", u"womenxuexiao", {{u"xiao", {rule_candidate(u"校", 900)}}}, supported(1), false},
      {"five syllables are out of range",
       u"womenzaixuexiao",
       {{u"womenzaixuexiao", {rule_candidate(u"我们在学校", 900)}}},
       supported(5),
       false},
      {"direction word after a place",
       u"xuexiaoshangmian",
       {{u"shangmian", {rule_candidate(u"上面", 900)}}, {u"xiao", {rule_candidate(u"校", 900)}}},
       direction_place,
       true},
      {"the place word two syllables back",
       u"xuexiaoshangmian",
       {{u"shangmian", {rule_candidate(u"上面", 900)}}, {u"xuexiao", {rule_candidate(u"学校", 900)}}},
       direction_place,
       true},
      {"no place word before it",
       u"xuexiaoshangmian",
       {{u"shangmian", {rule_candidate(u"上面", 900)}}, {u"xuexiao", {rule_candidate(u"学习", 900)}}},
       direction_place,
       false},
      {"a direction word ninth in its list does not count",
       u"xuexiaoshangmian",
       {{u"shangmian", nine_before_direction}, {u"xiao", {rule_candidate(u"校", 900)}}},
       direction_place,
       false},
      {"two syllables are too few",
       u"shangmian",
       {{u"shangmian", {rule_candidate(u"上面", 900)}}},
       direction_place,
       false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    f.provider->m_exact = c.exact;
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    EXPECT_EQ(c.test(ctx), c.expected) << c.note;
  }
}

// Both keys end in nihao and see the same learned data. For nihao the two-syllable tail is the
// entire query and the choice counts; for wonihao the tail is only a part of the query, so the
// answer is false.
TEST(KitKeyPredicates, LearnedTailChoiceOnlyForTheWholeShortQuery) {
  for (const std::u16string key : {u"nihao", u"wonihao"}) {
    TkxLookupFixture f(false);
    f.provider->m_latest_choice[u"nihao"] = u"你好";
    // The latest choice alone is not enough: a learned choice is accepted only with a positive
    // bonus, so both entries are needed.
    f.provider->m_query_choice_bonus[testing::join_key({u"nihao", u"你好"})] = 300;
    TkxCandidateBuildContext& ctx = f.set_up(key);
    EXPECT_EQ(has_learned_tail_choice(ctx, 2), key == u"nihao") << u8(key);
  }
}

TEST(KitKeyPredicates, LongUnresolvedTailNeedsSevenOpenSyllables) {
  struct Case {
    std::u16string key;
    std::map<std::u16string, TkxCandidateList> exact;
    bool expected;
  };
  // wo men xue xiao xue xi ji has seven syllables, and dropping wo leaves six, which is not over
  // the limit. The third row repeats the first key and adds only an exact word for the last two
  // syllables, xi ji.
  const Case cases[] = {
      {u"womenxuexiaoxuexiji", {}, true},                                            // 7 syllables, ji is open
      {u"menxuexiaoxuexiji", {}, false},                                             // 6 syllables
      {u"womenxuexiaoxuexiji", {{u"xiji", {rule_candidate(u"袭击", 900)}}}, false},  // a strong tail word
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    f.provider->m_exact = c.exact;
    // Registered for all rows, while the exact candidate exists only in the third. The first row
    // still expects true, so this registration by itself must not settle the tail.
    f.provider->m_base_entries.insert(testing::join_key({u"xiji", u"袭击"}));
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    EXPECT_EQ(is_long_unresolved_tail_key(ctx), c.expected) << u8(c.key);
  }
}

TEST(KitKeyPredicates, IncrementalStepIsATypedGrowthNotAWholeDecode) {
  struct Case {
    bool built_incrementally;
    bool decoded_as_whole;
    bool step;
  };
  // All four combinations of the two flags; growth without a whole decode is the only one that
  // counts as a step.
  const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
  for (const Case& row : cases) {
    TkxLookupFixture f(true);
    TkxCandidateBuildContext& ctx = f.set_up(u"woxihuan");
    // Written after set_up on purpose: the predicate has to read the composition's flags when it
    // is called, not a copy taken while the context was built.
    f.e().composition.m_composition_built_incrementally = row.built_incrementally;
    f.e().composition.m_composition_decoded_as_whole = row.decoded_as_whole;
    EXPECT_EQ(is_incremental_composition_step(ctx), row.step) << row.built_incrementally << " " << row.decoded_as_whole;
  }
}

}  // namespace
}  // namespace kx
