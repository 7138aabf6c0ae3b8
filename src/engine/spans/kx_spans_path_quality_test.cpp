/*
 * Checks the word tables, the separate scoring terms, the full path score and the promotion pass,
 * from small parts up to the whole. Dictionary content comes from the fixture's provider, and a
 * case that sets no entries relies on lookups finding nothing, which makes the fallback penalties
 * exact. Segment paths are written straight into the engine state where a test needs them. The
 * promotion cases compare both the resulting order and the debug notes, which carry the scores
 * behind each move.
 */
#include <gtest/gtest.h>

#include "engine/core/kx_engine_state.h"
#include "common/kx_text.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/spans/kx_spans_path_quality.h"

namespace kx {
namespace {

using testing::run_pass_on;
using testing::TkxLookupFixture;

using Texts = std::vector<std::u16string>;

// Covers trimming, exact length and letter case. The text with three characters fails although it
// begins with a valid compound.
TEST(SpansPathQuality, TableTests) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  EXPECT_TRUE(is_direction_compound(ctx, u"上面"));
  EXPECT_TRUE(is_direction_compound(ctx, u" 东端 "));
  EXPECT_FALSE(is_direction_compound(ctx, u"中间"));
  EXPECT_FALSE(is_direction_compound(ctx, u"上"));
  EXPECT_FALSE(is_direction_compound(ctx, u"上面的"));
  EXPECT_TRUE(is_function_char(u"的"));
  EXPECT_FALSE(is_function_char(u"的的"));
  EXPECT_FALSE(is_function_char(u"你"));
  EXPECT_TRUE(starts_with_action_verb(u"看书"));
  EXPECT_FALSE(starts_with_action_verb(u"书"));
  EXPECT_EQ(measure_word_for_syllable(f.e().settings.m_config, u"GE"), u"个");
  EXPECT_EQ(measure_word_for_syllable(f.e().settings.m_config, u"ren"), u"");
  // Changes the configuration in place, so the checks for simplified forms have to come before it.
  f.e().settings.m_config.dictionary_variant = dv_traditional;
  EXPECT_EQ(measure_word_for_syllable(f.e().settings.m_config, u"ge"), u"個");
  EXPECT_EQ(measure_word_for_syllable(f.e().settings.m_config, u"lun"), u"輪");
}

// Each row isolates one combination of 的 or 地, a preceding 般 and the kind of word that follows;
// 15000 is the sum of 6000 for 般 and 9000 for the verb.
TEST(SpansPathQuality, DeAndDiFitWhatFollows) {
  const struct {
    const char* note;
    std::u16string prev, s, next;
    std::int32_t expected;
  } cases[] = {
      {"地 before a listed verb", u"", u"慢慢地", u"看书", 9000},
      {"地 before another word", u"", u"慢慢地", u"苹果", -14000},
      {"地 before one character", u"", u"慢慢地", u"果", 0},
      {"一般地 before a verb", u"一般", u"地", u"说", 15000},
      {"的 before a two-character word", u"", u"我的", u"苹果", 9000},
      {"的 before a verb", u"", u"我的", u"看书", 0},
      {"一般 的 before a verb", u"一般", u"的", u"看法", -14000},
      {"的 at the end", u"", u"我的", u"", 0},
      {"neither", u"", u"我们", u"苹果", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(de_di_score(c.prev, c.s, c.next), c.expected) << c.note;
}

// Either wrong character turns the score negative, while a partial text or one with too many
// characters scores zero.
TEST(SpansPathQuality, NumeralAndMeasureWord) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"woyaoyige");
  TkxPathQualityModel model(ctx);
  EXPECT_EQ(yi_measure_score(model, rule_candidate(u"我要一个", 1)), 22000);
  EXPECT_EQ(yi_measure_score(model, rule_candidate(u"我要意个", 1)), -22000);
  EXPECT_EQ(yi_measure_score(model, rule_candidate(u"我要一各", 1)), -22000);
  EXPECT_EQ(yi_measure_score(model, rule_candidate(u"我要一", 1, u"ge")), 0);
  EXPECT_EQ(yi_measure_score(model, rule_candidate(u"我要一个人", 1)), 0);
  // Outside the last three syllables the pair counts nothing.
  TkxLookupFixture g(false);
  // Five syllables put the first examined pair at index 2, so the misspelt yi + ge at index 0
  // costs nothing.
  TkxCandidateBuildContext& early = g.set_up(u"yigewomenhao");
  TkxPathQualityModel early_model(early);
  EXPECT_EQ(yi_measure_score(early_model, rule_candidate(u"意各我们好", 1)), 0);
}

TEST(SpansPathQuality, QualityOfPaths) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  TkxPathQualityModel model(ctx);
  // Index -1 names no row, so the path would come from the candidate memory, where this test
  // records none.
  EXPECT_EQ(score_candidate_path_quality(model, rule_candidate(u"你好", 1, u"x"), -1), kIncompletePathQuality);
  EXPECT_EQ(score_candidate_path_quality(model, rule_candidate(u"你好吗", 1), -1), kIncompletePathQuality);
  // No path: 12000 below the candidate's other terms (a user word +5000).
  EXPECT_EQ(score_candidate_path_quality(model, rule_candidate(u"你好", 1), -1), -12000);
  // 5000 for the user source less 12000 for the missing path.
  EXPECT_EQ(score_candidate_path_quality(model, user_candidate(u"你好", 1), -1), -7000);

  // Two single characters 你|好: each -1120 as an unknown segment, 你 -520 as
  // no function word, 好 +960 as one; the pair against the dictionary's best
  // two-character word of nihao (weight 900: score 900 + 1024 = 1924).
  for (const bool pair_agrees : {true, false}) {
    TkxLookupFixture g(false);
    // A single entry at index 0 loses nothing for its place, hence 900 + 1024 = 1924.
    g.provider->m_exact[u"nihao"] = {weighted_rule(pair_agrees ? u"你好" : u"拟好", 900)};
    TkxCandidateBuildContext& c2 = g.set_up(u"nihao");
    // The path sits in row 0, matching the index passed to the scorer below.
    g.e().segment_paths.m_candidate_segment_paths = {seg_path({u"你", u"好"})};
    TkxPathQualityModel m2(c2);
    // Comes to -1800. Neither look-ahead penalty applies, because the segment after 你 has only one
    // character.
    const std::int32_t base = -1120 - 520 - 1120 + 960;
    // Agreement adds 641 + 520 = 1161, for -639 in all; disagreement takes off 49696, for -51496.
    const std::int32_t pair = pair_agrees ? (1924 / 3 + 520) : -(4 * 1924 + 42000);
    EXPECT_EQ(score_candidate_path_quality(m2, rule_candidate(u"你好", 1), 0), base + pair) << pair_agrees;
  }
  {
    // A path running past the key stops the walk at once with -16000.
    TkxLookupFixture g(false);
    TkxCandidateBuildContext& c2 = g.set_up(u"nihao");
    // 你好 already fills both syllables, so 吗 would reach a third.
    g.e().segment_paths.m_candidate_segment_paths = {seg_path({u"你好", u"吗"})};
    TkxPathQualityModel m2(c2);
    // 你好 is still scored as an unknown segment, -1340, before the overrun ends the walk, giving
    // -17340.
    EXPECT_EQ(score_candidate_path_quality(m2, rule_candidate(u"你好", 1), 0), -16000 + (-220 * 2 - 900));
  }
}

TEST(SpansMeasureWordPromotion, Steps) {
  struct Case {
    const char* note;
    std::u16string key;
    std::set<std::u16string> base;  // base entries of the key
    TkxCandidateList incoming;
    Texts expected;
    // An empty string is a real expectation: the pass must stop before it writes any note.
    const char* notes;  // debug notes, nullptr: not checked
  };
  // A partial top, eight partial entries at indices 1 to 8, and the one complete entry at index 9,
  // just past the last position looked at.
  TkxCandidateList ten = {rule_candidate(u"我", 1, u"xihuanni")};
  for (int i = 0; i < 8; ++i) ten.push_back(rule_candidate(u"我喜", 1, u"huanni"));
  ten.push_back(user_candidate(u"我喜欢你", 1));
  // None of these cases records a path, so a complete candidate scores -12000 plus its source and
  // numeral terms. A user word is thus 5000 ahead of a rule word, enough for the 2400 margin, and
  // a misspelt 一个 gets -34000 against 10000. In the last pair of equal spellings, a score of 8999
  // leaves a lead of 7999, one short of the move.
  const Case cases[] = {
      {"three syllables are left alone",
       u"xihuanni",
       {},
       {rule_candidate(u"喜", 1, u"huanni"), rule_candidate(u"喜欢你", 1)},
       {u"喜", u"喜欢你"},
       nullptr},
      {"a heavier complete entry must beat the last pick by more than 256",
       u"woxihuanni",
       {},
       {weighted_rule(u"我喜欢你", 5000), weighted_rule(u"我洗欢你", 5200), weighted_rule(u"窝喜欢你", 5300)},
       {u"窝喜欢你", u"我喜欢你", u"我洗欢你"},
       nullptr},
      {"a partial top gives way to a complete entry",
       u"woxihuanni",
       {},
       {rule_candidate(u"我", 9000, u"xihuanni"), rule_candidate(u"我喜欢你", 1)},
       {u"我喜欢你", u"我"},
       " qeval=[idx=1 top=-536870912 best=-12000 diff=536858912 text=我喜欢你]"
       " qpromote=[to=1 idx=1 q=536858912 text=我喜欢你]"},
      {"a better quality moves to the top",
       u"woxihuanni",
       {},
       {rule_candidate(u"我洗欢你", 1), rule_candidate(u"我", 1, u"xihuanni"), user_candidate(u"我喜欢你", 1)},
       {u"我喜欢你", u"我洗欢你", u"我"},
       nullptr},
      {"a base-entry top keeps its place",
       u"woxihuanni",
       {u"我洗欢你"},
       {rule_candidate(u"我洗欢你", 1), rule_candidate(u"我", 1, u"xihuanni"), user_candidate(u"我喜欢你", 1)},
       {u"我洗欢你", u"我", u"我喜欢你"},
       ""},
      {"an entry at index 9 is never moved", u"woxihuanni", {}, ten, candidate_texts(ten), ""},
      {"the measure-word fix lifts a far higher score spelling 一个",
       u"woyaoyige",
       {},
       {weighted_rule(u"我要一个", 20000, 1000), rule_candidate(u"窝要一个", 9000)},
       {u"窝要一个", u"我要一个"},
       " qeval=[idx=1 top=10000 best=10000 diff=0 text=窝要一个] qfixqty=[idx=1 score=8000 text=窝要一个]"},
      {"8000 above is needed",
       u"woyaoyige",
       {},
       {weighted_rule(u"我要一个", 20000, 1000), rule_candidate(u"窝要一个", 8999)},
       {u"我要一个", u"窝要一个"},
       nullptr},
      {"a wrong measure word loses the top",
       u"woyaoyige",
       {},
       {rule_candidate(u"我要意个", 1000), rule_candidate(u"我要一个", 100)},
       {u"我要一个", u"我要意个"},
       " qeval=[idx=1 top=-34000 best=10000 diff=44000 text=我要一个] qpromote=[to=1 idx=1 q=44000 text=我要一个]"},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(true);
    // Marks the text as a base entry of this key only.
    for (const std::u16string& t : c.base) f.provider->m_base_entries.insert(join_key({c.key, t}));
    const auto pass = [&](TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
      // Cleared right before the pass, so that the comparison sees this pass's notes alone.
      f.e().last_lookup.m_last_full_path_debug_info.clear();
      promote_measure_word_candidate(ctx, list);
    };
    EXPECT_EQ(run_pass_on(f, c.key, c.incoming, pass), c.expected) << c.note;
    if (c.notes != nullptr) {
      EXPECT_EQ(u8(f.e().last_lookup.m_last_full_path_debug_info), c.notes) << c.note;
    }
  }
}

TEST(SpansMeasureWordPromotion, SegmentPathsMoveWithTheEngineList) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"woxihuanni");
  TkxEngineState& e = f.e();
  // Only the third entry is complete, so it is the one pick and jumps over two rows.
  e.candidates.m_candidates = {rule_candidate(u"我", 1, u"xihuanni"), rule_candidate(u"我洗", 1, u"huanni"),
                               user_candidate(u"我喜欢你", 1)};
  // With two paths for three entries, the moved entry starts beyond the array and p1 ends up
  // beyond it.
  e.segment_paths.m_candidate_segment_paths = {u"p0", u"p1"};  // shorter than the list
  // Passes the engine's own list, the case in which the path array has to follow the move.
  promote_measure_word_candidate(ctx, e.candidates.m_candidates);
  EXPECT_EQ(candidate_texts(e.candidates.m_candidates), (Texts{u"我喜欢你", u"我", u"我洗"}));
  // The moved entry had no slot: its path is empty; the others moved down
  // within the array.
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (Texts{u"", u"p0"}));
}

}  // namespace
}  // namespace kx
