#pragma once
// Test support: small tree ensembles built tree by tree into owned flat
// tables, to inject into the scoring routines in place of their shipped
// models. Links are written local to their tree (splits from 0, -(k + 1)
// for the tree's leaf k) and renumbered across the model when added.
#include <cstdint>
#include <vector>

#include "engine/models/kx_gbdt_tables.h"

namespace kx::testing {

struct TkxTestSplit {
  std::uint8_t feature = 0;
  double threshold = 0.0;
  std::int32_t next_le = -1;
  std::int32_t next_gt = -2;
};

class TkxTestTrees {
 public:
  void add_tree(const std::vector<TkxTestSplit>& splits, const std::vector<double>& leaves) {
    const std::int32_t node_base = static_cast<std::int32_t>(m_feature.size());
    const std::int32_t leaf_base = static_cast<std::int32_t>(m_leaf.size());
    const auto link = [&](std::int32_t local) { return local >= 0 ? local + node_base : local - leaf_base; };
    m_roots.push_back(splits.empty() ? -1 - leaf_base : node_base);
    for (const TkxTestSplit& s : splits) {
      m_feature.push_back(s.feature);
      m_threshold.push_back(s.threshold);
      m_next_le.push_back(link(s.next_le));
      m_next_gt.push_back(link(s.next_gt));
    }
    m_leaf.insert(m_leaf.end(), leaves.begin(), leaves.end());
  }

  // A tree of one leaf (a negative root): adds value without reading a feature.
  void add_leaf(double value) { add_tree({}, {value}); }

  // feature <= threshold gives le, a greater value gt.
  void add_split(std::uint8_t feature, double threshold, double le, double gt) {
    add_tree({{feature, threshold, -1, -2}}, {le, gt});
  }

  // values[0] up to thresholds[0], values[i] above thresholds[i - 1] and up
  // to thresholds[i], the last value above the last threshold.
  void add_stairs(std::uint8_t feature, const std::vector<double>& thresholds, const std::vector<double>& values) {
    std::vector<TkxTestSplit> splits;
    const std::int32_t count = static_cast<std::int32_t>(thresholds.size());
    for (std::int32_t i = 0; i < count; ++i) {
      splits.push_back({feature, thresholds[i], -(i + 1), i + 1 < count ? i + 1 : -(count + 1)});
    }
    add_tree(splits, values);
  }

  TkxGbdtTables tables() const {
    return {static_cast<std::int32_t>(m_roots.size()),
            1,
            static_cast<std::int32_t>(m_feature.size()),
            static_cast<std::int32_t>(m_leaf.size()),
            m_roots.data(),
            m_feature.data(),
            m_threshold.data(),
            m_next_le.data(),
            m_next_gt.data(),
            m_leaf.data()};
  }

 private:
  std::vector<std::int32_t> m_roots;
  std::vector<std::uint8_t> m_feature;
  std::vector<double> m_threshold;
  std::vector<std::int32_t> m_next_le;
  std::vector<std::int32_t> m_next_gt;
  std::vector<double> m_leaf;
};

}  // namespace kx::testing
