/*
 * Checks the exact-edge scorer from the bottom up: hashes and binary search, then the 14 features,
 * the tree sum and the memo. Small hand-made tables come first, so that expected numbers can be
 * worked out; later tests use the shipped tables and mostly compare values with bounds or with
 * each other. Many comparisons of doubles are exact, so reordering the arithmetic can fail a test.
 * One memo test installs a process-wide trace and has to remove it before the trace object goes
 * out of scope.
 */
#include "engine/models/kx_long_exact_edge_lattice_ranker_model.h"

#include <gtest/gtest.h>

#include "engine/models/kx_model_trace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kx {
namespace {

TEST(ExactEdgeHash, SeededVectors) {
  EXPECT_EQ(hash_text_seeded(kx_exact_edge_key_seed, u""), 0xAF02A135F757A4B8ull);
  EXPECT_EQ(hash_text_seeded(kx_exact_edge_key_seed, u"abc"), 0x9A947AD8D80CF738ull);
  EXPECT_EQ(hash_text_seeded(kx_exact_edge_text_seed, u"abc"), 0x34CA5D43AFED8268ull);
  EXPECT_EQ(hash_text_pair_seeded(kx_exact_edge_pair_seed, u"abc", u'\u001F', u"abc"), 0x8E4101FF054CBE05ull);
  // The pair hash is the hash of the concatenation, surrogate halves hashed
  // as two units.
  const std::u16string left = u"zhongguo";
  const std::u16string right = u"中\U00020000国";
  EXPECT_EQ(hash_text_pair_seeded(kx_exact_edge_pair_seed, left, u'\u001F', right),
            hash_text_seeded(kx_exact_edge_pair_seed, left + u'\u001F' + right));
  // The units feed the bytes 00 01 and 01 00: the same bytes, told apart by their order alone.
  EXPECT_NE(hash_text_seeded(kx_exact_edge_key_seed, u"\u0100"), hash_text_seeded(kx_exact_edge_key_seed, u"\u0001"));
}

TEST(ExactEdgeHash, BinarySearchOverUnsignedKeys) {
  // The keys straddle the top bit: compared as signed numbers, the last two would sort below 3 and
  // the search would miss rows.
  const std::uint64_t keys[] = {3, 10, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000001ull, 0xFFFFFFFFFFFFFFF0ull};
  struct Case {
    std::uint64_t key;
    std::int32_t row;
  };
  const Case cases[] = {
      {3, 0},  {10, 1}, {0x8000000000000001ull, 3},  {0xFFFFFFFFFFFFFFF0ull, 4},
      {0, -1}, {5, -1}, {0xFFFFFFFFFFFFFFFFull, -1}, {0x8000000000000000ull, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(find_hash_index(keys, 4, c.key), c.row) << c.key;
  // A high index of -1 stands for an empty table: 3 is in row 0, yet no key may be read.
  EXPECT_EQ(find_hash_index(keys, -1, 3), -1);
}

// Count tables of one pair (key "abc" with text "啊", count 3, total 12),
// the key "abc" (count 7) and the texts "啊" (count 5) and "吧" (count 1).
struct TinyTables {
  std::vector<std::uint64_t> pair_hashes{hash_text_pair_seeded(kx_exact_edge_pair_seed, u"abc", u'\u001F', u"啊")};
  std::vector<std::int32_t> pair_counts{3};
  std::vector<std::int32_t> pair_totals{12};
  std::vector<std::uint64_t> key_hashes{hash_text_seeded(kx_exact_edge_key_seed, u"abc")};
  std::vector<std::int32_t> key_counts{7};
  std::vector<std::uint64_t> text_hashes;
  std::vector<std::int32_t> text_counts;
  TinyTables() {
    std::uint64_t a = hash_text_seeded(kx_exact_edge_text_seed, u"啊");
    std::uint64_t b = hash_text_seeded(kx_exact_edge_text_seed, u"吧");
    // find_hash_index needs ascending keys, and the texts do not show which hash is smaller; the
    // counts below are ordered the same way to stay on their text's row.
    text_hashes = {std::min(a, b), std::max(a, b)};
    text_counts = a < b ? std::vector<std::int32_t>{5, 1} : std::vector<std::int32_t>{1, 5};
  }
  TkxExactEdgeCountTables tables() const {
    // The order follows the members of the table struct; counts and totals share a type, so a swap
    // here would compile and give wrong shares.
    return {pair_hashes, pair_counts, pair_totals, key_hashes, key_counts, text_hashes, text_counts};
  }
};

TkxExactEdgeFeatures edge_features(const TkxExactEdgeCountTables& t, std::u16string_view key, std::u16string_view text,
                                   std::int32_t units, std::int32_t rank, std::int32_t raw, std::int32_t top,
                                   std::int32_t score, std::int32_t edge, std::int32_t position, std::int32_t syllables,
                                   bool baseline) {
  TkxExactEdgeFeatures f{};
  f.fill(-99.0);
  build_exact_edge_features(t, key, text, units, rank, raw, top, score, edge, position, syllables, baseline, f);
  return f;
}

TEST(ExactEdgeFeatures, CountsFromTheThreeTables) {
  const TinyTables tiny;
  const TkxExactEdgeCountTables t = tiny.tables();
  // By hand: 400/800 = 0.5, gap 800 - 400 = 400, scores over 10000 give 1.5 and -0.25, position
  // 1/4 = 0.25, rest (4 - 1 - 1)/4 = 0.5, pair share 3/12 = 0.25. Count features are log(count +
  // 1), so 3, 7 and 5 become log 4, log 8 and log 6.
  const TkxExactEdgeFeatures f = edge_features(t, u"abc", u"啊", 1, 2, 400, 800, 15000, -2500, 1, 4, true);
  const double expected[14] = {1,   2, std::log(401.0), 0.5,  std::log(401.0), 1.5,          -0.25, 0.25,
                               0.5, 1, std::log(4.0),   0.25, std::log(8.0),   std::log(6.0)};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(f[i], expected[i]) << i;
  // The pair is absent while key and text are present.
  const TkxExactEdgeFeatures absent = edge_features(t, u"abc", u"吧", 1, 1, 1, 1, 0, 0, 0, 1, false);
  EXPECT_EQ(absent[10], 0.0);
  EXPECT_EQ(absent[11], 0.0);
  EXPECT_EQ(absent[12], std::log(8.0));
  EXPECT_EQ(absent[13], std::log(2.0));
  // Nothing known at all; the shipped tables are consulted by the short form.
  const TkxExactEdgeFeatures none = edge_features(t, u"xyz", u"的", 1, 1, 1, 1, 0, 0, 0, 1, false);
  for (int i = 10; i < 14; ++i) EXPECT_EQ(none[i], 0.0) << i;
}

TEST(ExactEdgeFeatures, ClampsAndDivisors) {
  const TkxExactEdgeCountTables empty{};
  struct Case {
    const char* name;
    TkxExactEdgeFeatures f;
    int index;
    double expected;
  };
  // Each case checks a single element. A weight of 500 over top 0 divides by 1 and gives 500,
  // while its gap of -500 is raised to 0. At position 3 of 5 syllables a chunk of 4 leaves 5 - 3 -
  // 4 = -2, also raised to 0.
  const Case cases[] = {
      {"rank above 32", edge_features(empty, u"", u"", 1, 40, 0, 0, 0, 0, 0, 1, false), 1, 32},
      {"rank 0 stays", edge_features(empty, u"", u"", 1, 0, 0, 0, 0, 0, 0, 1, false), 1, 0},
      {"rank -3 stays", edge_features(empty, u"", u"", 1, -3, 0, 0, 0, 0, 0, 1, false), 1, -3},
      {"top 0 divides by 1", edge_features(empty, u"", u"", 1, 1, 500, 0, 0, 0, 0, 1, false), 3, 500},
      {"top below raw: no gap", edge_features(empty, u"", u"", 1, 1, 500, 0, 0, 0, 0, 1, false), 4, 0},
      {"negative raw weight", edge_features(empty, u"", u"", 1, 1, -50, 100, 0, 0, 0, 1, false), 2, 0},
      {"negative share", edge_features(empty, u"", u"", 1, 1, -50, 100, 0, 0, 0, 1, false), 3, -0.5},
      {"no syllables: position over 1", edge_features(empty, u"", u"", 1, 1, 0, 0, 0, 0, 2, 0, false), 7, 2},
      {"no syllables: nothing after", edge_features(empty, u"", u"", 1, 1, 0, 0, 0, 0, 0, 0, false), 8, 0},
      {"chunk past the end", edge_features(empty, u"", u"", 4, 1, 0, 0, 0, 0, 3, 5, false), 8, 0},
      {"baseline flag", edge_features(empty, u"", u"", 1, 1, 0, 0, 0, 0, 0, 1, true), 9, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.f[c.index], c.expected) << c.name;
  // Integer extremes neither wrap nor divide by zero.
  const TkxExactEdgeFeatures extreme = edge_features(
      empty, u"", u"", std::numeric_limits<std::int32_t>::max(), 1, std::numeric_limits<std::int32_t>::min(),
      std::numeric_limits<std::int32_t>::max(), 0, 0, std::numeric_limits<std::int32_t>::min(), 1, false);
  // Feature 8 is 1 + 2147483648 - 2147483647 = 2 over 1, and the first step of that already leaves
  // the 32-bit range.
  for (double v : extreme) EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(extreme[4], std::log(4294967295.0 + 1.0));
}

TEST(ExactEdgeModel, TreesSummedInOrderThroughTheWalker) {
  // Two trees over element 11 and element 10: the pair-absent test of the
  // later trees answers at once below the root.
  const std::int32_t roots[] = {0, 1};
  const std::uint8_t feature[] = {11, 10};
  const double threshold[] = {0.06139995530247689, 1.0000000180025095e-35};
  // A negative link is a leaf, numbered -link - 1: -1 is leaf 0 and -4 is leaf 3. Each tree here
  // is one node, so the first picks leaf 0 or 1 and the second leaf 2 or 3.
  const std::int32_t next_le[] = {-1, -3};
  const std::int32_t next_gt[] = {-2, -4};
  const double leaf[] = {-0.01, 0.08873017456941758, -0.048029187976719616, 0.02};
  const TkxGbdtTables t{2, 12, 2, 4, roots, feature, threshold, next_le, next_gt, leaf};
  TkxExactEdgeFeatures f{};
  // Both features are 0.0, below their thresholds: leaf 0 plus leaf 2.
  EXPECT_EQ(score_exact_edge_model(t, f), -0.01 + -0.048029187976719616);
  f[11] = 0.06139995530247689;  // equal to the threshold: first branch
  // Above the second threshold, so the second tree moves to leaf 3 while the first stays at leaf
  // 0.
  f[10] = 1.0;
  EXPECT_EQ(score_exact_edge_model(t, f), -0.01 + 0.02);
  f[11] = 0.5;
  EXPECT_EQ(score_exact_edge_model(t, f), 0.08873017456941758 + 0.02);
  f[10] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(score_exact_edge_model(t, f), TkxFloatInvalidOperation);
  EXPECT_EQ(exact_edge_model_bonus_scale, 250.0);
  EXPECT_EQ(exact_edge_model_bonus_offset, -2500.0);
}

TEST(ExactEdgeModel, ShippedTablesCountTrainingEdges) {
  // 服务器 read fuwuqi is one of the commonest gold chunks of the training
  // text and the only text of its key there; a made-up pair is in no table.
  TkxExactEdgeFeatures seen{};
  build_exact_edge_features(u"fuwuqi", u"服务器", 3, 1, 900, 900, 30000, 60000, 2, 9, true, seen);
  // The feature is log(count + 1), so passing log 50 means a count of at least 50.
  EXPECT_GT(seen[10], std::log(50.0)) << "pair count";
  EXPECT_EQ(seen[11], 1.0) << "pair rate";
  EXPECT_GT(seen[12], std::log(50.0)) << "key count";
  EXPECT_GT(seen[13], std::log(50.0)) << "text count";
  TkxExactEdgeFeatures unseen{};
  build_exact_edge_features(u"fuwuqi", u"浮物器", 3, 16, 1, 900, 100, 0, 2, 9, false, unseen);
  // Feature 12 is not checked: the key is fuwuqi again, which the tables do hold.
  EXPECT_EQ(unseen[10], 0.0);
  EXPECT_EQ(unseen[11], 0.0);
  EXPECT_EQ(unseen[13], 0.0);
}

TEST(ExactEdgeModel, ShippedTreesSeparateAGoldEdgeFromAnUnseenOne) {
  EXPECT_EQ(kx_exact_edge_tables.tree_count, 128);
  TkxExactEdgeFeatures gold{};
  build_exact_edge_features(u"fuwuqi", u"服务器", 3, 1, 900, 900, 30000, 60000, 2, 9, true, gold);
  TkxExactEdgeFeatures unseen{};
  build_exact_edge_features(u"fuwuqi", u"浮物器", 3, 16, 1, 900, 100, 0, 2, 9, false, unseen);
  EXPECT_GT(score_exact_edge_model(gold), score_exact_edge_model(unseen));
  EXPECT_LT(score_exact_edge_model(unseen), 2.5) << "an unseen rank-16 word is never a retained edge";
}

// Every exact-edge call the memo answers, as the trace sees it.
class TkxEdgeMemoTrace final : public IkxModelTrace {
 public:
  // call.values points at an array the trace does not own, so the numbers are copied to be read
  // after the call.
  struct TCall {
    TkxExactEdgeFeatures values{};
    double sum = 0.0;
  };
  std::vector<TCall> calls;
  void model_called(const TkxModelTraceCall& call) override {
    // The copy below reads 14 values, so a call of another length is turned away along with those
    // of other models.
    if (call.model != TkxTracedModel::exact_edge || call.count != 14) return;
    TCall& c = calls.emplace_back();
    std::copy(call.values, call.values + 14, c.values.begin());
    c.sum = call.sum;
  }
};

TEST(ExactEdgeScoreMemo, AnswersAndTracesEveryCallAsTheWalkDoes) {
  TkxExactEdgeFeatures gold{};
  build_exact_edge_features(u"fuwuqi", u"服务器", 3, 1, 900, 900, 30000, 60000, 2, 9, true, gold);
  TkxExactEdgeFeatures unseen{};
  build_exact_edge_features(u"fuwuqi", u"浮物器", 3, 16, 1, 900, 100, 0, 2, 9, false, unseen);
  // The same vector with a negative zero: the trees compare it as 0.0.
  TkxExactEdgeFeatures unseen_negative_zero = unseen;
  ASSERT_EQ(unseen[10], 0.0);
  unseen_negative_zero[10] = -0.0;
  // Asked in this order: each first time, again, then across generations.
  struct TAsk {
    const TkxExactEdgeFeatures* features;
    bool next_generation_before;
  };
  // Asks 1 and 2 walk the trees; asks 3, 4 and 8 are answered from the current generation. Ask 5
  // finds gold in the previous one and carries it over, but unseen is not asked there and is
  // dropped at the next switch, so ask 6 walks. Ask 7 walks too, because the generation before it
  // held unseen alone.
  const TAsk asks[] = {{&gold, false}, {&unseen, false}, {&gold, false}, {&unseen_negative_zero, false},
                       {&gold, true},  {&unseen, true},  {&gold, true},  {&gold, false}};
  TkxEdgeMemoTrace trace;
  set_model_trace(&trace);
  TkxExactEdgeScoreMemo memo;
  std::vector<double> answers;
  for (const TAsk& a : asks) {
    if (a.next_generation_before) memo.next_generation();
    answers.push_back(memo.score(*a.features));
  }
  // Removed before the comparisons below, whose own walks would otherwise be recorded too, and
  // before trace is destroyed.
  set_model_trace(nullptr);
  ASSERT_EQ(trace.calls.size(), std::size(asks)) << "a call the memo answers is traced as a walk is";
  for (std::size_t i = 0; i < std::size(asks); ++i) {
    EXPECT_EQ(answers[i], score_exact_edge_model(*asks[i].features)) << i;
    EXPECT_EQ(trace.calls[i].sum, answers[i]) << i;
    EXPECT_EQ(trace.calls[i].values, *asks[i].features) << i;
  }
  EXPECT_NE(answers[0], answers[1]);
}

TEST(ExactEdgeScoreMemo, KeepsTwoGenerationsAndScoresANaNAsTheWalkDoes) {
  TkxExactEdgeScoreMemo memo;
  TkxExactEdgeFeatures f{};
  for (std::int32_t g = 0; g < 5; ++g) {
    for (std::int32_t k = 0; k < 3; ++k) {
      // Three new vectors in each of five generations, 0 to 2, then 10 to 12 and so on up to 40 to
      // 42, so no ask repeats an earlier one.
      f[0] = g * 10 + k;
      memo.score(f);
    }
    memo.next_generation();
  }
  EXPECT_EQ(memo.size(), 3u) << "only the last generation that asked anything is kept";
  memo.next_generation();  // asked nothing: what it holds stays
  EXPECT_EQ(memo.size(), 3u);
  f.fill(std::numeric_limits<double>::quiet_NaN());
  EXPECT_THROW(memo.score(f), TkxFloatInvalidOperation);
  // The first throw came before a sum was stored, so the second call walks and throws again.
  EXPECT_THROW(memo.score(f), TkxFloatInvalidOperation) << "a NaN is never answered from the memo";
  memo.clear();
  EXPECT_EQ(memo.size(), 0u);
}

}  // namespace
}  // namespace kx
