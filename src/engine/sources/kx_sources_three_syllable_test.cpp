/*
 * Checks the three-syllable promotion through its popularity term, its character classes and a
 * table of whole lists. Each table case fills a fresh fixture with its own dictionary rows and
 * readings, runs the pass on an incoming list, and compares the order of the texts and, where the
 * top changed, the top score written out as a sum. Two further tests pin the dictionary weight
 * carried by a new reading and the equality of the 1+2 prefix pass with the pair placement.
 */
#include "engine/sources/kx_sources_three_syllable.h"

#include <gtest/gtest.h>

#include "engine/core/testing/kx_recording_dictionary.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/sources/kx_sources_short_pairs.h"

namespace kx {
namespace {

using testing::pair_evidence;
using testing::TkxLookupFixture;
using testing::word;
using Texts = std::vector<std::u16string>;

// The last row needs pop + 1 formed in a type wider than 32 bits: 2147483647 + 1 is 2^31, whose
// logarithm is about 21.488, and 256 times that rounds to 5501. The factor applies before
// rounding: for pop 1, 96 x 0.6931 is 66.5 and gives 67.
TEST(ThreeSyllableHeadTail, PopularityTermOnlyForAPositivePopularity) {
  struct Row {
    std::int32_t pop;
    std::int32_t factor;
    std::int32_t expected;
  };
  // A popularity is a sum of base weights: zero and negative sums add
  // nothing (no logarithm of zero or less is taken).
  const std::vector<Row> rows = {{-2147483647, 256, 0}, {-5, 256, 0},  {-1, 256, 0}, {0, 256, 0},
                                 {1, 256, 177},         {3, 256, 355}, {1, 96, 67},  {2147483647, 256, 5501}};
  for (const Row& row : rows)
    EXPECT_EQ(popularity_log_term(row.pop, row.factor), row.expected) << row.pop << " x" << row.factor;
}

// The head class follows the configuration passed in, so one fixture covers both scripts by
// switching the variant between calls: 将 is accepted before the switch and 將 after it. The other
// two classes take no configuration, and 里面 is refused although it starts with an accepted
// character.
TEST(ThreeSyllableHeadTail, CharacterClasses) {
  TkxLookupFixture f(false);
  EXPECT_TRUE(is_head_adverb_char(f.e().settings.m_config, u"将"));
  EXPECT_FALSE(is_head_adverb_char(f.e().settings.m_config, u"將"));
  f.e().settings.m_config.dictionary_variant = dv_traditional;
  EXPECT_TRUE(is_head_adverb_char(f.e().settings.m_config, u"將"));
  EXPECT_FALSE(is_head_adverb_char(f.e().settings.m_config, u"将"));
  EXPECT_TRUE(is_head_adverb_char(f.e().settings.m_config, u"第"));
  EXPECT_TRUE(is_tail_locative_or_particle_char(u"里"));
  EXPECT_FALSE(is_tail_locative_or_particle_char(u"里面"));
  EXPECT_TRUE(is_ordinal_measure_char(u"个"));
  EXPECT_FALSE(is_ordinal_measure_char(u"张"));
}

// One row of the promotion table. The readings are key|character entries for the provider, and a
// top_score of 0 turns the score check off for lists that stay as they came.
struct TkxHeadTailCase {
  const char* note;
  std::u16string key;
  testing::TkxProviderRows rows;
  std::vector<std::u16string> readings;
  TkxCandidateList incoming;
  Texts expected;
  std::int32_t top_score;  // checked when the top changed
};

TEST(ThreeSyllableHeadTail, ComposesAndPromotesTheBestReading) {
  // Both 吗 and 马 are readings of ma, so the readings alone do not decide the tail; its class and
  // the dictionary evidence do.
  const std::vector<std::u16string> nihaoma = {u"ni|你", u"ni|拟", u"hao|好", u"ma|吗", u"ma|马"};
  // 马 weighs 600 against 300 for 吗, so a case that expects 你好吗 shows that a heavier tail character
  // still loses when neither its class nor other evidence admits it.
  const std::map<std::u16string, TkxCandidateList> heads = {
      {u"nihao", {fake_candidate(u"你好", 900)}}, {u"ma", {fake_candidate(u"吗", 300), fake_candidate(u"马", 600)}}};
  // Adds the shared rows to a case's own; emplace keeps a key that is already present, so the
  // case's rows take precedence.
  auto plus = [&](std::map<std::u16string, TkxCandidateList> extra) {
    for (const auto& [k, v] : heads) extra.emplace(k, v);
    return extra;
  };
  // Both rows cover only ni hao and carry ma as the comment, so a three-character text on top must
  // come from the pass.
  const TkxCandidateList incoming = {word(u"你好", 700, u"ma"), word(u"拟好", 600, u"ma")};
  // The ordinal case adds up to 800 + 500 + 96 + 1800 + 1152 = 4348. 你好吗 comes to 900 + 300 + 96 -
  // 384 + 1152 = 2064, which decides the two prefix cases: two entries cut to 拟好吗 give 2 x 1124 =
  // 2248 and win, a single one gives 1124 and loses.
  const std::vector<TkxHeadTailCase> cases = {
      {"an ordinal head and a measure character need no other signal and get 1800",
       u"diyige",
       {.lookup = {{u"diyi", {fake_candidate(u"第一", 800)}}, {u"ge", {fake_candidate(u"个", 500)}}}},
       {u"ge|个"},
       {word(u"第一", 800, u"ge")},
       {u"第一个", u"第一"},
       800 + 500 + 96 + 1800 + 1152},
      {"a tail character outside the locative class is not admitted on its own",
       u"nihaoma",
       {.lookup = {{u"nihao", {fake_candidate(u"你好", 900)}}, {u"ma", {fake_candidate(u"马", 600)}}}},
       nihaoma,
       incoming,
       {u"你好", u"拟好"},
       0},
      {"an exact whole-key word admits it with 3072",
       u"nihaoma",
       {.lookup = {{u"nihao", {fake_candidate(u"你好", 900)}}, {u"ma", {fake_candidate(u"马", 600)}}},
        .exact = {{u"nihaoma", {fake_candidate(u"你好马", 100)}}}},
       nihaoma,
       incoming,
       {u"你好马", u"你好", u"拟好"},
       900 + 600 + 3072 + 96 + 1152},
      {"a locative or particle without a positive signal loses 384",
       u"nihaoma",
       {.lookup = heads},
       nihaoma,
       incoming,
       {u"你好吗", u"你好", u"拟好"},
       900 + 300 + 96 - 384 + 1152},
      {"a different exact whole-key word of weight 520 blocks the promotion",
       u"nihaoma",
       {.lookup = heads, .exact = {{u"nihaoma", {fake_candidate(u"泥号码", 520)}}}},
       nihaoma,
       incoming,
       {u"你好", u"拟好"},
       0},
      {"one of weight 519 does not",
       u"nihaoma",
       {.lookup = heads, .exact = {{u"nihaoma", {fake_candidate(u"泥号码", 519)}}}},
       nihaoma,
       incoming,
       {u"你好吗", u"你好", u"拟好"},
       900 + 300 + 96 - 384 + 1152},
      {"a prefix pick that scores higher wins; two entries of the same three characters add up",
       u"nihaoma",
       {.lookup = heads,
        .prefix = {{u"nihaoma", {fake_candidate(u"拟好吗呀", 800), fake_candidate(u"拟好吗啊", 800)}}}},
       nihaoma,
       incoming,
       {u"拟好吗", u"你好", u"拟好"},
       2 * (100 + 1024)},
      {"a single prefix entry below the composition loses",
       u"nihaoma",
       {.lookup = heads, .prefix = {{u"nihaoma", {fake_candidate(u"拟好吗呀", 800)}}}},
       nihaoma,
       incoming,
       {u"你好吗", u"你好", u"拟好"},
       900 + 300 + 96 - 384 + 1152},
      {"collected character pairs end the pass once placed",
       u"nihaoma",
       {.exact = plus({}), .pairs = {{u"nihaoma", {pair_evidence(seg_path({u"你好", u"马"}), 420, 0)}}}},
       nihaoma,
       incoming,
       {u"你好马", u"你好", u"拟好"},
       16000},
  };
  for (const TkxHeadTailCase& row : cases) {
    TkxLookupFixture f(false);
    for (const std::u16string& r : row.readings) f.provider->m_char_readings.insert(r);
    const std::vector<std::u16string> got =
        testing::run_pass_case(f, {row.note, row.key, row.rows, row.incoming, row.expected},
                               [&](TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
                                 promote_three_syllable_head_tail(ctx, list);
                                 // The score is read inside the callback because the case runner
                                 // hands back only the texts. A failed ASSERT_FALSE leaves just
                                 // this lambda, so the texts are still compared below.
                                 if (row.top_score != 0) {
                                   ASSERT_FALSE(list.empty());
                                   EXPECT_EQ(list.front().score, row.top_score) << row.note;
                                 }
                               });
    EXPECT_EQ(got, row.expected) << row.note << "\n" << u8(f.e().last_lookup.m_last_full_path_debug_info);
  }
}

// With the terms of the ordinal case the sum is 60000 + 500 + 96 + 1800 + 1152 = 63548, above the
// expected weight of 50000, so the upper clamp is what is tested. A size of 2 shows that the
// reading was inserted and the partial row kept.
TEST(ThreeSyllableHeadTail, ANewReadingCarriesItsScoreAsClampedWeight) {
  TkxLookupFixture f(false);
  f.provider->m_char_readings = {u"ge|个"};
  f.provider->m_lookup = {{u"diyi", {fake_candidate(u"第一", 60000)}}, {u"ge", {fake_candidate(u"个", 500)}}};
  TkxCandidateBuildContext& ctx = f.set_up(u"diyige");
  TkxCandidateList list = {word(u"第一", 800, u"ge")};
  promote_three_syllable_head_tail(ctx, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.front().text, u"第一个");
  EXPECT_TRUE(list.front().has_dict_weight);
  EXPECT_EQ(list.front().dict_weight, 50000);
  EXPECT_EQ(list.front().source, cs_rule);
}

// Whole rows are compared, not just texts, for a plain three-syllable key, a two-syllable key and
// one with separators.
TEST(ThreeSyllablePrefixPass, EqualsThePairPlacement) {
  const TkxCandidateList incoming = {fake_candidate(u"拟好马", 5000), fake_candidate(u"你好吗", 10)};
  auto fill = [](TkxLookupFixture& f) {
    f.provider->m_exact = {{u"nihao", {fake_candidate(u"你好", 900)}},
                           {u"ma", {fake_candidate(u"吗", 300)}},
                           {u"ni", {fake_candidate(u"尼", 900)}},
                           {u"haoma", {fake_candidate(u"号码", 900)}}};
    f.provider->m_pairs[u"nihaoma"] = {pair_evidence(seg_path({u"你好", u"吗"}), 420, 0)};
  };
  for (const std::u16string key : {u"nihaoma", u"nihao", u"ni'hao'ma"}) {
    // Two fixtures filled alike keep anything the first pass caches or records from influencing
    // the second.
    TkxLookupFixture a(false);
    TkxLookupFixture b(false);
    fill(a);
    fill(b);
    TkxCandidateList via_prefix = incoming;
    TkxCandidateList via_pairs = incoming;
    ensure_three_syllable_prefix_one_plus_two_complete_candidates_visible(a.set_up(key), via_prefix);
    ensure_three_syllable_pairs_visible(b.set_up(key), via_pairs);
    EXPECT_TRUE(testing::same_candidate_rows(via_prefix, via_pairs)) << u8(key);
  }
}

}  // namespace
}  // namespace kx
