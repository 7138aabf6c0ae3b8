/*
 * Builds the ranked list of chunk options for one span and then attaches the learned edge scores
 * to it. In plain mode an option goes straight into a bounded, sorted list. In expanded mode the
 * bounded list is kept apart as the baseline, and the visible list is rebuilt on each call as that
 * baseline followed by the remaining direct exact options. A caller therefore passes the same two
 * vectors for every option of a span, and scores the list after the last one, because the baseline
 * flag is an input of the model.
 */
#include "engine/chain/kx_chain_option_lists.h"

#include <utility>

#include "common/kx_insertion_sort.h"
#include "common/kx_text.h"
#include "engine/chain/kx_chain_options.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/models/kx_long_edge_retention_model.h"
#include "engine/models/kx_long_exact_edge_lattice_ranker_model.h"
#include "engine/models/kx_model_trace.h"

namespace kx {
namespace {

// Appends the option and moves it forward while it ranks before the entry in
// front of it, then cuts the list to the limit.
void insert_bounded(std::vector<TExactChunkChainOption>& list, TExactChunkChainOption option, std::int32_t limit) {
  list.push_back(std::move(option));
  // The list is sorted already, so one pass from the back places the new entry. It stops at the
  // first entry it does not precede, which keeps an equal option behind the earlier one.
  for (std::size_t i = list.size() - 1; i > 0 && chunk_option_precedes(list[i], list[i - 1]); --i)
    std::swap(list[i], list[i - 1]);
  // A negative limit means no limit. The entry cut off may be the one just added.
  if (limit >= 0 && list.size() > static_cast<std::size_t>(limit)) list.resize(static_cast<std::size_t>(limit));
}

}  // namespace

bool is_same_chunk_option(const TExactChunkChainOption& a, const TExactChunkChainOption& b) {
  // The path counts as well: 喜欢你 as one word and as 喜欢 + 你 are two options.
  return same_text_ascii_ci(a.text, b.text) && same_text_ascii_ci(a.path, b.path);
}

void add_chunk_option(TkxChunkChainSearchContext& sc, std::int32_t start, std::vector<TExactChunkChainOption>& options,
                      std::vector<TExactChunkChainOption>& baseline, TExactChunkChainOption option) {
  if (option.text.empty()) return;
  const std::int32_t limit = long_chain_option_limit(sc);
  if (!long_chain_beam_states_expanded(sc)) {
    option.baseline_option = true;
    insert_bounded(options, std::move(option), limit);
    return;
  }
  // The baseline takes its copy before the option is moved below. Options meant only for the
  // expanded list must not push a plain one out.
  if (!option.edge_expanded_only) {
    TExactChunkChainOption b = option;
    b.baseline_option = true;
    insert_bounded(baseline, std::move(b), limit);
  }
  TExactChunkChainOption e = std::move(option);
  e.baseline_option = false;
  // The baseline copy was made earlier, so these retention values reach the extras and not the
  // baseline entries.
  if (e.direct_exact && e.exact_rank > 0) {
    const std::int32_t units = count_text_units(e.text);
    e.edge_retention_score = compute_edge_retention_score(e.exact_rank, e.raw_weight, e.top_weight, e.score, units,
                                                          start, sc.syllable_count, e.source_user);
    build_edge_retention_features(e.exact_rank, e.raw_weight, e.top_weight, e.score, units, start, sc.syllable_count,
                                  e.source_user, e.edge_retention_features);
  }
  bool found = false;
  for (TExactChunkChainOption& o : options) {
    if (!is_same_chunk_option(o, e)) continue;
    // On a tie the option already in the list stays.
    if (chunk_option_precedes(e, o)) o = e;
    found = true;
    break;
  }
  if (!found) options.push_back(std::move(e));
  // The list still has the baseline in front of the extras from the last call, so it has to be
  // sorted as a whole before the extras are picked in rank order.
  insertion_sort(options, chunk_option_precedes);
  std::vector<TExactChunkChainOption> merged;
  merged.reserve(baseline.size() + options.size());
  for (const TExactChunkChainOption& b : baseline) {
    merged.push_back(b);
    merged.back().baseline_option = true;
  }
  // Fixed before the extras are added, so that they are compared with the baseline only.
  const std::size_t base_count = merged.size();
  for (const TExactChunkChainOption& o : options) {
    // A direct exact option pushed out of the baseline lives on here as an extra; any other kind
    // is dropped.
    if (!o.direct_exact) continue;
    bool in_baseline = false;
    for (std::size_t i = 0; i < base_count && !in_baseline; ++i) in_baseline = is_same_chunk_option(merged[i], o);
    if (in_baseline) continue;
    merged.push_back(o);
    merged.back().baseline_option = false;
  }
  options = std::move(merged);
}

void score_exact_edge_options(TkxChunkChainSearchContext& sc, std::int32_t start,
                              std::vector<TExactChunkChainOption>& options) {
  for (TExactChunkChainOption& o : options) {
    if (!o.direct_exact || o.exact_rank <= 0 || o.source_user) continue;
    const std::int32_t units = count_text_units(o.text);
    if (units < 3) continue;
    const std::int64_t r = compute_edge_retention_score(o.exact_rank, o.raw_weight, o.top_weight, o.score, units, start,
                                                        sc.syllable_count, false);
    // The full 64-bit value is stored, while the features below take it clamped.
    o.edge_retention_score = r;
    TkxExactEdgeFeatures f{};
    build_exact_edge_features(o.query_key, o.text, units, o.exact_rank, o.raw_weight, o.top_weight, o.score,
                              clamp_edge_retention_score(r), start, sc.syllable_count, o.baseline_option, f);
    // Works through its lifetime, so it has to be declared before the model runs.
    const TkxModelTraceLabel label(o.text, start);
    o.exact_edge_model_score = score_exact_edge_model(f);
  }
}

}  // namespace kx
