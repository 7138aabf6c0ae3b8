// The complete pool lattice of the long complete pool.
#include "engine/solvers/kx_solvers_long_pool_lattice.h"

#include <algorithm>
#include <initializer_list>
#include <numeric>
#include <string_view>
#include <utility>

#include "common/kx_text.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/models/kx_long_edge_retention_model.h"
#include "engine/models/kx_long_exact_edge_lattice_ranker_model.h"
#include "engine/models/kx_model_trace.h"
#include "engine/solvers/kx_solvers_long_pool_segments.h"

namespace kx {

namespace {

constexpr char16_t kSegmentSeparator = u'\u0003';

// What the pruning of a layer reads of a state: its score, segment count,
// signature and text, the text spelt in two parts (a state's own text and
// nothing, or the text of the state it extends and its new segment).
struct TPruneItem {
  std::int64_t score = 0;
  std::int32_t segment_count = 0;
  std::uint64_t signature_low = 0;
  std::uint64_t signature_high = 0;
  std::u16string_view head;
  std::u16string_view tail;
  std::size_t size() const { return head.size() + tail.size(); }
  char16_t folded_at(std::size_t i) const {
    return ascii_lower_char(i < head.size() ? head[i] : tail[i - head.size()]);
  }
};

// compare_text_ascii_ci of the two texts.
int compare_item_texts(const TPruneItem& x, const TPruneItem& y) {
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t cx = x.folded_at(i);
    const char16_t cy = y.folded_at(i);
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

// same_text_ascii_ci of the two texts.
bool same_item_texts(const TPruneItem& x, const TPruneItem& y) {
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x.folded_at(i) != y.folded_at(i)) return false;
  return true;
}

bool lattice_item_precedes(const std::vector<TPruneItem>& items, std::size_t a, std::size_t b) {
  const TPruneItem& x = items[a];
  const TPruneItem& y = items[b];
  if (x.score != y.score) return x.score > y.score;
  if (x.segment_count != y.segment_count) return x.segment_count < y.segment_count;
  const int text_order = compare_item_texts(x, y);
  if (text_order != 0) return text_order < 0;
  return a < b;
}

// The items a layer keeps, in their new order: sorted by score, fewer
// segments, text and place, then up to beam of distinct texts (ASCII case
// aside), at most three per segment-length signature in a first pass and
// any in a second. Called with two items or more.
std::vector<std::size_t> choose_lattice_items(const std::vector<TPruneItem>& items, std::int32_t beam) {
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), 0);
  // The order is total (the place breaks every tie), so a stable sort is safe.
  std::stable_sort(order.begin(), order.end(),
                   [&items](std::size_t a, std::size_t b) { return lattice_item_precedes(items, a, b); });
  std::vector<std::size_t> chosen;
  // The count of each signature among the chosen items: only asked, never
  // walked. At most beam items are chosen, so lists searched from the front
  // serve for it and for the chosen texts.
  struct TSignatureCount {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::int32_t count = 0;
  };
  std::vector<TSignatureCount> signatures;
  const auto chosen_text = [&](const TPruneItem& item) {
    for (std::size_t c : chosen)
      if (same_item_texts(items[c], item)) return true;
    return false;
  };
  const auto signature_count = [&signatures](const TPruneItem& item) -> TSignatureCount* {
    for (TSignatureCount& c : signatures)
      if (c.low == item.signature_low && c.high == item.signature_high) return &c;
    return nullptr;
  };
  const auto pass = [&](bool limit_signatures) {
    for (std::size_t i : order) {
      if (static_cast<std::int32_t>(chosen.size()) >= beam) return;
      const TPruneItem& item = items[i];
      if (item.size() == 0) continue;
      // Both tests only refuse; the cheaper one goes first.
      TSignatureCount* counted = signature_count(item);
      if (limit_signatures && counted != nullptr && counted->count >= 3) continue;
      if (chosen_text(item)) continue;
      chosen.push_back(i);
      if (counted == nullptr)
        signatures.push_back({item.signature_low, item.signature_high, 1});
      else
        ++counted->count;
    }
  };
  pass(true);
  if (static_cast<std::int32_t>(chosen.size()) < beam) pass(false);
  return chosen;
}

const TkxLongRetainedExactEdge* find_retained_exact_edge(const TkxLongCompletePoolRun& run, std::int32_t start,
                                                         std::int32_t length, const std::u16string& key,
                                                         std::u16string_view text) {
  for (const TkxLongRetainedExactEdge& edge : run.services.long_search.m_runtime_long_retained_exact_edges)
    if (edge.position == start && edge.chunk_units == length && same_text_ascii_ci(edge.query_key, key) &&
        same_text_ascii_ci(trim_view(edge.text), trim_view(text)))
      return &edge;
  return nullptr;
}

// The transition of a path from its span key and segment texts, cached
// under key while cache_ok; the path is spelt only when it is scored.
template <typename PathFn>
std::int32_t cached_transition(TkxLongCompletePoolRun& run, TkxU64Map<std::int32_t>& cache, bool cache_ok,
                               std::uint64_t key, std::int32_t start, std::int32_t units, PathFn&& path) {
  if (cache_ok) {
    if (const std::int32_t* hit = cache.find(key)) return *hit;
  }
  const std::int32_t value = pool_transition_score(run, pool_span_key(run, start, units), path());
  if (cache_ok) cache.emplace(key, value);
  return value;
}

// The segments joined by U+0003, spelt into out (whose storage is reused).
const std::u16string& spell_path(std::u16string& out, std::initializer_list<std::u16string_view> segments) {
  out.clear();
  bool first = true;
  for (std::u16string_view segment : segments) {
    if (!first) out += kSegmentSeparator;
    out.append(segment);
    first = false;
  }
  return out;
}

// The signature (low, high) with a segment of the given length added at index t.
void add_lattice_signature_bits(std::uint64_t& low, std::uint64_t& high, std::int32_t t, std::int32_t length) {
  const std::uint64_t bits = static_cast<std::uint64_t>(length);
  if (t <= 20)
    low |= bits << (3 * t);
  else
    high |= bits << ((3 * (t - 21)) % 64);
}

// A state one segment longer than s: the counts and totals are carried over
// (the caller adds the segment's share), the texts are spelt afresh rather
// than copied and overwritten.
TkxCompletePoolLatticeState extend_lattice_state(const TkxCompletePoolLatticeState& s, std::u16string_view text) {
  TkxCompletePoolLatticeState next;
  next.text.reserve(s.text.size() + text.size());
  next.text.append(s.text).append(text);
  next.segment_text.assign(text);
  next.previous_text.assign(text);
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

// One extension of a state of an earlier layer by one exact segment, with
// everything its state is made from.
struct TLatticeProposal {
  std::int64_t score = 0;
  std::int32_t segment_count = 0;
  std::uint64_t signature_low = 0;
  std::uint64_t signature_high = 0;
  std::int32_t position = 0;     // the layer of the state it extends
  std::int32_t state_index = 0;  // that state's place in its layer
  std::u16string_view segment;   // the trimmed text of an entry of the run's exact lists
  std::int32_t units = 0;
  std::uint32_t edge_id = 0;
  std::int32_t transition = 0;
  const TkxLongRetainedExactEdge* hit = nullptr;
  std::int64_t retained_bonus = 0;
  bool strong = false;
  bool model_word = false;
  double model_score = 0.0;
};

// The state the proposal stands for.
TkxCompletePoolLatticeState make_lattice_state(const TkxCompletePoolLatticeState& s, const TLatticeProposal& x) {
  TkxCompletePoolLatticeState next = extend_lattice_state(s, x.segment);
  next.score = x.score;
  next.signature_low = x.signature_low;
  next.signature_high = x.signature_high;
  next.predecessor_position = x.position;
  next.predecessor_state_index = x.state_index;
  next.previous_previous_edge_id = s.previous_edge_id;
  next.previous_previous_units = s.previous_units;
  next.previous_edge_id = x.edge_id;
  next.previous_units = x.units;
  next.segment_count = x.segment_count;
  next.transition_support = s.transition_support + x.transition;
  if (x.hit != nullptr) {
    ++next.retained_edge_count;
    next.retained_bonus_total += x.retained_bonus;
    next.retained_anchor_start = x.position;
    next.retained_anchor_units = x.units;
    next.retained_anchor_exact_rank = x.hit->exact_rank;
    next.retained_anchor_top_weight = x.hit->top_weight;
  }
  const double m = x.model_score;
  if (x.strong) {
    ++next.model_anchor_count;
    next.model_anchor_score_total += m;
    next.model_anchor_score_max = std::max(next.model_anchor_score_max, m);
  }
  if (x.model_word) {
    next.model_word_score_min = next.model_word_count == 0 ? m : std::min(next.model_word_score_min, m);
    next.model_word_score_max = next.model_word_count == 0 ? m : std::max(next.model_word_score_max, m);
    ++next.model_word_count;
    next.model_word_score_total += m;
  }
  return next;
}

// Fills an empty layer with the states of its proposals that the pruning
// keeps, in its order: what making every proposal a state and pruning the
// layer gives, with only the kept states made. The earlier layers the
// proposals extend are settled and stay as they are.
void settle_lattice_layer(const TkxCompletePoolLatticeLayers& layers, const std::vector<TLatticeProposal>& proposals,
                          std::int32_t beam, std::vector<TkxCompletePoolLatticeState>& layer) {
  const auto from = [&layers](const TLatticeProposal& x) -> const TkxCompletePoolLatticeState& {
    return layers[static_cast<std::size_t>(x.position)][static_cast<std::size_t>(x.state_index)];
  };
  std::vector<std::size_t> chosen;
  if (proposals.size() <= 1) {
    for (std::size_t i = 0; i < proposals.size(); ++i) chosen.push_back(i);
  } else {
    std::vector<TPruneItem> items(proposals.size());
    for (std::size_t i = 0; i < proposals.size(); ++i) {
      const TLatticeProposal& x = proposals[i];
      items[i] = {x.score, x.segment_count, x.signature_low, x.signature_high, from(x).text, x.segment};
    }
    chosen = choose_lattice_items(items, beam);
  }
  layer.reserve(chosen.size());
  for (std::size_t i : chosen) layer.push_back(make_lattice_state(from(proposals[i]), proposals[i]));
}

}  // namespace

std::uint32_t lattice_edge_id(std::int32_t start, std::int32_t length, std::int32_t rank) {
  if (start < 0 || start > 254 || length < 1 || length > 7 || rank < 1 || rank > 31) return 0;
  return (static_cast<std::uint32_t>(start + 1) << 8) | (static_cast<std::uint32_t>(length) << 5) |
         static_cast<std::uint32_t>(rank);
}

void add_lattice_signature(TkxCompletePoolLatticeState& state, std::int32_t t, std::int32_t length) {
  add_lattice_signature_bits(state.signature_low, state.signature_high, t, length);
}

void prune_lattice_layer(std::vector<TkxCompletePoolLatticeState>& layer, std::int32_t beam) {
  if (layer.size() <= 1) return;
  std::vector<TPruneItem> items(layer.size());
  for (std::size_t i = 0; i < layer.size(); ++i) {
    const TkxCompletePoolLatticeState& s = layer[i];
    items[i] = {s.score, s.segment_count, s.signature_low, s.signature_high, s.text, {}};
  }
  const std::vector<std::size_t> chosen = choose_lattice_items(items, beam);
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

namespace {

// One exact word of a span, as the lattice extends its states with it.
struct TLatticeEdge {
  std::int32_t p = 0;  // the span's first syllable
  std::int32_t k = 0;  // its syllables
  std::u16string_view text;
  const TkxLongRetainedExactEdge* hit = nullptr;
  std::int32_t w = 0;
  std::uint32_t edge_id = 0;
  std::int64_t retained_bonus = 0;
  std::int64_t model_bonus = 0;
  double m = 0.0;  // the edge model's score, clamped to -8..8
  bool strong = false;
};

// The edge model's score of a span's word at an exact rank, cached by span
// and rank.
double edge_model_score(TkxLongCompletePoolRun& run, const std::u16string& key, const TkxCandidate& entry,
                        std::u16string_view text, std::int32_t p, std::int32_t k, std::int32_t rank, std::int32_t w,
                        std::int32_t top_weight, std::int32_t base_limit) {
  const std::uint64_t score_key = edge_score_key(p, k, rank);
  if (const double* cached = run.edge_model_scores.find(score_key)) return *cached;
  const std::int64_t retention =
      compute_edge_retention_score(rank, w, top_weight, entry.score, k, p, run.n, entry.source == cs_user);
  TkxExactEdgeFeatures features{};
  build_exact_edge_features(key, text, k, rank, w, top_weight, entry.score, clamp_to_integer(retention), p, run.n,
                            rank <= base_limit, features);
  double m = 0.0;
  {
    const TkxModelTraceLabel label(text, p);
    m = run.edge_scores().score(features);
  }
  run.edge_model_scores.emplace(score_key, m);
  return m;
}

// Proposes every state of the edge's first layer extended by the edge, with
// the bigram (and trigram) transition of its last words.
void propose_extensions(TkxLongCompletePoolRun& run, const std::vector<TkxCompletePoolLatticeState>& source,
                        const TLatticeEdge& edge, bool model, std::u16string& scratch_path,
                        std::vector<TLatticeProposal>& target) {
  const std::int32_t p = edge.p;
  const std::int32_t k = edge.k;
  const std::u16string_view text = edge.text;
  const std::uint32_t edge_id = edge.edge_id;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const TkxCompletePoolLatticeState& s = source[i];
    std::int32_t t = 0;
    if (!s.previous_text.empty() && s.previous_units > 0) {
      const bool ok = s.previous_edge_id != 0 && edge_id != 0;
      t = cached_transition(run, run.lattice_bigrams, ok,
                            (static_cast<std::uint64_t>(s.previous_edge_id) << 32) | edge_id, p - s.previous_units,
                            s.previous_units + k, [&]() -> const std::u16string& {
                              return spell_path(scratch_path, {s.previous_text, text});
                            });
      if (!s.previous_previous_text.empty() && s.previous_previous_units > 0) {
        const bool ok3 = ok && s.previous_previous_edge_id != 0;
        const std::int32_t t3 =
            cached_transition(run, run.lattice_trigrams, ok3,
                              (static_cast<std::uint64_t>(s.previous_previous_edge_id) << 32) |
                                  (static_cast<std::uint64_t>(s.previous_edge_id) << 16) | edge_id,
                              p - s.previous_previous_units - s.previous_units,
                              s.previous_previous_units + s.previous_units + k, [&]() -> const std::u16string& {
                                return spell_path(scratch_path, {s.previous_previous_text, s.previous_text, text});
                              });
        t = std::max(t, t3);
      }
    }
    TLatticeProposal next;
    next.score = s.score + edge.w + 1200LL * k * k + 4LL * t + edge.retained_bonus + edge.model_bonus;
    next.segment_count = s.segment_count + 1;
    next.signature_low = s.signature_low;
    next.signature_high = s.signature_high;
    add_lattice_signature_bits(next.signature_low, next.signature_high, s.segment_count, k);
    next.position = p;
    next.state_index = static_cast<std::int32_t>(i);
    next.segment = text;
    next.units = k;
    next.edge_id = edge_id;
    next.transition = t;
    next.hit = edge.hit;
    next.retained_bonus = edge.retained_bonus;
    next.strong = edge.strong;
    next.model_word = model && k >= 2;
    next.model_score = edge.m;
    target.push_back(next);
  }
}

// The exact words of syllables p..p+k-1 in rank order (beyond the limit only
// retained edges, within the first 16 entries), each proposed after every
// state of layer p.
void extend_layer_by_span(TkxLongCompletePoolRun& run, TkxCompletePoolLatticeLayers& layers,
                          std::vector<std::vector<TLatticeProposal>>& proposals, std::int32_t p, std::int32_t k,
                          bool retained, bool model, std::u16string& scratch_path) {
  const std::u16string& key = pool_span_key(run, p, k);
  const TkxCandidateList& list = pool_span_exact_list(run, p, k);
  if (list.empty()) return;
  // base_limit is what the edge model's features were made with; the plain
  // lattices walk fewer of a span's words than that.
  const std::int32_t base_limit = k == 1 ? 8 : 6;
  const std::int32_t limit = model ? (k == 1 ? 4 : 10) : (k == 1 ? 6 : 4);
  std::int32_t rank = 0;
  std::int32_t top_weight = 0;
  std::int32_t list_position = 0;
  for (const TkxCandidate& entry : list) {
    ++list_position;
    const std::u16string_view text = trim_view(entry.text);
    if (!trim_view(entry.comment).empty() || count_text_units(text) != k) continue;
    TLatticeEdge edge;
    edge.p = p;
    edge.k = k;
    edge.text = text;
    edge.hit = retained ? find_retained_exact_edge(run, p, k, key, text) : nullptr;
    ++rank;
    edge.w = pool_candidate_weight(entry);
    if (rank == 1) top_weight = edge.w;
    if (rank > limit) {
      if (!retained) break;
      if (edge.hit == nullptr) {
        if (list_position >= 16) break;
        continue;
      }
    }
    if (edge.hit != nullptr)
      edge.retained_bonus = k * 12000LL - std::max(edge.hit->exact_rank - 1, 0) * 6000LL + 180000LL;
    if (model) {
      edge.m =
          std::clamp(edge_model_score(run, key, entry, text, p, k, rank, edge.w, top_weight, base_limit), -8.0, 8.0);
      edge.model_bonus = round_half_even(edge.m * 250.0 - 2500.0);
      edge.strong = k >= 3 && edge.m >= 2.5;
    }
    edge.edge_id = lattice_edge_id(p, k, rank);
    propose_extensions(run, layers[static_cast<std::size_t>(p)], edge, model, scratch_path,
                       proposals[static_cast<std::size_t>(p + k)]);
  }
}

// Hands the last layer's first states to the pool, and the edge model's
// evidence of each to its main-pool record.
void hand_lattice_states_to_pool(TkxLongCompletePoolRun& run, const TkxCompletePoolLatticeLayers& layers,
                                 std::int32_t handed, bool retained, bool model) {
  const std::int32_t n = run.n;
  const std::vector<TkxCompletePoolLatticeState>& last = layers[static_cast<std::size_t>(n)];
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

// The carried layers of this kind of lattice; null when the run carries
// none, and for the model kind while the model's calls are traced (every
// call of a run is then made and traced).
TkxLatticeLayersMemo* lattice_layers_memo(TkxLongCompletePoolRun& run, bool retained, bool model) {
  if (run.carried_transitions == nullptr || (model && current_model_trace() != nullptr)) return nullptr;
  return &run.carried_transitions->lattice_layers[model ? 2 : retained ? 1 : 0];
}

// Whether the retained edges of spans ending at syllable `end` or before are
// the same, in the same order, in both lists (find_retained_exact_edge gives
// those spans the same edges then).
bool same_retained_edges_before(const std::vector<TkxLongRetainedExactEdge>& a,
                                const std::vector<TkxLongRetainedExactEdge>& b, std::int32_t end) {
  const auto inside = [end](const TkxLongRetainedExactEdge& edge) {
    return edge.position >= 0 && edge.chunk_units > 0 && edge.position + edge.chunk_units <= end;
  };
  auto x = a.begin();
  auto y = b.begin();
  for (;;) {
    while (x != a.end() && !inside(*x)) ++x;
    while (y != b.end() && !inside(*y)) ++y;
    if (x == a.end() || y == b.end()) return x == a.end() && y == b.end();
    if (x->position != y->position || x->chunk_units != y->chunk_units || x->exact_rank != y->exact_rank ||
        x->top_weight != y->top_weight || x->query_key != y->query_key || x->text != y->text)
      return false;
    ++x;
    ++y;
  }
}

// How many first layers after layer 0 the run may take from the memo: layers
// 0..count are the ones the memo's run settled from the same spans (the
// first count syllables spell the same keys; the model kind also needs the
// same syllable count, the retained kind the same retained edges there).
std::int32_t reusable_lattice_layers(TkxLongCompletePoolRun& run, const TkxLatticeLayersMemo& memo, bool retained,
                                     bool model) {
  if (!memo.valid || (model && memo.n != run.n)) return 0;
  const std::int32_t limit = std::min(memo.n, run.n);
  std::int32_t count = 0;
  while (count < limit && pool_span_key(run, count, 1) == memo.syllable_keys[static_cast<std::size_t>(count)]) ++count;
  if (retained)
    while (count > 0 && !same_retained_edges_before(
                            memo.retained_edges, run.services.long_search.m_runtime_long_retained_exact_edges, count))
      --count;
  return count;
}

void remember_lattice_layers(TkxLongCompletePoolRun& run, TkxLatticeLayersMemo& memo, bool retained,
                             TkxCompletePoolLatticeLayers&& layers) {
  memo.valid = true;
  memo.n = run.n;
  memo.syllable_keys.clear();
  for (std::int32_t s = 0; s < run.n; ++s) memo.syllable_keys.push_back(pool_span_key(run, s, 1));
  memo.retained_edges.clear();
  if (retained) memo.retained_edges = run.services.long_search.m_runtime_long_retained_exact_edges;
  memo.layers = std::move(layers);
}

}  // namespace

void build_complete_pool_lattice(TkxLongCompletePoolRun& run, bool retained, bool model) {
  if (retained && model) return;
  if (retained && run.services.long_search.m_runtime_long_retained_exact_edges.empty()) return;
  const std::int32_t n = run.n;
  if (n <= 0) return;
  const std::int32_t beam = model ? 12 : 8;
  const std::int32_t handed = model ? 16 : 8;
  TkxLatticeLayersMemo* memo = lattice_layers_memo(run, retained, model);
  const std::int32_t reused = memo != nullptr ? reusable_lattice_layers(run, *memo, retained, model) : 0;
  TkxCompletePoolLatticeLayers layers(static_cast<std::size_t>(n) + 1);
  std::u16string scratch_path;  // the path of the transition being asked
  // The extensions proposed for each layer, made states only when the
  // layer's pruning keeps them.
  std::vector<std::vector<TLatticeProposal>> proposals(static_cast<std::size_t>(n) + 1);
  if (reused == 0) {
    layers[0].push_back({});
  } else {
    // Layers 0..reused as the memo's run settled them (taken from the memo,
    // which gets this run's layers at the end), then what their states
    // propose to the later layers, in the order the full walk proposes it
    // (by first layer, then by span length).
    for (std::int32_t p = 0; p <= reused; ++p)
      layers[static_cast<std::size_t>(p)] = std::move(memo->layers[static_cast<std::size_t>(p)]);
    for (std::int32_t p = std::max(0, reused - 4); p < reused; ++p) {
      if (layers[static_cast<std::size_t>(p)].empty()) continue;
      for (std::int32_t k = reused - p + 1; k <= std::min(n - p, 5); ++k)
        extend_layer_by_span(run, layers, proposals, p, k, retained, model, scratch_path);
    }
  }
  for (std::int32_t p = reused; p < n; ++p) {
    if (p == 0)
      prune_lattice_layer(layers[0], beam);
    else if (p > reused)
      settle_lattice_layer(layers, proposals[static_cast<std::size_t>(p)], beam, layers[static_cast<std::size_t>(p)]);
    if (layers[static_cast<std::size_t>(p)].empty()) continue;
    for (std::int32_t k = 1; k <= std::min(n - p, 5); ++k)
      extend_layer_by_span(run, layers, proposals, p, k, retained, model, scratch_path);
  }
  if (reused < n)
    settle_lattice_layer(layers, proposals[static_cast<std::size_t>(n)], beam, layers[static_cast<std::size_t>(n)]);
  hand_lattice_states_to_pool(run, layers, handed, retained, model);
  if (memo != nullptr) remember_lattice_layers(run, *memo, retained, std::move(layers));
}

}  // namespace kx
