/*
 * Checks how option lists are filled, ordered and scored, using a ten-syllable key whose option
 * limit is 4. Options are offered one by one through TOptionLists, which holds the list and its
 * baseline between calls just as a span's search would. The list tests compare texts in order, so
 * the texts carry their score as a digit: 甲5 has score 50. The model test skips the list building
 * and passes a hand-made vector to score_exact_edge_options, then recomputes the expected values
 * with the same model functions.
 */
#include <gtest/gtest.h>

#include <climits>

#include "engine/chain/kx_chain_option_lists.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/core/kx_engine_state.h"
#include "engine/models/kx_long_edge_retention_model.h"
#include "engine/models/kx_long_exact_edge_lattice_ranker_model.h"

namespace kx {
namespace {

using testing::chain_texts;
using testing::TkxChainFixture;

// Ten syllables: option limit 4.
const std::u16string kListsKey = u"womenxihuanchifanhehejiushui";

// Path equals text, so two options with the same text count as the same one. The raw weight of 800
// and top weight of 900 are fixed because the tests pass them again when they recompute a
// retention score.
TExactChunkChainOption chain_option(const std::u16string& text, std::int32_t score, bool direct = false,
                                    std::int32_t rank = 0) {
  TExactChunkChainOption o;
  o.text = text;
  o.path = text;
  o.query_key = u"xihuanchi";
  o.score = score;
  o.direct_exact = direct;
  o.exact_rank = rank;
  o.raw_weight = 800;
  o.top_weight = 900;
  o.segments = 1;
  return o;
}

// The option lists of kListsKey's spans, in plain or expanded mode, with the
// options offered so far and the baseline they keep.
struct TOptionLists {
  explicit TOptionLists(bool expanded = false) {
    // The debug flag is set before set_up, so the search context is prepared with the expanded
    // mode already on.
    if (expanded) f.e().debug.m_debug_expand_long_beam_states = true;
    f.set_up(kListsKey);
  }
  // Offers o for the span that starts at syllable start.
  void offer(std::int32_t start, const TExactChunkChainOption& o) {
    // Passing the same two vectors each time matters in expanded mode, where every call rebuilds
    // options from what the earlier calls left in both.
    add_chunk_option(f.sc, start, options, baseline, o);
  }

  TkxChainFixture f;
  std::vector<TExactChunkChainOption> options;
  std::vector<TExactChunkChainOption> baseline;
};

TEST(ChainOptionLists, PlainModeKeepsTheBestUpToTheLimit) {
  TOptionLists lists;
  ASSERT_EQ(lists.f.sc.syllable_count, 10);
  const std::vector<TExactChunkChainOption>& options = lists.options;
  // Scores fall from 50 to 10, so each option lands at the end, and the fifth is cut as soon as it
  // is added.
  for (std::int32_t s : {50, 40, 30, 20, 10})
    lists.offer(2, chain_option(u"甲" + std::u16string(1, char16_t(u'0' + s / 10)), s));
  EXPECT_EQ(chain_texts(options), (std::vector<std::u16string>{u"甲5", u"甲4", u"甲3", u"甲2"}))
      << "the fifth, behind, is dropped";
  // The new best moves past all four entries to the front, and 甲2 drops off the end.
  lists.offer(2, chain_option(u"甲6", 60));
  EXPECT_EQ(chain_texts(options), (std::vector<std::u16string>{u"甲6", u"甲5", u"甲4", u"甲3"}));
  for (const TExactChunkChainOption& o : options) EXPECT_TRUE(o.baseline_option);
  // Plain mode works on the options list alone and leaves the baseline vector untouched.
  EXPECT_TRUE(lists.baseline.empty());
  lists.offer(2, chain_option(u"", 900));
  EXPECT_EQ(options.size(), 4u) << "an empty text is ignored";
}

TEST(ChainOptionLists, PlainModeTiesAndRepeatedOffers) {
  TOptionLists lists;
  const std::vector<TExactChunkChainOption>& options = lists.options;
  TExactChunkChainOption first = chain_option(u"乙", 10);
  // The query key takes no part in the comparison of options, so it can tell the two equal offers
  // apart.
  first.query_key = u"first";
  TExactChunkChainOption second = chain_option(u"乙", 10);
  second.query_key = u"second";
  lists.offer(0, chain_option(u"丙", 10));
  lists.offer(0, first);
  lists.offer(0, second);
  // 丙 (U+4E19) sorts before 乙 (U+4E59).
  ASSERT_EQ(chain_texts(options), (std::vector<std::u16string>{u"丙", u"乙", u"乙"})) << "equal scores go by text";
  EXPECT_EQ(options[1].query_key, u"first") << "the same text offered later stays behind";
  EXPECT_EQ(options[2].query_key, u"second");
}

TEST(ChainOptionLists, ExpandedModeAppendsTheOtherDirectExactOptions) {
  TOptionLists lists(true);
  const std::vector<TExactChunkChainOption>& options = lists.options;
  // Its score of 45 falls between 词5 and 词4, so it earns a baseline place by rank although it
  // could not stand among the extras.
  lists.offer(2, chain_option(u"非", 45));  // not direct exact
  std::int32_t rank = 1;
  // The ranks run from 1 to 6 as the scores fall from 60 to 10, so 词3 has rank 4.
  for (std::int32_t s : {60, 50, 40, 30, 20, 10})
    lists.offer(2, chain_option(u"词" + std::u16string(1, char16_t(u'0' + s / 10)), s, true, rank++));
  // The best four of all seven form the baseline, 60, 50, 45 and 40. The three direct exact words
  // left over follow in score order.
  EXPECT_EQ(chain_texts(options), (std::vector<std::u16string>{u"词6", u"词5", u"非", u"词4", u"词3", u"词2", u"词1"}));
  for (std::size_t i = 0; i < options.size(); ++i) EXPECT_EQ(options[i].baseline_option, i < 4) << i;
  EXPECT_NE(options[4].edge_retention_score, 0) << "the extras carry their retention score";
  // 词3 is the first extra: rank 4, score 30, two characters, start 2, ten syllables.
  EXPECT_EQ(options[4].edge_retention_score, compute_edge_retention_score(4, 800, 900, 30, 2, 2, 10, false));
  EXPECT_NE(options[4].edge_retention_features[6], 0.0);

  // An expanded-only option that is direct exact stands after the baseline;
  // one that is not disappears.
  TExactChunkChainOption only = chain_option(u"独", 99, true, 7);
  only.edge_expanded_only = true;
  TExactChunkChainOption gone = chain_option(u"无", 99);
  // Kept out of the baseline by the flag and out of the extras because it is not direct exact, so
  // no place remains for it.
  gone.edge_expanded_only = true;
  lists.offer(2, only);
  lists.offer(2, gone);
  EXPECT_EQ(chain_texts(options),
            (std::vector<std::u16string>{u"词6", u"词5", u"非", u"词4", u"独", u"词3", u"词2", u"词1"}));
  EXPECT_FALSE(options[4].baseline_option);
}

TEST(ChainOptionLists, ExpandedModeRepeatedOffers) {
  TOptionLists lists(true);
  const std::vector<TExactChunkChainOption>& options = lists.options;
  // Four options that are not direct exact fill the baseline, which leaves any weaker word to the
  // extras.
  for (std::int32_t s : {90, 80, 70, 60})
    lists.offer(0, chain_option(u"基" + std::u16string(1, char16_t(u'0' + s / 10)), s));
  lists.offer(0, chain_option(u"外", 10, true, 5));
  // The second offer has the same text and path but the higher score, so it replaces the first and
  // the list stays at five entries.
  lists.offer(0, chain_option(u"外", 20, true, 6));
  EXPECT_EQ(chain_texts(options), (std::vector<std::u16string>{u"基9", u"基8", u"基7", u"基6", u"外"}));
  EXPECT_EQ(options.back().score, 20) << "the better offer stands once among the extras";

  std::vector<TExactChunkChainOption> two;
  std::vector<TExactChunkChainOption> base_two;
  // Fresh vectors start a new span, while the expanded mode comes from the shared search context.
  // The baseline does not merge equal options, so the pair fills two of its four places.
  add_chunk_option(lists.f.sc, 0, two, base_two, chain_option(u"双", 50, true, 1));
  add_chunk_option(lists.f.sc, 0, two, base_two, chain_option(u"双", 50, true, 1));
  EXPECT_EQ(chain_texts(two), (std::vector<std::u16string>{u"双", u"双"})) << "both offers make the baseline";
  EXPECT_TRUE(two[0].baseline_option && two[1].baseline_option);
}

TEST(ChainOptionLists, EdgeModelScoresOnlyRankedNonUserWordsOfThreeCharacters) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(kListsKey);
  // Only the first and the last are scored. The others each miss one condition: the second becomes
  // a user word below, the third is not direct exact, the fourth has no recorded rank and the
  // fifth has only two characters.
  std::vector<TExactChunkChainOption> options = {
      chain_option(u"喜欢吃", 500, true, 1),  chain_option(u"喜欢吃", 500, true, 1),
      chain_option(u"喜欢吃", 500, false, 1), chain_option(u"喜欢吃", 500, true, 0),
      chain_option(u"喜欢", 500, true, 1),    chain_option(u"喜欢吃", 500, true, 2)};
  options[1].source_user = true;
  // Weights this large push the retention score beyond 32 bits, which separates the stored value
  // from the clamped one.
  options[5].raw_weight = INT32_MAX;
  options[5].top_weight = INT32_MAX;
  score_exact_edge_options(sc, 2, options);
  const std::int64_t r0 = compute_edge_retention_score(1, 800, 900, 500, 3, 2, 10, false);
  EXPECT_EQ(options[0].edge_retention_score, r0);
  // The expected features are built from the same inputs as in the scoring code, with the baseline
  // flag false because these options never went through a list.
  TkxExactEdgeFeatures x0{};
  build_exact_edge_features(u"xihuanchi", u"喜欢吃", 3, 1, 800, 900, 500, clamp_edge_retention_score(r0), 2, 10, false,
                            x0);
  EXPECT_EQ(options[0].exact_edge_model_score, score_exact_edge_model(x0));
  options[0].exact_edge_model_score = 0;
  // A value other than 0 shows that a skipped option is left alone and not reset; the zeros
  // checked below could not tell the two apart.
  options[1].exact_edge_model_score = 0.5;  // left as it came
  score_exact_edge_options(sc, 2, options);
  EXPECT_EQ(options[1].exact_edge_model_score, 0.5);
  options[1].exact_edge_model_score = 0;
  for (std::size_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(options[i].exact_edge_model_score, 0.0) << i;
    EXPECT_EQ(options[i].edge_retention_score, 0) << i;
  }
  const std::int64_t huge = compute_edge_retention_score(2, INT32_MAX, INT32_MAX, 500, 3, 2, 10, false);
  // Makes sure the weights really exceed the 32-bit range; otherwise the clamped and the full
  // value would be equal and the checks below would prove nothing.
  ASSERT_GT(huge, std::int64_t{INT32_MAX});
  EXPECT_EQ(options[5].edge_retention_score, huge) << "the full value is kept";
  TkxExactEdgeFeatures x{};
  // INT32_MAX takes the place of the retention score here, because the clamp stops at that value.
  build_exact_edge_features(u"xihuanchi", u"喜欢吃", 3, 2, INT32_MAX, INT32_MAX, 500, INT32_MAX, 2, 10, false, x);
  EXPECT_EQ(options[5].exact_edge_model_score, score_exact_edge_model(x)) << "the features take it clamped";
}

}  // namespace
}  // namespace kx
