#pragma once
// Flat node tables of a regression-tree ensemble and the one walk that every
// learned tree model of the engine runs over them.
//
// Node and leaf numbers run across the whole model. A child link is a node
// number (0 or more) or -(k + 1) for leaf k; a negative root makes its tree
// the single leaf. A feature value less than or equal to a split's
// threshold takes next_le, a greater one next_gt. A tree's value is its
// leaf's value; the ensemble's value is the sum of its trees, one double
// addition per tree in tree order starting from 0.0.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx {

struct TkxGbdtTables {
  std::int32_t tree_count = 0;
  // The fewest features the scorer accepts: the highest feature number read
  // plus one.
  std::int32_t min_feature_count = 0;
  std::int32_t node_count = 0;
  std::int32_t leaf_count = 0;
  const std::int32_t* roots = nullptr;
  const std::uint8_t* feature = nullptr;
  const double* threshold = nullptr;
  const std::int32_t* next_le = nullptr;
  const std::int32_t* next_gt = nullptr;
  const double* leaf = nullptr;
};

// Raised when a split compares a feature that is not a number: an ordered
// comparison with NaN is an invalid operation and chooses no branch.
class TkxFloatInvalidOperation : public std::domain_error {
 public:
  TkxFloatInvalidOperation() : std::domain_error("invalid floating-point operation: NaN feature in a tree split") {}
};

// The sum over every tree of the leaf that features reaches. features must
// hold at least tables.min_feature_count values; the tables are trusted.
double sum_tree_ensemble(const TkxGbdtTables& tables, const double* features);

// The splits of one ensemble laid out for its walk, built once from the
// tables (which must outlive it): a split is one 16-byte record holding its
// threshold, both links and its feature number, so a step reads one cache
// line instead of four arrays; each leaf has a record too, which links to
// itself, so that walks side by side need not test which of them are done.
// sum() answers exactly what sum_tree_ensemble answers for the same tables,
// in the same order of additions, and raises where it raises. When no
// feature the trees may read is NaN it skips the per-split test; tables
// whose links do not fit the record are walked as they are.
class TkxGbdtPackedTables {
 public:
  explicit TkxGbdtPackedTables(const TkxGbdtTables& tables);

  const TkxGbdtTables& tables() const { return m_tables; }
  // False when the tables are walked as they are.
  bool packed() const { return !m_nodes.empty() || m_tables.node_count == 0; }
  double sum(const double* features) const;
  // The sums of `count` feature arrays at once: sums[i] is what
  // sum(features[i]) answers, bit for bit. Four walks go through each tree
  // side by side, so their loads overlap. False, with nothing written, when
  // the tables have no split or are walked as they are, or a feature a split
  // may read is NaN in any of the arrays: the caller then sums them one by
  // one, and sum() raises where it raises.
  bool sum_each(const double* const* features, std::size_t count, double* sums) const;

 private:
  // A link here is the byte offset of the record it names from split 0's:
  // a split's or a leaf's (below), negative for a leaf as in the tables.
  struct alignas(16) TkxNode {
    double threshold;
    std::int32_t next_le;
    // next_gt * 256 + feature number.
    std::int32_t next_gt_feature;
  };
  static_assert(sizeof(TkxNode) == 16, "a link is 16 times its number");
  static constexpr std::int32_t offset_of(std::int32_t link) { return link * 16; }
  // The leaf number of a leaf's link.
  static constexpr std::ptrdiff_t leaf_at(std::ptrdiff_t offset) { return -1 - (offset >> 4); }
  static const TkxNode& record_at(const char* first_split, std::ptrdiff_t offset) {
    return *reinterpret_cast<const TkxNode*>(first_split + offset);
  }
  const char* first_split() const { return reinterpret_cast<const char*>(m_nodes.data() + m_leaf_records); }
  template <bool checked>
  double walk(const double* features) const;
  void walk4(const double* const* features, double* sums) const;

  TkxGbdtTables m_tables;
  // A record for each leaf the links name (leaf k at m_leaf_records - 1 - k),
  // then the splits: split n at m_leaf_records + n, so a link indexes the
  // records from the first split whichever it names.
  std::vector<TkxNode> m_nodes;
  std::size_t m_leaf_records = 0;
  // The features a split reads are all below this count (the scan for NaN
  // covers them); -1 when one is not below min_feature_count.
  std::int32_t m_scan_count = 0;
};

// The scorer of the small gradient-boosted models: 0.0 without reading a
// feature when fewer than min_feature_count values are passed, else the sum.
double score_gbdt_tables(const TkxGbdtTables& tables, const double* features, std::int32_t count);

// Shape and threshold rules of one model, checked by validate_tree_tables.
enum class TkxThresholdForm {
  any_finite,
  // Every threshold is the zero split +/-1.0000000180025095e-35 or the next
  // double above an integer or a half-integer, so that on integral values
  // each split decides like v <= floor(threshold).
  integral_splits,
};

struct TkxTreeShape {
  std::int32_t splits_per_tree = 0;
  // The length of the vector the model's caller passes.
  std::int32_t feature_count = 0;
  // The small scorers test the count against the minimum, so their minimum
  // must be the caller's count; the ensembles over fixed records only need
  // to stay inside the record.
  bool minimum_is_count = true;
  TkxThresholdForm threshold_form = TkxThresholdForm::any_finite;
  // The most splits a root-to-leaf path may pass; 0: no bound.
  std::int32_t max_depth = 0;
};

// The zero split: the single-precision number nearest 1e-35 widened.
inline constexpr double kx_zero_split_threshold = 1.0000000180025095e-35;

// Checks the invariants that make the unchecked walk safe and the numbering
// canonical: every tree has splits_per_tree splits and one more leaf, roots
// at t * K, splits numbered in pre-order and leaves left to right within
// their tree, every split and leaf reached once, every feature number below
// min_feature_count (the highest one equal to it minus one; the minimum
// equal to the caller's count or within it, as the shape says), no path
// through more splits than the shape's bound, finite thresholds of the
// stated form and finite leaves. Answers "" when the
// tables hold, else the first fault found.
std::string validate_tree_tables(const TkxGbdtTables& tables, const TkxTreeShape& shape);

}  // namespace kx
