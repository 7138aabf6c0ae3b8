#include "engine/page/kx_page_insertions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/testing/kx_page_frame_fixture.h"

namespace kx {
namespace {

struct TInsertionFixture : testing::TkxPageFrameFixture {
  using TkxPageFrameFixture::TkxPageFrameFixture;
  void rows(const TkxCandidateList& list) {
    e().candidates.m_candidates = list;
    e().segment_paths.m_candidate_segment_paths.assign(list.size(), std::u16string());
  }
  std::vector<std::u16string> texts() const { return candidate_texts(engine_state(*engine).candidates.m_candidates); }
};

// xian read as xi + an: the characters of xi with the rest anzai, each after
// an anchor (a single of xian with the comment zai that is an exact entry of
// xian).
TEST(PageInsertions, ResplitCharactersLandAfterTheirAnchors) {
  TInsertionFixture f(u"xianzai", 2);
  ASSERT_EQ(f.frame.query_parse.size(), 2u);
  f.provider->m_exact[u"xi"] = {weighted_rule(u"西", 1200), weighted_rule(u"希", 300)};
  f.provider->m_exact[u"xian"] = {weighted_rule(u"先", 900), weighted_rule(u"现", 850)};
  f.rows({rule_candidate(u"现在", 1000), rule_candidate(u"先", 901, u"zai"), rule_candidate(u"现", 851, u"zai"),
          rule_candidate(u"仙", 100, u"zai")});
  insert_first_syllable_resplit_partials(TkxPassReach(f.e()).page_services(), f.frame);
  // 西 (1200) finds no later anchor within 200 of it and follows the first,
  // with its score; 希 follows the last anchor strong enough for it.
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"现在", u"先", u"西", u"现", u"希", u"仙"}));
  const TkxCandidateList& list = f.e().candidates.m_candidates;
  EXPECT_EQ(list[2].comment, u"anzai");
  EXPECT_EQ(list[2].score, 901);
  EXPECT_EQ(list[4].score, 851);
  EXPECT_EQ(f.e().segment_paths.m_candidate_segment_paths.size(), list.size());

  // Without an anchor nothing is made.
  TInsertionFixture g(u"xianzai", 2);
  g.provider->m_exact = f.provider->m_exact;
  g.rows({rule_candidate(u"现在", 1000), rule_candidate(u"仙", 100, u"zai")});
  insert_first_syllable_resplit_partials(TkxPassReach(g.e()).page_services(), g.frame);
  EXPECT_EQ(g.texts(), (std::vector<std::u16string>{u"现在", u"仙"}));
}

TEST(PageInsertions, TheStrongestFirstSyllableCharacterTakesTheFirstPlace) {
  TInsertionFixture f(u"nihao", 2);
  f.provider->m_char_readings = {join_key({u"ni", u"你"}), join_key({u"ni", u"泥"})};
  // A user character outranks a base one weighing 999 more; 1001 more wins.
  for (const auto& [weight, top] : {std::pair{1999, u"你"}, std::pair{2001, u"泥"}}) {
    f.rows({rule_candidate(u"你好", 3000), weighted_rule(u"泥", weight, 100, u"hao"), rule_candidate(u"拟", 50, u"hao"),
            user_candidate(u"你", 1000, u"hao")});
    promote_best_first_syllable_char_partial(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(f.texts()[1], top) << weight;
  }
  // Later pages are left alone.
  f.rows({rule_candidate(u"你好", 3000), rule_candidate(u"泥", 1, u"hao"), user_candidate(u"你", 1000, u"hao")});
  f.e().paging.m_page_index = 1;
  promote_best_first_syllable_char_partial(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(f.texts()[1], u"泥");
}

TEST(PageInsertions, StoredCompletionsComeOnceAfterTheLeadingFullLengthRows) {
  TInsertionFixture f(u"nihao", 2);
  TkxShortQueryMemos& memo = f.e().short_query;
  memo.m_short_exact_lexicon_completion_query = u"nihao";
  memo.m_short_exact_lexicon_completion_texts = {u"你好啊", u"你好"};
  memo.m_short_exact_lexicon_completion_candidates = {rule_candidate(u"你好啊", 1), rule_candidate(u"你好", 1),
                                                      rule_candidate(u"你好啊", 2)};
  f.rows({rule_candidate(u"你好", 900), rule_candidate(u"拟好", 800), rule_candidate(u"你", 700, u"hao")});
  insert_short_exact_lexicon_completions(TkxPassReach(f.e()).page_services(), f.frame);
  // 你好 is a complete row already; 你好啊 is taken once.
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"你好", u"拟好", u"你好啊", u"你"}));
  EXPECT_EQ(f.e().segment_paths.m_candidate_segment_paths.size(), 4u);
}

TEST(PageInsertions, FuzzySingleCharactersComeIntoTheLastSlotsOfThePage) {
  TInsertionFixture f(u"zhongguo", 2);
  f.e().settings.m_config.fuzzy_pinyin_enabled = true;
  f.e().settings.m_config.fuzzy_pinyin_rules.bits = 1;
  f.e().last_lookup.m_last_lookup_prefix_partial_fast = true;
  auto fuzzy = [](std::u16string text, std::u16string comment) {
    TkxCandidate c = rule_candidate(std::move(text), 10, std::move(comment));
    c.fuzzy_cost = 1;
    return c;
  };
  TkxCandidateList list;
  for (int i = 0; i < 9; ++i) list.push_back(rule_candidate(std::u16string(1, char16_t(u'甲' + i)), 100 - i, u"guo"));
  list[6] = fuzzy(u"宗国", u"");  // a fuzzy complete row stays where it is
  list.push_back(rule_candidate(u"乙", 1, u"guo"));
  list.push_back(fuzzy(u"宗", u"guo"));
  list.push_back(fuzzy(u"总", u"guo"));
  f.rows(list);
  pull_fuzzy_single_char_partials_forward(TkxPassReach(f.e()).page_services(), f.frame);
  const std::vector<std::u16string> texts = f.texts();
  EXPECT_EQ(texts[6], u"宗国");
  EXPECT_EQ(texts[7], u"宗");
  EXPECT_EQ(texts[8], u"总");
  // Without the prefix-partial fast lookup nothing moves.
  f.rows(list);
  f.e().last_lookup.m_last_lookup_prefix_partial_fast = false;
  pull_fuzzy_single_char_partials_forward(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(f.texts(), candidate_texts(list));
}

TEST(PageInsertions, AUvHeadAlreadyListedIsNotInsertedTwice) {
  TInsertionFixture f(u"nuer", 2);
  f.frame.u_v_heads_collected = true;
  f.frame.u_v_variant_heads = {rule_candidate(u"女", 500, u"er")};
  f.rows({rule_candidate(u"女儿", 900), rule_candidate(u"努", 600, u"er"), rule_candidate(u"奴", 100, u"er")});
  insert_u_v_variant_head_partials(TkxPassReach(f.e()).page_services(), f.frame);
  // Before the first one-character partial of its source that scores lower.
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"女儿", u"努", u"女", u"奴"}));
  insert_u_v_variant_head_partials(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(f.texts().size(), 4u);
}

}  // namespace
}  // namespace kx
