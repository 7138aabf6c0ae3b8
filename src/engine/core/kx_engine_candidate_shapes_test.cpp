/*
 * Pins down the candidate predicates and splitters by running tables of small cases against a
 * fixture whose provider answers from tables the test fills in. A test sets readings, lookup
 * lists, base entries or engine state by hand, calls one function and compares its result and its
 * output arguments. Much of what the functions read lives in the engine state, such as the long
 * search's runtime texts, the session choices and a per-lookup cache. Tests therefore take a fresh
 * fixture where leftovers would matter, or clear and overwrite the state between steps where they
 * share one.
 */
#include "engine/core/kx_engine_candidate_shapes.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"

namespace kx {
namespace {

using testing::TkxScoringFixture;

TEST(EngineShapeTests, TrailingParticles) {
  // A split needs a usable head before the particle: nihaoa gives nihao and a, while a and de
  // alone are refused. The head comes back in lower case, as NiHaoBa shows.
  struct Case {
    std::u16string query;
    bool traditional;
    bool split;
    std::u16string head, particle, character;
  } cases[] = {
      {u"nihaoa", false, true, u"nihao", u"a", u"啊"},
      {u"haoba", false, true, u"hao", u"ba", u"吧"},  // ba before a
      {u"NiHaoBa", false, true, u"nihao", u"ba", u"吧"},
      {u"xiangla", false, true, u"xiang", u"la", u"啦"},
      {u"kanzhe", false, true, u"kan", u"zhe", u"着"},
      {u"kanzhe", true, true, u"kan", u"zhe", u"著"},
      {u"zhaoma", true, true, u"zhao", u"ma", u"嗎"},
      {u"zhaoma", false, true, u"zhao", u"ma", u"吗"},
      {u"chide", false, true, u"chi", u"de", u"的"},
      {u"haole", false, true, u"hao", u"le", u"了"},
      {u"a", false, false, u"", u"", u""},
      {u"de", false, false, u"", u"", u""},
      {u"nihaoxde", false, false, u"", u"", u""},  // a bare initial before the particle
      {u"nihao", false, false, u"", u"", u""},
      {u"", false, false, u"", u"", u""},
  };
  for (const Case& c : cases) {
    TkxScoringFixture fx;
    // The script changes only the character, not the split: kanzhe is kan and zhe in both, with 着
    // for simplified and 著 for traditional.
    fx.e().settings.m_config.dictionary_variant = c.traditional ? dv_traditional : dv_simplified;
    // The outputs start as x, so the refused rows, which expect empty strings, also prove that a
    // refusal clears all three.
    std::u16string particle = u"x", character = u"x", head = u"x";
    EXPECT_EQ(split_trailing_particle(fx.e(), c.query, particle, character, head), c.split) << u8(c.query);
    EXPECT_EQ(head, c.head) << u8(c.query);
    EXPECT_EQ(particle, c.particle) << u8(c.query);
    EXPECT_EQ(character, c.character) << u8(c.query);
  }
}

TEST(EngineShapeTests, SingleCharacterMatchesAndStrength) {
  struct Case {
    TkxCandidateList list;
    std::u16string character;
    // Whether the provider reads the character as hao. This alone decides the match: in the first
    // row 好 leads the list with 1000 and still fails without a reading.
    bool reads;
    bool match, strong;
  } cases[] = {
      {{fake_candidate(u"好", 1000)}, u"好", false, false, false},
      {{fake_candidate(u"号", 1000)}, u"好", true, true, false},  // the reading alone makes a match
      {{}, u"好", true, true, false},
      {{fake_candidate(u"好", 100)}, u"好", true, true, false},  // 100 is never strong
      {{fake_candidate(u"好", 120)}, u"好", true, true, true},
      {{fake_candidate(u"号", 1000), fake_candidate(u"郝", 900), fake_candidate(u"浩", 900), fake_candidate(u"耗", 900),
        fake_candidate(u"好", 850)},
       u"好",
       true,
       true,
       true},  // fifth, but 850 reaches 85% of the lead
      {{fake_candidate(u"号", 1000), fake_candidate(u"郝", 900), fake_candidate(u"浩", 900), fake_candidate(u"耗", 900),
        fake_candidate(u"好", 840)},
       u"好",
       true,
       true,
       false},
      {{fake_candidate(u"号", 0), fake_candidate(u"好好", 9000), fake_candidate(u"郝", 0), fake_candidate(u"浩", 900),
        fake_candidate(u"耗", 900), fake_candidate(u"好", 700)},
       u"好",
       true,
       true,
       false},  // the lead is the first positive weight, 900
      {{fake_candidate(u"号", 0), fake_candidate(u"郝", 0), fake_candidate(u"浩", 0), fake_candidate(u"耗", 0),
        fake_candidate(u"好", 130)},
       u"好",
       true,
       true,
       true},  // no positive lead
  };
  for (const Case& c : cases) {
    // Each row needs its own engine, because the answer is cached under key and character and most
    // rows ask about the same 好.
    TkxScoringFixture fx;
    fx.provider->m_lookup[u"hao"] = c.list;
    if (c.reads) fx.provider->m_char_readings.insert(u"hao|" + c.character);
    fx.lookup(u"hao", 1);
    bool strong = true;
    // The spaces around the key are trimmed; the cache entry checked below is stored under plain
    // hao.
    EXPECT_EQ(single_char_matches_key(fx.e(), u" hao ", c.character, strong), c.match) << c.list.size();
    EXPECT_EQ(strong, c.strong) << c.list.size();
    // The answer is kept for the lookup.
    fx.provider->m_char_readings.clear();
    // With the readings gone a fresh evaluation would find no match, so the same result must come
    // from the cache. Starting from the opposite value shows that a cached answer writes strong as
    // well.
    strong = !c.strong;
    EXPECT_EQ(single_char_matches_key(fx.e(), u"hao", c.character, strong), c.match);
    EXPECT_EQ(strong, c.strong);
    // The entry exists for the row without a match too, so a negative answer is cached like a
    // positive one.
    EXPECT_EQ(fx.e().lookup_caches.m_lookup_single_char_match_cache.count(u"hao\t" + c.character), 1u);
  }

  TkxScoringFixture fx;
  // The provider does list 好好 as a reading, yet a text of two characters is no match, and strong
  // goes from true to false.
  fx.provider->m_char_readings.insert(u"hao|好好");
  bool strong = true;
  EXPECT_FALSE(single_char_matches_key(fx.e(), u"hao", u"好好", strong));
  EXPECT_FALSE(strong);
  fx.drop_provider();
  EXPECT_FALSE(single_char_matches_key(fx.e(), u"hao", u"好", strong));
}

// ni|你 and hao|好 read; the strength of 好 is set per test.
struct ComposedFixture : TkxScoringFixture {
  // 你 is always strong, being first with 1000. 好 comes fifth behind a lead of 1000, so hao_weight
  // decides its strength: 1000 reaches the 850 that 85% of the lead asks for, 100 does not.
  explicit ComposedFixture(std::int32_t hao_weight) {
    provider->m_char_readings = {u"ni|你", u"hao|好"};
    provider->m_lookup[u"ni"] = {fake_candidate(u"你", 1000)};
    provider->m_lookup[u"hao"] = {fake_candidate(u"号", 1000), fake_candidate(u"郝", 1000), fake_candidate(u"浩", 1000),
                                  fake_candidate(u"耗", 1000), fake_candidate(u"好", hao_weight)};
    lookup(u"nihao", 2);
  }
};

TEST(EngineShapeTests, CharacterComposedCandidates) {
  // Two routes lead to a composed candidate. A rule candidate needs every character to read its
  // syllable and at least one of them to be weak; a user word of low weight needs only the
  // readings, so it counts even when both characters are strong. Weight 8 is still low, 9 is not.
  struct Case {
    std::int32_t hao_weight;
    TkxCandidate candidate;
    bool composed;
  } cases[] = {
      {100, rule_candidate(u"你好", 10), true},    // one weak character
      {1000, rule_candidate(u"你好", 10), false},  // every character strong
      {100, fake_candidate(u"你好", 10), false},   // a dictionary word
      {100, rule_candidate(u"你好", 10, u"x"), false},
      {100, rule_candidate(u"你号", 10), false},                       // 号 does not read hao
      {100, rule_candidate(u"你好吗", 10), false},                     // length differs
      {1000, with_source(fake_candidate(u"你好", 8), cs_user), true},  // a weak user word of matching characters
      {1000, with_source(fake_candidate(u"你号", 8), cs_user), false},
      {100, with_source(fake_candidate(u"你好", 9), cs_user), false},  // not weak, and weighted
  };
  for (const Case& c : cases) {
    ComposedFixture fx(c.hao_weight);
    EXPECT_EQ(is_char_composed_candidate(fx.e(), u"nihao", c.candidate), c.composed)
        << u8(c.candidate.text) << " w=" << c.hao_weight;
  }

  // A user word chosen before for the key is meant, not composed.
  ComposedFixture fx(1000);
  // Weight 1 with matching characters would count as composed, so the false results below come
  // from the earlier choice alone.
  const TkxCandidate user = with_source(fake_candidate(u"你好", 1), cs_user);
  record_session_query_choice(fx.e(), u"nihao", u"你好");
  EXPECT_FALSE(is_char_composed_candidate(fx.e(), u"nihao", user));
  // A second engine, since the session choice recorded in the first would hide the effect of the
  // provider's bonus.
  ComposedFixture fy(1000);
  fy.provider->m_query_choice_bonus[u"nihao|你好"] = 200;
  EXPECT_FALSE(is_char_composed_candidate(fy.e(), u"nihao", user));
  // The limit for a remembered choice is 200: at 200 the word is exempt, at 199 it is composed
  // again.
  fy.provider->m_query_choice_bonus[u"nihao|你好"] = 199;
  EXPECT_TRUE(is_char_composed_candidate(fy.e(), u"nihao", user));
  // The composition stands in for an empty query.
  fy.e().composition.m_composition_text = u"nihao";
  EXPECT_TRUE(is_char_composed_candidate(fy.e(), u"", user));
  // Both characters are strong here, so the weak match fails for the same text that passes as a
  // user word above.
  EXPECT_TRUE(is_weak_char_by_char_match(fy.e(), u"", rule_candidate(u"你好", 1)) == false);
  ComposedFixture fz(100);
  EXPECT_TRUE(is_weak_char_by_char_match(fz.e(), u"nihao", rule_candidate(u"你好", 1)));
  EXPECT_FALSE(is_char_composed_candidate(fz.e(), u"hao", rule_candidate(u"好", 1)));  // one syllable
}

TEST(EngineShapeTests, ReduplicationsAndClassifierPairs) {
  TkxScoringFixture fx;
  // The text is trimmed first, so 几个 passes with spaces around it. 三个人 contains 个 but is refused
  // at three characters.
  struct Case {
    std::u16string text;
    bool pair;
  } cases[] = {{u"看看", true}, {u"一下", true},    {u" 几个 ", true}, {u"看书", false},
               {u"看", false},  {u"三个人", false}, {u"", false},      {u"走吧", true}};
  for (const Case& c : cases) EXPECT_EQ(is_redup_or_classifier_pair(fx.e(), c.text), c.pair) << u8(c.text);
}

TEST(EngineShapeTests, RuntimeCandidatesAndLongConstructedPaths) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  fx.lookup(u"xiaoniaoer", 3);
  // Setting the runtime text directly stands in for the builder. A candidate matches it only with
  // the same text, no comment, no dictionary weight and a source other than the user's.
  e.long_search.m_runtime_common_pattern_text = u"小鸟儿";
  EXPECT_TRUE(is_runtime_pattern_candidate(e, rule_candidate(u"小鸟儿", 1)));
  EXPECT_FALSE(is_runtime_pattern_candidate(e, fake_candidate(u"小鸟儿", 1)));
  EXPECT_FALSE(is_runtime_pattern_candidate(e, rule_candidate(u"小鸟儿", 1, u"x")));
  EXPECT_FALSE(is_runtime_pattern_candidate(e, with_source(rule_candidate(u"小鸟儿", 1), cs_user)));
  EXPECT_EQ(runtime_candidate_kind(e, rule_candidate(u"小鸟儿", 1)), u"pattern");
  EXPECT_EQ(runtime_candidate_kind(e, rule_candidate(u"小鸟", 1)), u"");
  // The pattern text still holds 小鸟儿, so both kinds now fit and chain takes precedence.
  e.long_search.m_runtime_chain_text = u"小鸟儿";
  EXPECT_EQ(runtime_candidate_kind(e, rule_candidate(u"小鸟儿", 1)), u"chain");

  // Each of the lookup's three builders alone makes its text a run-time built one.
  std::u16string* const builders[] = {&e.long_search.m_runtime_chain_text, &e.long_search.m_runtime_common_pattern_text,
                                      &e.long_search.m_runtime_redup_text};
  for (std::u16string* built : builders) {
    // All three texts are emptied first, because the steps above and the previous round leave 小鸟儿
    // behind and any one of them is enough for a match.
    for (std::u16string* other : builders) other->clear();
    EXPECT_FALSE(is_runtime_made_candidate(e.long_search, rule_candidate(u"小鸟儿", 1)));
    *built = u"小鸟儿";
    EXPECT_TRUE(is_runtime_made_candidate(e.long_search, rule_candidate(u"小鸟儿", 1)));
    EXPECT_FALSE(is_runtime_made_candidate(e.long_search, rule_candidate(u"小鸟", 1)));
    EXPECT_FALSE(is_runtime_made_candidate(e.long_search, fake_candidate(u"小鸟儿", 1)));
  }

  // The accepted row is six characters in three segments. Four characters in two segments fail, as
  // does the same long text whose path is one undivided segment.
  struct Case {
    TkxCandidate candidate;
    std::u16string path;
    bool constructed;
  } cases[] = {
      {rule_candidate(u"我们今天出发", 1), seg_path({u"我们", u"今天", u"出发"}), true},
      {rule_candidate(u"我们今天", 1), seg_path({u"我们", u"今天"}), false},
      {fake_candidate(u"我们今天出发", 1), seg_path({u"我们", u"今天", u"出发"}), false},
      {with_source(rule_candidate(u"我们今天出发", 1), cs_user), seg_path({u"我们", u"今天出发"}), false},
      {rule_candidate(u"我们今天出发", 1, u"x"), seg_path({u"我们", u"今天出发"}), false},
      {rule_candidate(u"我们今天出发", 1), u"我们今天出发", false},
  };
  for (const Case& c : cases) {
    // Paths are looked up by text and comment. Several rows share 我们今天出发, so each round must
    // overwrite the entry before asking.
    e.segment_paths.m_current_segment_path_map[segment_path_map_key(c.candidate.text, c.candidate.comment)] = c.path;
    EXPECT_EQ(is_long_constructed_path_candidate(e, c.candidate), c.constructed) << u8(c.path);
  }
}

TEST(EngineShapeTests, OtherWeightedPhrases) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  // None of these counts against ni好: the first is partial, the second a single character, and the
  // third is the same text once ASCII case is ignored. Against 你好 the third is a different phrase
  // and counts.
  e.candidates.m_candidates = {rule_candidate(u"你好", 1, u"x"), fake_candidate(u"好", 1), fake_candidate(u"NI好", 1)};
  EXPECT_FALSE(has_other_weighted_phrase_candidate(e, u"ni好"));
  EXPECT_TRUE(has_other_weighted_phrase_candidate(e, u"你好"));
  // The entry with the asked text is skipped, so 拟好 gives the answer. Once it is the runtime
  // pattern text below, it no longer counts and nothing is left.
  e.candidates.m_candidates = {with_source(rule_candidate(u"你好", 1), cs_user), rule_candidate(u"拟好", 1)};
  EXPECT_TRUE(has_other_weighted_phrase_candidate(e, u"你好"));
  e.long_search.m_runtime_common_pattern_text = u"拟好";
  EXPECT_FALSE(has_other_weighted_phrase_candidate(e, u"你好"));
}

TEST(EngineShapeTests, ShortThreeExactPairSplitsOffTheHeadCharacter) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  e.short_query.m_short_three_exact_pair_query = u"woaini";
  // 我爱 is too short and 卧 is no base entry for wo, so the first two texts are passed over and 我爱你
  // supplies the head.
  e.short_query.m_short_three_exact_pair_texts = {u"我爱", u"卧爱你", u"我爱你"};
  fx.provider->m_base_entries = {u"wo|我", u"aini|爱你"};
  std::u16string head_key, head_text, tail_key;
  std::int32_t split = -1;
  // The stored query is compared without regard to case, and the keys come back in lower case. The
  // split position is the length of the head key, 2 for wo.
  EXPECT_TRUE(split_short_three_exact_pair(e, u"WoAiNi", 3, head_key, head_text, tail_key, split));
  EXPECT_EQ(head_key, u"wo");
  EXPECT_EQ(head_text, u"我");
  EXPECT_EQ(tail_key, u"aini");
  EXPECT_EQ(split, 2);

  EXPECT_FALSE(split_short_three_exact_pair(e, u"woaini", 2, head_key, head_text, tail_key, split));
  // A refusal resets the position, which still held 2 from the successful call.
  EXPECT_EQ(split, 0);
  e.short_query.m_short_three_exact_pair_query = u"woaina";
  EXPECT_FALSE(split_short_three_exact_pair(e, u"woaini", 3, head_key, head_text, tail_key, split));
  e.short_query.m_short_three_exact_pair_query = u"woaini";
  // Both halves must be base entries; without aini|爱你 the head entry alone is not enough.
  fx.provider->m_base_entries = {u"wo|我"};
  EXPECT_FALSE(split_short_three_exact_pair(e, u"woaini", 3, head_key, head_text, tail_key, split));
  EXPECT_EQ(head_key, u"wo") << "the keys stay filled";
  EXPECT_EQ(tail_key, u"aini");
  EXPECT_EQ(head_text, u"");
}

TEST(EngineShapeTests, TopCandidateDebugLine) {
  TkxScoringFixture fx;
  auto& e = fx.e();
  fx.lookup(u"nihao", 2);
  TkxCandidate c = rule_candidate(u"你好", 500);
  c.dict_weight = 7;  // printed as stored
  // The whole line is compared, so a change to the order, the spelling or the set of fields breaks
  // this test. Nothing has been recorded yet, hence the zeros in the context and session fields.
  EXPECT_EQ(u8(format_top_candidate_debug(e, c)),
            "top=[你好 src=0 score=500 rank=380 ctx=0 text_ctx=0 phr_ctx=0 spath_ctx=0 qctx=0 qctxl=0 qsess=0 "
            "sess=0 layer=0 path_conf=0 path_score=0 partial=0 dw=7 rt=]");

  // These two records raise qsess and sess from the 0 of the first line to 490 and 155.
  record_session_text(e, u"你好");
  record_session_query_choice(e, u"nihao", u"你好");
  e.long_search.m_runtime_common_pattern_text = u"你好";
  fx.lookup(u"nihao", 2);
  const std::string line = u8(format_top_candidate_debug(e, rule_candidate(u"你好", 500, u"x")));
  EXPECT_NE(line.find(" qsess=490 sess=155 "), std::string::npos) << line;
  EXPECT_NE(line.find(" partial=1 "), std::string::npos) << line;
  EXPECT_NE(line.find(" rt=]"), std::string::npos) << "a partial candidate is no runtime candidate: " << line;
  EXPECT_NE(u8(format_top_candidate_debug(e, with_source(rule_candidate(u"你好", 1), cs_user))).find("src=1 "),
            std::string::npos);
  // The same text without a comment is recognised as the runtime pattern, which also shows that
  // the text set above outlives the fixture's lookup.
  EXPECT_NE(u8(format_top_candidate_debug(e, rule_candidate(u"你好", 1))).find(" rt=pattern]"), std::string::npos);
}

}  // namespace
}  // namespace kx
