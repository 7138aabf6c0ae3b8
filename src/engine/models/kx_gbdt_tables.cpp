/*
 * Scores an ensemble of regression trees, either straight from the flat tables or through a packed
 * copy of 16-byte records that gives the same sums. The plain walk defines the answer: one
 * addition per tree, in tree order, with an exception when a visited split reads NaN. The packed
 * class is filled once by its constructor. Its sum() picks a walk with or without NaN tests, and
 * sum_each() runs four unchecked walks together after scanning its input. The validator checks a
 * model's numbering, thresholds and leaves, and neither the walks nor the constructor call it.
 */
#include "engine/models/kx_gbdt_tables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace kx {

double sum_tree_ensemble(const TkxGbdtTables& tables, const double* features) {
  double sum = 0.0;
  for (std::int32_t t = 0; t < tables.tree_count; ++t) {
    std::int32_t node = tables.roots[t];
    while (node >= 0) {
      const double v = features[tables.feature[node]];
      // Without this test a NaN would fail the <= below and silently take next_gt.
      if (std::isnan(v)) throw TkxFloatInvalidOperation();
      node = v <= tables.threshold[node] ? tables.next_le[node] : tables.next_gt[node];
    }
    // Undoes the leaf encoding: a walk ending on -3 adds leaf[2].
    sum = sum + tables.leaf[-1 - node];
  }
  return sum;
}

TkxGbdtPackedTables::TkxGbdtPackedTables(const TkxGbdtTables& tables) : m_tables(tables) {
  // A link is kept as the byte offset of its record from split 0's (16 times
  // the link), in 24 bits beside the feature number.
  constexpr std::int32_t kx_link_limit = std::int32_t{1} << 19;
  // The range keeps the packed field inside 32 bits. The largest link, 2^19 - 1, gives (2^19 - 1)
  // * 16 * 256 = 2^31 - 4096, which leaves room for a feature number up to 255; the smallest,
  // -2^19, gives exactly -2^31.
  const auto fits = [&](std::int32_t link) { return link >= -kx_link_limit && link < kx_link_limit; };
  const std::size_t split_count = static_cast<std::size_t>(std::max(tables.node_count, 0));
  std::int32_t highest_feature = -1;
  // The leaves the links and roots name, each to get a record of its own.
  std::int32_t leaf_links = 0;
  const auto count_leaf = [&leaf_links](std::int32_t link) {
    // Leaf k is linked as -(k + 1), so -link is the number of records needed to reach it: a link
    // of -6 asks for six, leaves 0 to 5.
    if (link < 0) leaf_links = std::max(leaf_links, -link);
  };
  for (std::size_t i = 0; i < split_count; ++i) {
    // Returning here leaves m_nodes empty while node_count is above 0, so packed() answers false
    // and sum() falls back to the tables.
    if (!fits(tables.next_le[i]) || !fits(tables.next_gt[i])) return;
    highest_feature = std::max(highest_feature, static_cast<std::int32_t>(tables.feature[i]));
    count_leaf(tables.next_le[i]);
    count_leaf(tables.next_gt[i]);
  }
  for (std::int32_t t = 0; t < tables.tree_count; ++t) {
    if (!fits(tables.roots[t])) return;
    count_leaf(tables.roots[t]);
  }
  // Leaf k's record lies k + 1 records before split 0 and links to itself
  // on both sides: a walk that reached it stays there whatever it reads (no
  // number is greater than +inf, and NaN never comes this far).
  std::vector<TkxNode> nodes(static_cast<std::size_t>(leaf_links) + split_count);
  for (std::int32_t k = 0; k < leaf_links; ++k) {
    const std::int32_t offset = offset_of(-1 - k);
    // With six leaf records, leaf 0 sits at index 5 (offset -16) and leaf 5 at index 0 (offset
    // -96). The low byte of offset * 256 is zero, so a step on a leaf record reads feature 0.
    nodes[static_cast<std::size_t>(leaf_links - 1 - k)] = {INFINITY, offset, offset * 256};
  }
  for (std::size_t i = 0; i < split_count; ++i) {
    // Adding the feature number fills only the low byte, even under a negative link. Leaf 2 with
    // feature 12 packs as -48 * 256 + 12 = -12276; & 0xFF gives back 12 and >> 8 gives back -48.
    nodes[static_cast<std::size_t>(leaf_links) + i] = {tables.threshold[i], offset_of(tables.next_le[i]),
                                                       offset_of(tables.next_gt[i]) * 256 + tables.feature[i]};
  }
  m_nodes = std::move(nodes);
  m_leaf_records = static_cast<std::size_t>(leaf_links);
  // A count of -1 makes sum() use the checked walk and sum_each() decline, because a scan of
  // min_feature_count values would miss the highest feature.
  m_scan_count = highest_feature < tables.min_feature_count ? tables.min_feature_count : -1;
}

template <bool checked>
double TkxGbdtPackedTables::walk(const double* features) const {
  const char* const nodes = first_split();
  const std::int32_t* roots = m_tables.roots;
  const double* leaf = m_tables.leaf;
  double sum = 0.0;
  for (std::int32_t t = 0; t < m_tables.tree_count; ++t) {
    std::ptrdiff_t node = offset_of(roots[t]);
    while (node >= 0) {
      const TkxNode& split = record_at(nodes, node);
      const std::int32_t gt_feature = split.next_gt_feature;
      const double v = features[gt_feature & 0xFF];
      if constexpr (checked) {
        if (std::isnan(v)) throw TkxFloatInvalidOperation();
      }
      node = v <= split.threshold ? split.next_le : gt_feature >> 8;
    }
    // An offset of -48 shifts to link -3, which is leaf 2.
    sum = sum + leaf[leaf_at(node)];
  }
  return sum;
}

double TkxGbdtPackedTables::sum(const double* features) const {
  if (!packed()) return sum_tree_ensemble(m_tables, features);
  if (m_scan_count < 0) return walk<true>(features);
  // A NaN found here only selects the checked walk. It may lie off every path taken, and then the
  // sum must still be returned.
  for (std::int32_t i = 0; i < m_scan_count; ++i)
    if (std::isnan(features[i])) return walk<true>(features);
  return walk<false>(features);
}

// Needs packed records and four rows already scanned for NaN, since nothing is tested here. Each
// row has its own running sum, so its additions happen in the same order as in walk().
void TkxGbdtPackedTables::walk4(const double* const* features, double* sums) const {
  const char* const nodes = first_split();
  const std::int32_t* roots = m_tables.roots;
  const double* leaf = m_tables.leaf;
  const double* const f0 = features[0];
  const double* const f1 = features[1];
  const double* const f2 = features[2];
  const double* const f3 = features[3];
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  // A walk that reached its leaf steps on that leaf's own record, which
  // keeps it there, so no walk tests whether it is done.
  const auto step = [nodes](std::ptrdiff_t& node, const double* f) {
    const TkxNode& split = record_at(nodes, node);
    const std::int32_t gt_feature = split.next_gt_feature;
    node = f[gt_feature & 0xFF] <= split.threshold ? split.next_le : gt_feature >> 8;
  };
  for (std::int32_t t = 0; t < m_tables.tree_count; ++t) {
    // A lone-leaf root starts all four walks negative, so the loop is skipped and no record is
    // read.
    std::ptrdiff_t n0 = offset_of(roots[t]), n1 = n0, n2 = n0, n3 = n0;
    // Until all four are leaves: the sign bit of the AND is set only then.
    while ((n0 & n1 & n2 & n3) >= 0) {
      step(n0, f0);
      step(n1, f1);
      step(n2, f2);
      step(n3, f3);
    }
    s0 = s0 + leaf[leaf_at(n0)];
    s1 = s1 + leaf[leaf_at(n1)];
    s2 = s2 + leaf[leaf_at(n2)];
    s3 = s3 + leaf[leaf_at(n3)];
  }
  sums[0] = s0;
  sums[1] = s1;
  sums[2] = s2;
  sums[3] = s3;
}

bool TkxGbdtPackedTables::sum_each(const double* const* features, std::size_t count, double* sums) const {
  if (m_tables.node_count <= 0 || !packed() || m_scan_count < 0) return false;
  // The scan covers all rows before the first sum is written, which is what leaves sums untouched
  // on a false return.
  for (std::size_t i = 0; i < count; ++i)
    for (std::int32_t j = 0; j < m_scan_count; ++j)
      if (std::isnan(features[i][j])) return false;
  std::size_t i = 0;
  // Seven rows make one group of four and three single walks. Writing i + 4 <= count avoids the
  // unsigned wrap that count - 4 would have for counts below four.
  for (; i + 4 <= count; i += 4) walk4(features + i, sums + i);
  for (; i < count; ++i) sums[i] = walk<false>(features[i]);
  return true;
}

double score_gbdt_tables(const TkxGbdtTables& tables, const double* features, std::int32_t count) {
  if (count < tables.min_feature_count) return 0.0;
  return sum_tree_ensemble(tables, features);
}

namespace {

bool is_next_above_integral(double threshold) {
  // The double just below the threshold must be an integer or a half-integer.
  const double below = std::nextafter(threshold, -INFINITY);
  const double twice = below * 2.0;
  return std::isfinite(below) && twice == std::floor(twice) && std::nextafter(below, INFINITY) == threshold;
}

bool threshold_has_form(double threshold, TkxThresholdForm form) {
  if (!std::isfinite(threshold)) return false;
  if (form == TkxThresholdForm::any_finite) return true;
  // The zero splits need their own case, as their lower neighbours are tiny fractions, not
  // integers or half-integers.
  if (threshold == kx_zero_split_threshold || threshold == -kx_zero_split_threshold) return true;
  return is_next_above_integral(threshold);
}

std::string describe(std::int32_t tree, const std::string& what) {
  return "tree " + std::to_string(tree) + ": " + what;
}

}  // namespace

std::string validate_tree_tables(const TkxGbdtTables& tables, const TkxTreeShape& shape) {
  const std::int32_t k = shape.splits_per_tree;
  if (tables.tree_count < 1) return "no trees";
  if (k < 1) return "a tree needs at least one split";
  if (shape.minimum_is_count ? tables.min_feature_count != shape.feature_count
                             : tables.min_feature_count > shape.feature_count) {
    return "min_feature_count " + std::to_string(tables.min_feature_count) + " does not fit the model's " +
           std::to_string(shape.feature_count) + " features";
  }
  if (tables.node_count != tables.tree_count * k) return "node count is not trees x splits";
  if (tables.leaf_count != tables.tree_count * (k + 1)) return "leaf count is not trees x (splits + 1)";
  std::int32_t highest_feature = -1;
  for (std::int32_t t = 0; t < tables.tree_count; ++t) {
    // As t * k is never negative, a tree that is a lone leaf is refused here.
    if (tables.roots[t] != t * k) return describe(t, "root is not the tree's first split");
    // Walk the tree in pre-order: splits must come numbered t*K, t*K+1, ...
    // and leaves t*(K+1), t*(K+1)+1, ... in the order they are met.
    std::int32_t next_node = t * k;
    std::int32_t next_leaf = t * (k + 1);
    // Each entry: a link and the number of splits above it.
    std::vector<std::pair<std::int32_t, std::int32_t>> stack{{tables.roots[t], 0}};
    while (!stack.empty()) {
      const auto [link, depth] = stack.back();
      stack.pop_back();
      // Depth counts the splits above the link, so a leaf directly under the root has depth 1 and
      // a path of exactly max_depth splits passes.
      if (shape.max_depth > 0 && depth > shape.max_depth) {
        return describe(t, "a path passes more than " + std::to_string(shape.max_depth) + " splits");
      }
      if (link < 0) {
        // Checked before leaf[] is read, so the index stays within this tree's own leaves: with k
        // = 2, tree 1 owns leaves 3 to 5.
        if (-1 - link != next_leaf || next_leaf >= (t + 1) * (k + 1)) {
          return describe(t, "leaves are not numbered left to right");
        }
        if (!std::isfinite(tables.leaf[next_leaf])) return describe(t, "leaf value is not finite");
        ++next_leaf;
        continue;
      }
      // Also what ends the walk on a cyclic or shared link: next_node only grows, so a split met a
      // second time no longer matches it.
      if (link != next_node || link >= (t + 1) * k) return describe(t, "splits are not numbered in pre-order");
      ++next_node;
      const std::int32_t f = tables.feature[link];
      if (f >= tables.min_feature_count)
        return describe(t, "feature " + std::to_string(f) + " is not below the minimum");
      if (f > highest_feature) highest_feature = f;
      if (!threshold_has_form(tables.threshold[link], shape.threshold_form)) {
        return describe(t, "threshold of split " + std::to_string(link) + " is not of the model's form");
      }
      // The stack is last in, first out, so next_gt goes on first to have the whole next_le side
      // visited before it, as the numbering expects.
      stack.emplace_back(tables.next_gt[link], depth + 1);
      stack.emplace_back(tables.next_le[link], depth + 1);
    }
    // Catches a tree that closes early: with k = 2, a root whose links are both leaves stops at
    // one split.
    if (next_node != (t + 1) * k) return describe(t, "not every split is reachable");
    if (next_leaf != (t + 1) * (k + 1)) return describe(t, "not every leaf is reachable");
  }
  if (highest_feature + 1 != tables.min_feature_count)
    return "min_feature_count is not the highest feature read plus one";
  return "";
}

}  // namespace kx
