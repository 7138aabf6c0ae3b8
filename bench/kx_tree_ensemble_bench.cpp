// Cost of one tree-ensemble evaluation at the trained models' shapes: the
// one-key completion model (600 trees of 14 splits, 22 features) and the
// long final ranker (471 trees of 30 splits over the 89-field record).
// The tables are synthetic (seeded, pre-order numbered), since only the
// shape sets the cost of the walk.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/models/kx_gbdt_tables.h"
#include "engine/models/kx_long_complete_pool_ranker_model.h"

namespace kx {
namespace {

struct SyntheticEnsemble {
  std::vector<std::int32_t> roots;
  std::vector<std::uint8_t> feature;
  std::vector<double> threshold;
  std::vector<std::int32_t> next_le, next_gt;
  std::vector<double> leaf;
  TkxGbdtTables tables;

  SyntheticEnsemble(std::int32_t trees, std::int32_t splits, std::int32_t features, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick_feature(0, features - 1);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (std::int32_t t = 0; t < trees; ++t) {
      roots.push_back(t * splits);
      std::int32_t next_leaf = t * (splits + 1);
      build(t * splits, splits, next_leaf, pick_feature, value, rng);
    }
    tables = {trees,
              features,
              static_cast<std::int32_t>(feature.size()),
              static_cast<std::int32_t>(leaf.size()),
              roots.data(),
              feature.data(),
              threshold.data(),
              next_le.data(),
              next_gt.data(),
              leaf.data()};
  }

  // Builds a subtree of `count` splits starting at node `first` in pre-order;
  // answers its link.
  std::int32_t build(std::int32_t first, std::int32_t count, std::int32_t& next_leaf,
                     std::uniform_int_distribution<int>& pick_feature, std::uniform_real_distribution<double>& value,
                     std::mt19937& rng) {
    if (count == 0) {
      leaf.push_back(value(rng) * 0.05);
      return -1 - next_leaf++;
    }
    const std::size_t node = feature.size();
    feature.push_back(static_cast<std::uint8_t>(pick_feature(rng)));
    threshold.push_back(value(rng));
    next_le.push_back(0);
    next_gt.push_back(0);
    const std::int32_t left = (count - 1) / 2;
    const std::int32_t le = build(first + 1, left, next_leaf, pick_feature, value, rng);
    const std::int32_t gt = build(first + 1 + left, count - 1 - left, next_leaf, pick_feature, value, rng);
    next_le[node] = le;
    next_gt[node] = gt;
    return first;
  }
};

void BM_OneKeyCompletionShape(benchmark::State& state) {
  const SyntheticEnsemble model(600, 14, 22, 7);
  std::vector<double> features(22);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (double& f : features) f = value(rng);
  for (auto _ : state) {
    benchmark::DoNotOptimize(score_gbdt_tables(model.tables, features.data(), 22));
  }
}
BENCHMARK(BM_OneKeyCompletionShape);

void BM_LongFinalRankerShape(benchmark::State& state) {
  const SyntheticEnsemble model(471, 30, kx_long_final_ranker_field_count, 11);
  TkxLongFinalRankerFeatures record;
  record.legacy_rank = 3;
  record.char_lm_score = -5000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(score_long_final_ranker(model.tables, record));
  }
}
BENCHMARK(BM_LongFinalRankerShape);

}  // namespace
}  // namespace kx
