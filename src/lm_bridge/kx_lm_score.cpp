// The scoring engine: all texts of a call as one prefix trie over a memo of
// the nodes earlier calls computed, in at most one model run.
#include <algorithm>
#include <cstring>
#include <tuple>

#include "lm_bridge/kx_lm_score.h"

namespace kx::lm {

namespace {

// Nodes the memo keeps (each one's keys and values, 3 KB for two layers of
// 192, and its state, 0.75 KB): typing a clause rarely asks again for a node
// that 768 slots have dropped, where 384 dropped a twentieth of the nodes a
// key fed before that clause's next keys needed them again.
constexpr std::uint64_t kMemoCapacity = 768;
constexpr std::int64_t kNodeLimit = 1024;

struct TkxScorePlan {
  std::size_t memo_size = 0;
  std::vector<TkxLmNode> fresh;
  std::unordered_map<std::uint64_t, std::int32_t> fresh_index;
  std::vector<std::uint8_t> marks;
  std::vector<std::vector<std::int32_t>> paths;
  std::int32_t context_node = -1;
  int admitted = 0;

  const TkxLmNode& node(const TkxScoreMemo& memo, std::int32_t i) const {
    return static_cast<std::size_t>(i) < memo_size ? memo.nodes[i] : fresh[i - memo_size];
  }
  std::int32_t find_child(const TkxScoreMemo& memo, std::int32_t parent, std::int64_t token) const {
    const auto key = node_key(parent, token);
    if (const auto it = memo.node_index.find(key); it != memo.node_index.end()) return it->second;
    if (const auto it = fresh_index.find(key); it != fresh_index.end()) return it->second;
    return -1;
  }
  std::int32_t child_of(const TkxScoreMemo& memo, std::int32_t parent, std::int64_t token) {
    std::int32_t i = find_child(memo, parent, token);
    if (i < 0) {
      TkxLmNode n;
      n.token = token;
      n.fed = false;
      n.parent = parent;
      n.position = parent < 0 ? 0 : node(memo, parent).position + 1;
      i = static_cast<std::int32_t>(memo_size + fresh.size());
      fresh.push_back(n);
      fresh_index.emplace(node_key(parent, token), i);
      marks.push_back(0);
    }
    marks[i] = 1;
    return i;
  }
};

// Plans the trie; -1 when the first min_count texts do not fit.
int plan_trie(const TkxScoreMemo& memo, const std::vector<std::int64_t>& context,
              const std::vector<std::vector<std::int64_t>>& texts, int min_count, int max_nodes, TkxScorePlan& plan) {
  plan = TkxScorePlan();
  plan.memo_size = memo.nodes.size();
  plan.marks.assign(plan.memo_size, 0);
  std::int32_t at = plan.child_of(memo, -1, kStartToken);
  for (const auto token : context) at = plan.child_of(memo, at, token);
  plan.context_node = at;
  const auto context_nodes = static_cast<std::int64_t>(context.size()) + 1;
  std::int64_t counted = 0;
  for (const auto& text : texts) {
    std::int64_t e = 0;
    std::int32_t walk = plan.context_node;
    for (std::size_t k = 0; k < text.size(); ++k) {
      const std::int32_t next = walk < 0 ? -1 : plan.find_child(memo, walk, text[k]);
      if (next < 0 || plan.marks[next] == 0) {
        e = static_cast<std::int64_t>(text.size() - k);
        break;
      }
      walk = next;
    }
    const std::int64_t limit = plan.admitted < min_count ? kNodeLimit : std::min<std::int64_t>(max_nodes, kNodeLimit);
    if (e + counted + context_nodes > limit) {
      if (plan.admitted < min_count) return -1;
      break;
    }
    std::vector<std::int32_t> path;
    std::int32_t node = plan.context_node;
    for (const auto token : text) {
      node = plan.child_of(memo, node, token);
      path.push_back(node);
    }
    plan.paths.push_back(std::move(path));
    counted += e;
    ++plan.admitted;
  }
  return plan.admitted;
}

void reindex_memo(TkxScoreMemo& memo) {
  memo.node_index.clear();
  for (std::size_t i = 0; i < memo.nodes.size(); ++i)
    memo.node_index[node_key(memo.nodes[i].parent, memo.nodes[i].token)] = static_cast<std::int32_t>(i);
}

void renumber_row_memo(TkxScoreMemo& memo, const std::vector<std::int32_t>& new_index) {
  for (auto& e : memo.row_memo) {
    if (e.node < 0) continue;
    e.node = static_cast<std::size_t>(e.node) < new_index.size() ? new_index[e.node] : -1;
  }
}

// Keeps the nodes of `old_indices` (increasing) as nodes 0.. in order.
std::vector<std::int32_t> keep_nodes(TkxScoreMemo& memo, const std::vector<std::size_t>& kept) {
  std::vector<std::int32_t> new_index(memo.nodes.size(), -1);
  std::vector<TkxLmNode> nodes;
  nodes.reserve(kept.size());
  for (const std::size_t old : kept) {
    TkxLmNode n = memo.nodes[old];
    if (n.parent >= 0) n.parent = new_index[n.parent];
    new_index[old] = static_cast<std::int32_t>(nodes.size());
    nodes.push_back(n);
  }
  memo.nodes = std::move(nodes);
  reindex_memo(memo);
  renumber_row_memo(memo, new_index);
  return new_index;
}

// Moves the last run's nodes into the cache, every one of them: they are
// the memo's newest, and the next key's texts mostly repeat them. What a
// node holds is the same however it was computed: a kept node answers
// exactly what feeding its token again would.
void absorb_kept_run(TkxScoreMemo& memo) {
  const auto& rows = memo.kept_rows;
  const auto& slots = memo.kept_slots;
  if (memo.kept_hidden.get() != nullptr && !memo.hidden.empty()) {
    const std::size_t w = memo.hidden.size() / memo.cache.slots;
    const float* states = value_data<float>(memo.kept_hidden.get());
    for (std::size_t j = 0; j < rows.size(); ++j)
      std::memcpy(memo.hidden.data() + slots[j] * w, states + rows[j] * w, w * sizeof(float));
  }
  write_lm_cache_slots(memo.cache, memo.kept_outputs, 0, memo.kept_token_count, rows, slots);
  memo.kept_outputs.clear();
  memo.kept_rows.clear();
  memo.kept_slots.clear();
  memo.kept_hidden.reset();
}

// Keeps the cached nodes flagged in `keep` (a node's parent is kept with
// it), their keys and values moved down in the cache.
void compact_memo(TkxScoreMemo& memo, const std::vector<std::uint8_t>& keep) {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < memo.nodes.size(); ++i)
    if (keep[i] != 0) kept.push_back(i);
  keep_nodes(memo, kept);
  auto& cache = memo.cache;
  const std::uint64_t d = cache.head_size;
  // Each run of kept nodes that lay side by side moves as one block.
  for (std::size_t j = 0; j < kept.size();) {
    std::size_t end = j + 1;
    while (end < kept.size() && kept[end] == kept[end - 1] + 1) ++end;
    if (kept[j] != j) {
      for (auto& layer : cache.layers)
        for (std::uint64_t p = 0; p < 2 * cache.heads; ++p)
          std::memmove(layer.data() + (p * cache.slots + j) * d, layer.data() + (p * cache.slots + kept[j]) * d,
                       (end - j) * d * sizeof(float));
      if (!memo.hidden.empty()) {
        const std::size_t w = memo.hidden.size() / cache.slots;
        std::memmove(memo.hidden.data() + j * w, memo.hidden.data() + kept[j] * w, (end - j) * w * sizeof(float));
      }
    }
    j = end;
  }
  cache.used = kept.size();
}

// Makes room for `fresh` new nodes beside the ones the call walks through
// (`marks`), and some to spare, by dropping the nodes no call has walked
// through for longest, the deepest first, so that a kept node keeps its
// parent. False, and the memo left as it was, when even dropping every node
// the call does not use would leave too little room.
bool evict_least_recent(TkxScoreMemo& memo, const std::vector<std::uint8_t>& marks, std::size_t fresh) {
  const std::size_t size = memo.nodes.size();
  const std::size_t slots = memo.cache.slots;
  // Oldest first; of nodes walked last by the same call, the deepest first
  // (a node is never newer than its parent, and always deeper).
  std::vector<std::tuple<std::uint64_t, std::int32_t, std::size_t>> idle;
  for (std::size_t i = 0; i < size; ++i)
    if (marks[i] == 0) idle.emplace_back(memo.nodes[i].used, -memo.nodes[i].position, i);
  if (size - idle.size() + fresh > slots) return false;
  // Up to a quarter of the cache more than the call needs, of nodes the
  // call before did not walk through either, so that the next calls find
  // room without moving the cache's rows again.
  const std::size_t needed = size + fresh - slots;
  std::size_t stale = 0;
  for (const auto& e : idle) stale += std::get<0>(e) < memo.calls ? 1 : 0;
  const std::size_t drop = std::max(needed, std::min(needed + slots / 4, stale));
  std::partial_sort(idle.begin(), idle.begin() + static_cast<std::ptrdiff_t>(drop), idle.end());
  std::vector<std::uint8_t> keep(size, 1);
  for (std::size_t k = 0; k < drop; ++k) keep[std::get<2>(idle[k])] = 0;
  compact_memo(memo, keep);
  return true;
}

void reset_memo(TkxScoreMemo& memo) {
  memo.nodes.clear();
  memo.node_index.clear();
  memo.kept_rows.clear();
  memo.kept_slots.clear();
  memo.kept_outputs.clear();
  memo.kept_hidden.reset();
  for (auto& e : memo.row_memo) e.node = -1;
  memo.cache.used = 0;
}

const float* row_memo_get(TkxScoreMemo& memo, std::int32_t node) {
  if (node < 0) return nullptr;
  for (auto& e : memo.row_memo)
    if (e.node == node) {
      e.stamp = ++memo.row_clock;
      return e.row.data();
    }
  return nullptr;
}

void row_memo_put(TkxScoreMemo& memo, std::int32_t node, const float* row, std::size_t size) {
  for (auto& e : memo.row_memo)
    if (e.node == node) {
      e.stamp = ++memo.row_clock;
      return;
    }
  TkxRowMemoEntry* target = nullptr;
  for (auto& e : memo.row_memo)
    if (e.node < 0) {
      target = &e;
      break;
    }
  if (target == nullptr) {
    target = &memo.row_memo[0];
    for (auto& e : memo.row_memo)
      if (e.stamp < target->stamp) target = &e;
  }
  target->row.assign(row, row + size);
  target->node = node;
  target->stamp = ++memo.row_clock;
}

}  // namespace

void top_next_characters(const TkxLmModel& model, const float* row, int top_k, std::uint32_t* out_code_points,
                         float* out_logp) {
  std::vector<std::int64_t> kept;
  kept.reserve(static_cast<std::size_t>(top_k) + 1);
  for (std::int64_t id = 2; id < static_cast<std::int64_t>(model.vocab_size); ++id) {
    if (model.han_flags[id] == 0) continue;
    const float v = row[id];
    if (static_cast<int>(kept.size()) == top_k && !(v > row[kept.back()])) continue;
    std::size_t at = 0;
    while (at < kept.size() && row[kept[at]] >= v) ++at;
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), id);
    if (static_cast<int>(kept.size()) > top_k) kept.pop_back();
  }
  for (int j = 0; j < top_k; ++j) {
    if (static_cast<std::size_t>(j) < kept.size()) {
      out_code_points[j] = model.code_points[kept[j] - 2];
      out_logp[j] = row[kept[j]];
    } else {
      out_code_points[j] = 0;
      out_logp[j] = 0.0F;
    }
  }
}

namespace {

// Plans the trie of the texts over the memo, first absorbing the rows the
// last run kept and, when the memo would overflow, compacting it; false
// when the texts do not fit.
bool plan_over_memo(TkxScoreMemo& memo, const std::vector<std::int64_t>& context_ids,
                    const std::vector<std::vector<std::int64_t>>& tokens, int min_count, int max_nodes,
                    TkxScorePlan& plan) {
  if (!memo.kept_outputs.empty()) absorb_kept_run(memo);
  if (plan_trie(memo, context_ids, tokens, min_count, max_nodes, plan) < 0) return false;
  if (plan.memo_size + plan.fresh.size() > memo.cache.slots && evict_least_recent(memo, plan.marks, plan.fresh.size()))
    plan_trie(memo, context_ids, tokens, min_count, max_nodes, plan);
  return true;
}

// Stamps the nodes the call walked through, its new ones included.
void stamp_walked_nodes(TkxScoreMemo& memo, const TkxScorePlan& plan) {
  ++memo.calls;
  for (std::size_t i = 0; i < plan.memo_size; ++i)
    if (plan.marks[i] != 0) memo.nodes[i].used = memo.calls;
  for (std::size_t i = plan.memo_size; i < memo.nodes.size(); ++i) memo.nodes[i].used = memo.calls;
}

// The rows of one scoring: which nodes run (the memo's nodes whose rows
// are not remembered or that were never fed, then the fresh ones whose rows
// are read), which memo nodes are given back their states instead (a graph
// with hidden_io, when the run feeds tokens anyway), and where each node's
// row is. A fresh node whose row no one reads (a text's last character) is
// not fed: its score is its parent's row at its token.
struct TkxScoreRows {
  TkxScoreMemo& memo;
  TkxScorePlan& plan;
  std::size_t memo_size = 0;
  std::size_t total = 0;
  bool memoise = false;
  bool give_states = false;
  std::size_t v = 0;
  std::vector<std::int32_t> run_row;
  std::vector<const float*> memo_rows;
  std::vector<std::uint8_t> refeed;
  std::vector<std::int32_t> run_list;
  std::size_t refed = 0;
  std::size_t unfed_refed = 0;
  // Memo nodes given back their states, and each one's place among them.
  std::vector<std::int32_t> given_list;
  std::vector<std::int32_t> given_row;
  // The nodes whose rows are read (the run computes only theirs).
  std::vector<std::uint8_t> read;
  TkxLogpRows logp_rows;
  std::vector<std::int32_t> logp_row;
  TkxOrtValues outputs;
  const float* logp_all = nullptr;

  TkxScoreRows(TkxScoreMemo& m, TkxScorePlan& p, const TkxLmModel& model)
      : memo(m),
        plan(p),
        memo_size(p.memo_size),
        total(p.memo_size + p.fresh.size()),
        give_states(model.hidden_io && !m.hidden.empty()),
        v(model.vocab_size),
        run_row(total, -1),
        memo_rows(memo_size, nullptr),
        refeed(memo_size, 0),
        given_row(memo_size, -1),
        read(total, 0) {}

  bool fed_memo_node(std::int32_t node) const {
    return static_cast<std::size_t>(node) < memo_size && memo.nodes[node].fed;
  }
  void need_row(std::int32_t node) {
    if (node < 0) return;
    read[node] = 1;
    if (static_cast<std::size_t>(node) >= memo_size) return;
    if (refeed[node] != 0 || memo_rows[node] != nullptr) return;
    memo_rows[node] = row_memo_get(memo, node);
    if (memo_rows[node] == nullptr) refeed[node] = 1;
  }
  // A fresh node's parent: its row, and its keys and values if it was never fed.
  void need_parent(std::int32_t node) {
    need_row(node);
    if (node >= 0 && static_cast<std::size_t>(node) < memo_size && !memo.nodes[node].fed) refeed[node] = 1;
  }
  void list_runs() {
    // States are given back only beside tokens the run feeds anyway.
    bool feeds = false;
    for (std::size_t i = 0; i < memo_size; ++i) feeds = feeds || (refeed[i] != 0 && !memo.nodes[i].fed);
    for (std::size_t i = memo_size; i < total; ++i) feeds = feeds || read[i] != 0;
    give_states = give_states && feeds;
    for (std::size_t i = 0; i < memo_size; ++i) {
      if (refeed[i] == 0) continue;
      if (give_states && memo.nodes[i].fed) {
        given_row[i] = static_cast<std::int32_t>(given_list.size());
        given_list.push_back(static_cast<std::int32_t>(i));
      } else {
        run_list.push_back(static_cast<std::int32_t>(i));
        unfed_refed += memo.nodes[i].fed ? 0 : 1;
      }
    }
    refed = run_list.size();
    for (std::size_t i = memo_size; i < total; ++i)
      if (read[i] != 0) run_list.push_back(static_cast<std::int32_t>(i));
    for (std::size_t k = 0; k < run_list.size(); ++k) run_row[run_list[k]] = static_cast<std::int32_t>(k);
    memoise = total <= memo.cache.slots && (!plan.fresh.empty() || unfed_refed > 0);
  }
  bool computed(std::int32_t node) const {
    return run_row[node] >= 0 || (static_cast<std::size_t>(node) < memo_size && given_row[node] >= 0);
  }
  const float* row_of(std::int32_t node) const {
    if (run_row[node] >= 0) return logp_all + static_cast<std::size_t>(logp_row[run_row[node]]) * v;
    if (static_cast<std::size_t>(node) < memo_size && given_row[node] >= 0)
      return logp_all + static_cast<std::size_t>(logp_row[run_list.size() + given_row[node]]) * v;
    return memo_rows[node];
  }
  void remember(std::int32_t node) {
    if (!computed(node)) return;
    if (static_cast<std::size_t>(node) < memo_size || memoise) row_memo_put(memo, node, row_of(node), v);
  }
};

// One run of the listed nodes, each seeing its ancestors in the memo's
// cache or in the run.
void run_listed_nodes(TkxLmModel& model, TkxScoreRows& rows, const OrtRunOptions* run_options) {
  if (rows.run_list.empty()) return;
  TkxScoreMemo& memo = rows.memo;
  const TkxScorePlan& plan = rows.plan;
  const std::size_t p = rows.run_list.size();
  const std::uint64_t c = rows.memo_size >= 1 ? memo.cache.slots : 0;
  std::vector<std::int64_t> ids(p), positions(p);
  std::vector<std::int32_t> mask(p * (c + p), 0);
  for (std::size_t k = 0; k < p; ++k) {
    const TkxLmNode& n = plan.node(memo, rows.run_list[k]);
    ids[k] = n.token;
    positions[k] = n.position;
    std::int32_t* row = mask.data() + k * (c + p);
    row[c + k] = 1;
    for (std::int32_t a = n.parent; a >= 0; a = plan.node(memo, a).parent) {
      if (rows.fed_memo_node(a))
        row[a] = 1;
      else
        row[c + rows.run_row[a]] = 1;
    }
  }
  std::vector<std::uint8_t> wanted(p, 0);
  for (std::size_t k = 0; k < p; ++k) wanted[k] = rows.read[rows.run_list[k]];
  rows.logp_row = rows.logp_rows.select(model, p, wanted, rows.given_list.size());
  // The kept states of the nodes given back, in their order.
  std::vector<float> given;
  if (!rows.given_list.empty()) {
    const std::size_t w = static_cast<std::size_t>(model.hidden_size);
    given.resize(rows.given_list.size() * w);
    for (std::size_t g = 0; g < rows.given_list.size(); ++g)
      std::memcpy(given.data() + g * w, memo.hidden.data() + static_cast<std::size_t>(rows.given_list[g]) * w,
                  w * sizeof(float));
  }
  TkxOrtValues past;
  if (c > 0) past = wrap_attention_cache(memo.cache);
  rows.outputs = run_lm_step(model, ids, positions, mask, c, c > 0 ? &past : nullptr, rows.memoise, run_options,
                             &rows.logp_rows, &given, rows.memoise && !memo.hidden.empty());
  rows.logp_all = value_data<float>(rows.outputs[0].get());
}

// Keeps the fresh nodes and the run's cache outputs in the memo.
void memoise_fresh_nodes(TkxScoreRows& rows) {
  TkxScoreMemo& memo = rows.memo;
  const TkxScorePlan& plan = rows.plan;
  for (std::size_t j = 0; j < plan.fresh.size(); ++j) {
    memo.nodes.push_back(plan.fresh[j]);
    memo.node_index[node_key(plan.fresh[j].parent, plan.fresh[j].token)] =
        static_cast<std::int32_t>(rows.memo_size + j);
  }
  memo.cache.used = memo.nodes.size();
  // Every node the run fed that was not fed before keeps what the run
  // computed for it, in its own slot.
  memo.kept_rows.clear();
  memo.kept_slots.clear();
  for (std::size_t k = 0; k < rows.run_list.size(); ++k) {
    const auto node = static_cast<std::size_t>(rows.run_list[k]);
    if (memo.nodes[node].fed) continue;
    memo.nodes[node].fed = true;
    memo.kept_rows.push_back(k);
    memo.kept_slots.push_back(node);
  }
  memo.kept_token_count = rows.run_list.size();
  memo.kept_outputs.clear();
  memo.kept_hidden.reset();
  if (rows.run_list.empty()) return;
  std::size_t cache_end = rows.outputs.size();
  if (!memo.hidden.empty() && cache_end == memo.cache.layers.size() + 2) {
    memo.kept_hidden = std::move(rows.outputs.back());
    --cache_end;
  }
  for (std::size_t i = 1; i < cache_end; ++i) memo.kept_outputs.push_back(std::move(rows.outputs[i]));
}

}  // namespace

int score_texts_core(TkxLmModel& model, const char16_t* context, const char16_t* const* texts, int count, int min_count,
                     int max_nodes, float* out_logp, const OrtRunOptions* run_options, const std::int32_t* next_indices,
                     int next_count, int top_k, std::uint32_t* out_next_code_points, float* out_next_logp,
                     int query_count, const std::uint32_t* query_code_points, float* out_query_logp) {
  TkxScoreMemo& memo = model.memo;
  std::vector<std::vector<std::int64_t>> tokens;
  std::size_t longest = 0;
  for (int i = 0; i < count; ++i) {
    tokens.push_back(tokenize_text(model, texts[i]));
    longest = std::max(longest, tokens.back().size());
  }
  if (longest + 1 > model.max_tokens) return -1;
  std::vector<std::int64_t> context_ids = tokenize_text(model, context);
  const std::size_t keep = model.max_tokens - longest - 1;
  if (context_ids.size() > keep)
    context_ids.erase(context_ids.begin(), context_ids.end() - static_cast<std::ptrdiff_t>(keep));

  if (!model.memo_enabled) reset_memo(memo);
  if (memo.cache.slots == 0) {
    allocate_attention_cache(memo.cache, model.cache_inputs, static_cast<std::uint64_t>(model.heads),
                             static_cast<std::uint64_t>(model.head_size), kMemoCapacity);
    if (model.hidden_io) memo.hidden.assign(memo.cache.slots * static_cast<std::size_t>(model.hidden_size), 0.0F);
  }

  TkxScorePlan plan;
  if (!plan_over_memo(memo, context_ids, tokens, min_count, max_nodes, plan)) return -1;

  TkxScoreRows rows(memo, plan, model);
  const auto valid_request = [&](int k) {
    const std::int32_t index = next_indices[k];
    return index >= 0 && index < plan.admitted;
  };
  const auto request_node = [&](int k) { return plan.paths[next_indices[k]].back(); };

  // Rows needed and where they come from.
  for (const auto& n : plan.fresh) rows.need_parent(n.parent);
  for (int k = 0; k < next_count; ++k)
    if (valid_request(k)) rows.need_row(request_node(k));
  // The context's row is remembered for the next call.
  if (plan.context_node >= 0) rows.read[plan.context_node] = 1;
  rows.list_runs();
  run_listed_nodes(model, rows, run_options);

  for (auto& n : plan.fresh)
    if (n.parent >= 0) n.logp = rows.row_of(n.parent)[n.token];
  for (int i = 0; i < plan.admitted; ++i) {
    double sum = 0.0;
    for (const auto node : plan.paths[i]) sum += plan.node(memo, node).logp;
    out_logp[i] = static_cast<float>(sum);
  }
  for (int k = 0; k < next_count; ++k) {
    const bool valid = valid_request(k);
    if (top_k > 0) {
      if (valid) {
        top_next_characters(model, rows.row_of(request_node(k)), top_k, out_next_code_points + k * top_k,
                            out_next_logp + k * top_k);
      } else {
        for (int j = 0; j < top_k; ++j) {
          out_next_code_points[k * top_k + j] = 0;
          out_next_logp[k * top_k + j] = 0.0F;
        }
      }
    }
    if (query_count > 0) {
      const float* row = valid ? rows.row_of(request_node(k)) : nullptr;
      for (int q = 0; q < query_count; ++q) {
        float value = -1e30F;
        const std::uint32_t cp = query_code_points[q];
        if (row != nullptr && cp != 0) {
          const auto it = model.token_ids.find(cp);
          if (it != model.token_ids.end()) value = row[it->second];
        }
        out_query_logp[k * query_count + q] = value;
      }
    }
  }

  // Every row the run computed is kept, the context's and the requested
  // ones last, so that they are the last to leave.
  for (const std::int32_t node : rows.given_list) rows.remember(node);
  for (const std::int32_t node : rows.run_list)
    if (rows.read[node] != 0) rows.remember(node);
  rows.remember(plan.context_node);
  for (int k = 0; k < next_count; ++k)
    if (valid_request(k)) rows.remember(request_node(k));
  if (rows.memoise) memoise_fresh_nodes(rows);
  stamp_walked_nodes(memo, plan);
  return plan.admitted;
}

}  // namespace kx::lm
