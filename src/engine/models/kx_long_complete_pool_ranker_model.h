#pragma once
// The long final ranker: a tree ensemble over one candidate's
// TkxLongFinalRankerFeatures, summed in tree order and scaled by 10^8 to an
// Int64 score (higher ranks earlier). The shipped trees,
// kx_long_final_ranker_tables, are generated into
// kx_long_complete_pool_ranker_model_data.cpp and .h by
// tools/model_tables/generate_model_tables.py.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/models/kx_gbdt_tables.h"
#include "engine/models/kx_long_complete_pool_ranker_model_data.h"
#include "engine/models/kx_long_ranker_features.h"

namespace kx {

// Fields of the record, in record order, as the trees number them.
inline constexpr std::int32_t kx_long_final_ranker_field_count = 89;
using TkxLongFinalRankerValues = std::array<double, kx_long_final_ranker_field_count>;

// The scale of the sum, a constant of the model.
inline constexpr double kx_long_final_ranker_scale = 100000000.0;

// Every field as the trees compare it: Integers exactly, Int64 to the
// nearest double, Booleans as 0.0 or 1.0.
void long_final_ranker_values(const TkxLongFinalRankerFeatures& features, TkxLongFinalRankerValues& values);

// The sum of the trees from +0.0, times 10^8, truncated toward zero.
std::int64_t score_long_final_ranker(const TkxGbdtTables& tables, const TkxLongFinalRankerFeatures& features);
std::int64_t score_long_final_ranker(const TkxLongFinalRankerFeatures& features);

// The ranker's sums for many candidates at once, each walked beside others
// (TkxGbdtPackedTables::sum_each). score(i) is then what
// score_long_final_ranker(tables, features[i]) answers, and traces it under
// the label in force, as that call does. sum() answers false when it cannot
// (tables other than the shipped ones, a NaN feature): the caller scores
// each candidate with score_long_final_ranker instead.
class TkxLongFinalRankerBatch {
 public:
  bool sum(const TkxGbdtTables& tables, const std::vector<TkxLongFinalRankerFeatures>& features);
  std::int64_t score(std::size_t i) const;

 private:
  std::vector<TkxLongFinalRankerValues> m_values;
  std::vector<double> m_sums;
};

}  // namespace kx
