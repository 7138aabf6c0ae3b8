// The complete pool lattice of the long complete pool.
#include "engine/solvers/kx_solvers_long_pool_lattice.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/models/kx_long_edge_retention_model.h"
#include "engine/models/kx_long_exact_edge_lattice_ranker_model.h"
#include "engine/models/kx_model_trace.h"
#include "engine/solvers/kx_solvers_long_pool_segments.h"

namespace kx {

namespace {

constexpr char16_t kSegmentSeparator = u'\u0003';

bool lattice_state_precedes(const std::vector<TkxCompletePoolLatticeState>& layer, std::size_t a, std::size_t b) {
  const TkxCompletePoolLatticeState& x = layer[a];
  const TkxCompletePoolLatticeState& y = layer[b];
  if (x.score != y.score) return x.score > y.score;
  if (x.segment_count != y.segment_count) return x.segment_count < y.segment_count;
  const int text_order = compare_text_ascii_ci(x.text, y.text);
  if (text_order != 0) return text_order < 0;
  return a < b;
}

const TkxLongRetainedExactEdge* find_retained_exact_edge(const TkxLongCompletePoolRun& run, std::int32_t start,
                                                        std::int32_t length, const std::u16string& key,
                                                        const std::u16string& text) {
  for (const TkxLongRetainedExactEdge& edge : run.e.long_search.m_runtime_long_retained_exact_edges)
    if (edge.position == start && edge.chunk_units == length && same_text_ascii_ci(edge.query_key, key) &&
        same_text_ascii_ci(trim(edge.text), trim(text)))
      return &edge;
  return nullptr;
}

// The transition of a path from its span key and segment texts, cached
// under key while cache_ok; the path is spelt only when it is scored.
template <typename PathFn>
std::int32_t cached_transition(TkxLongCompletePoolRun& run, std::unordered_map<std::uint64_t, std::int32_t>& cache,
                               bool cache_ok, std::uint64_t key, std::int32_t start, std::int32_t units,
                               PathFn&& path) {
  if (cache_ok) {
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  const std::int32_t value = pool_transition_score(run, pool_span_key(run, start, units), path());
  if (cache_ok) cache.emplace(key, value);
  return value;
}

// A state one segment longer than s: the counts and totals are carried over
// (the caller adds the segment's share), the texts are spelt afresh rather
// than copied and overwritten.
TkxCompletePoolLatticeState extend_lattice_state(const TkxCompletePoolLatticeState& s, const std::u16string& text) {
  TkxCompletePoolLatticeState next;
  next.text.reserve(s.text.size() + text.size());
  next.text.append(s.text).append(text);
  next.segment_text = text;
  next.previous_text = text;
  next.previous_previous_text = s.previous_text;
  next.signature_low = s.signature_low;
  next.signature_high = s.signature_high;
  next.retained_edge_count = s.retained_edge_count;
  next.retained_bonus_total = s.retained_bonus_total;
  next.retained_anchor_start = s.retained_anchor_start;
  next.retained_anchor_units = s.retained_anchor_units;
  next.retained_anchor_exact_rank = s.retained_anchor_exact_rank;
  next.retained_anchor_top_weight = s.retained_anchor_top_weight;
  next.model_anchor_count = s.model_anchor_count;
  next.model_anchor_score_total = s.model_anchor_score_total;
  next.model_anchor_score_max = s.model_anchor_score_max;
  next.model_word_count = s.model_word_count;
  next.model_word_score_total = s.model_word_score_total;
  next.model_word_score_min = s.model_word_score_min;
  next.model_word_score_max = s.model_word_score_max;
  return next;
}

}  // namespace

std::uint32_t lattice_edge_id(std::int32_t start, std::int32_t length, std::int32_t rank) {
  if (start < 0 || start > 254 || length < 1 || length > 7 || rank < 1 || rank > 31) return 0;
  return (static_cast<std::uint32_t>(start + 1) << 8) | (static_cast<std::uint32_t>(length) << 5) |
         static_cast<std::uint32_t>(rank);
}

void add_lattice_signature(TkxCompletePoolLatticeState& state, std::int32_t t, std::int32_t length) {
  const std::uint64_t bits = static_cast<std::uint64_t>(length);
  if (t <= 20)
    state.signature_low |= bits << (3 * t);
  else
    state.signature_high |= bits << ((3 * (t - 21)) % 64);
}

void prune_lattice_layer(std::vector<TkxCompletePoolLatticeState>& layer, std::int32_t beam) {
  if (layer.size() <= 1) return;
  std::vector<std::size_t> order(layer.size());
  std::iota(order.begin(), order.end(), 0);
  // The order is total (the index breaks every tie), so a stable sort is safe.
  std::stable_sort(order.begin(), order.end(),
                   [&layer](std::size_t a, std::size_t b) { return lattice_state_precedes(layer, a, b); });
  std::vector<std::size_t> chosen;
  TkxStringMap<bool> texts;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::int32_t> signatures;
  const auto pass = [&](bool limit_signatures) {
    for (std::size_t i : order) {
      if (static_cast<std::int32_t>(chosen.size()) >= beam) return;
      const TkxCompletePoolLatticeState& s = layer[i];
      if (s.text.empty()) continue;
      const std::u16string key = ascii_lower(s.text);
      if (texts.count(key) > 0) continue;
      const auto signature = std::make_pair(s.signature_low, s.signature_high);
      if (limit_signatures && signatures[signature] >= 3) continue;
      chosen.push_back(i);
      texts.emplace(key, true);
      ++signatures[signature];
    }
  };
  pass(true);
  if (static_cast<std::int32_t>(chosen.size()) < beam) pass(false);
  std::vector<TkxCompletePoolLatticeState> kept;
  kept.reserve(chosen.size());
  for (std::size_t i : chosen) kept.push_back(std::move(layer[i]));
  layer = std::move(kept);
}

std::u16string lattice_state_path(const TkxCompletePoolLatticeLayers& layers, std::int32_t layer, std::int32_t index) {
  if (layer < 0 || layer >= static_cast<std::int32_t>(layers.size())) return {};
  if (index < 0 || index >= static_cast<std::int32_t>(layers[static_cast<std::size_t>(layer)].size())) return {};
  const TkxCompletePoolLatticeState* state = &layers[static_cast<std::size_t>(layer)][static_cast<std::size_t>(index)];
  if (state->segment_count == 0) return {};
  std::vector<std::u16string> segments;
  for (;;) {
    segments.push_back(state->segment_text);
    const std::int32_t position = state->predecessor_position;
    const std::int32_t predecessor = state->predecessor_state_index;
    if (state->segment_count <= 1) {
      if (position != 0) return {};
      break;
    }
    if (position < 1 || position >= static_cast<std::int32_t>(layers.size())) return {};
    const auto& previous_layer = layers[static_cast<std::size_t>(position)];
    if (predecessor < 0 || predecessor >= static_cast<std::int32_t>(previous_layer.size())) return {};
    state = &previous_layer[static_cast<std::size_t>(predecessor)];
  }
  std::u16string path;
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    if (!path.empty()) path += kSegmentSeparator;
    path += *it;
  }
  return path;
}

void build_complete_pool_lattice(TkxLongCompletePoolRun& run, bool retained, bool model) {
  if (retained && model) return;
  if (retained && run.e.long_search.m_runtime_long_retained_exact_edges.empty()) return;
  const std::int32_t n = run.n;
  if (n <= 0) return;
  const std::int32_t beam = model ? 12 : 8;
  const std::int32_t handed = model ? 16 : 8;
  TkxCompletePoolLatticeLayers layers(static_cast<std::size_t>(n) + 1);
  layers[0].push_back({});
  for (std::int32_t p = 0; p < n; ++p) {
    prune_lattice_layer(layers[static_cast<std::size_t>(p)], beam);
    if (layers[static_cast<std::size_t>(p)].empty()) continue;
    for (std::int32_t k = 1; k <= std::min(n - p, 5); ++k) {
      const std::u16string key = pool_span_key(run, p, k);
      const TkxCandidateList& list = pool_exact_list(run, key);
      if (list.empty()) continue;
      const std::int32_t base_limit = k == 1 ? 8 : 6;
      const std::int32_t limit = model ? (k == 1 ? 4 : 10) : base_limit;
      std::int32_t rank = 0;
      std::int32_t top_weight = 0;
      std::int32_t list_position = 0;
      for (const TkxCandidate& entry : list) {
        ++list_position;
        const std::u16string text = trim(entry.text);
        if (!trim(entry.comment).empty() || count_text_units(run.e, text) != k) continue;
        const TkxLongRetainedExactEdge* hit = retained ? find_retained_exact_edge(run, p, k, key, text) : nullptr;
        ++rank;
        const std::int32_t w = pool_candidate_weight(entry);
        if (rank == 1) top_weight = w;
        if (rank > limit) {
          if (!retained) break;
          if (hit == nullptr) {
            if (list_position >= 16) break;
            continue;
          }
        }
        std::int64_t retained_bonus = 0;
        if (hit != nullptr)
          retained_bonus = k * 12000LL - std::max(hit->exact_rank - 1, 0) * 6000LL + 180000LL;
        std::int64_t model_bonus = 0;
        double m = 0.0;
        bool strong = false;
        if (model) {
          const std::uint64_t score_key = edge_score_key(p, k, rank);
          auto cached = run.edge_model_scores.find(score_key);
          if (cached != run.edge_model_scores.end()) {
            m = cached->second;
          } else {
            const std::int64_t retention =
                compute_edge_retention_score(rank, w, top_weight, entry.score, k, p, n, entry.source == cs_user);
            TkxExactEdgeFeatures features{};
            build_exact_edge_features(key, text, k, rank, w, top_weight, entry.score, clamp_to_integer(retention), p,
                                      n, rank <= base_limit, features);
            {
              const TkxModelTraceLabel label(text, p);
              m = score_exact_edge_model(features);
            }
            run.edge_model_scores.emplace(score_key, m);
          }
          m = std::clamp(m, -8.0, 8.0);
          model_bonus = round_half_even(m * 250.0 - 2500.0);
          strong = k >= 3 && m >= 2.5;
        }
        const std::uint32_t edge_id = lattice_edge_id(p, k, rank);
        std::vector<TkxCompletePoolLatticeState>& source = layers[static_cast<std::size_t>(p)];
        std::vector<TkxCompletePoolLatticeState>& target = layers[static_cast<std::size_t>(p + k)];
        for (std::size_t i = 0; i < source.size(); ++i) {
          const TkxCompletePoolLatticeState& s = source[i];
          std::int32_t t = 0;
          if (!s.previous_text.empty() && s.previous_units > 0) {
            const bool ok = s.previous_edge_id != 0 && edge_id != 0;
            t = cached_transition(run, run.lattice_bigrams, ok,
                                  (static_cast<std::uint64_t>(s.previous_edge_id) << 32) | edge_id,
                                  p - s.previous_units, s.previous_units + k,
                                  [&] { return s.previous_text + kSegmentSeparator + text; });
            if (!s.previous_previous_text.empty() && s.previous_previous_units > 0) {
              const bool ok3 = ok && s.previous_previous_edge_id != 0;
              const std::int32_t t3 = cached_transition(
                  run, run.lattice_trigrams, ok3,
                  (static_cast<std::uint64_t>(s.previous_previous_edge_id) << 32) |
                      (static_cast<std::uint64_t>(s.previous_edge_id) << 16) | edge_id,
                  p - s.previous_previous_units - s.previous_units, s.previous_previous_units + s.previous_units + k,
                  [&] { return s.previous_previous_text + kSegmentSeparator + s.previous_text + kSegmentSeparator + text; });
              t = std::max(t, t3);
            }
          }
          TkxCompletePoolLatticeState next = extend_lattice_state(s, text);
          next.score = s.score + w + 1200LL * k * k + 4LL * t + retained_bonus + model_bonus;
          add_lattice_signature(next, s.segment_count, k);
          next.predecessor_position = p;
          next.predecessor_state_index = static_cast<std::int32_t>(i);
          next.previous_previous_edge_id = s.previous_edge_id;
          next.previous_previous_units = s.previous_units;
          next.previous_edge_id = edge_id;
          next.previous_units = k;
          next.segment_count = s.segment_count + 1;
          next.transition_support = s.transition_support + t;
          if (hit != nullptr) {
            ++next.retained_edge_count;
            next.retained_bonus_total += retained_bonus;
            next.retained_anchor_start = p;
            next.retained_anchor_units = k;
            next.retained_anchor_exact_rank = hit->exact_rank;
            next.retained_anchor_top_weight = hit->top_weight;
          }
          if (strong) {
            ++next.model_anchor_count;
            next.model_anchor_score_total += m;
            next.model_anchor_score_max = std::max(next.model_anchor_score_max, m);
          }
          if (model && k >= 2) {
            next.model_word_score_min = next.model_word_count == 0 ? m : std::min(next.model_word_score_min, m);
            next.model_word_score_max = next.model_word_count == 0 ? m : std::max(next.model_word_score_max, m);
            ++next.model_word_count;
            next.model_word_score_total += m;
          }
          target.push_back(std::move(next));
        }
      }
    }
  }
  std::vector<TkxCompletePoolLatticeState>& last = layers[static_cast<std::size_t>(n)];
  prune_lattice_layer(last, beam);
  const std::int32_t count = std::min(handed, static_cast<std::int32_t>(last.size()));
  for (std::int32_t i = 0; i < count; ++i) {
    const TkxCompletePoolLatticeState& s = last[static_cast<std::size_t>(i)];
    if (retained && s.retained_edge_count <= 0) continue;
    TkxCandidate candidate;
    candidate.text = s.text;
    candidate.score = clamp_to_integer(s.score - s.retained_bonus_total);
    candidate.source = cs_rule;
    const std::u16string path = lattice_state_path(layers, n, i);
    if (retained)
      add_pool_candidate(run, candidate, -1, path, lcps_exact_edge_chain, i + 1, -1, false, 0, -1, 0, 0,
                         s.transition_support, s.retained_anchor_start, s.retained_anchor_units,
                         s.retained_anchor_exact_rank, s.retained_anchor_top_weight, false);
    else
      add_pool_candidate(run, candidate, -1, path, lcps_exact_lattice, i + 1, -1, false, 0, -1, 0, 0,
                         s.transition_support, model ? -2 : -1, 0, 0, 0, !model);
    if (!model) continue;
    auto it = run.main_pool.index.find(pool_key(s.text));
    if (it == run.main_pool.index.end()) continue;
    TkxLongCompletePoolRuntimeCandidate& r = run.main_pool.records[static_cast<std::size_t>(it->second)];
    const auto scaled = [](double v) { return clamp_to_integer(round_half_even(v * 1000.0)); };
    r.edge_model_anchor_count = std::max(r.edge_model_anchor_count, s.model_anchor_count);
    r.edge_model_score_total = std::max(r.edge_model_score_total, scaled(s.model_anchor_score_total));
    r.edge_model_score_max = std::max(r.edge_model_score_max, scaled(s.model_anchor_score_max));
    if (s.model_word_count > 0 &&
        (r.edge_model_word_count <= 0 || s.model_word_score_total > r.edge_model_word_score_total / 1000.0)) {
      r.edge_model_word_count = s.model_word_count;
      r.edge_model_word_score_total = scaled(s.model_word_score_total);
      r.edge_model_word_score_min = scaled(s.model_word_score_min);
      r.edge_model_word_score_max = scaled(s.model_word_score_max);
      r.edge_model_word_score_mean = scaled(s.model_word_score_total / s.model_word_count);
    }
  }
}

}  // namespace kx
