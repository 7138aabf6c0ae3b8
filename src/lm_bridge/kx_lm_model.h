#pragma once
// The record behind a bridge handle, the attention cache and the model run
// shared by the scoring, continuation and correction engines.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lm_bridge/kx_embedding_rows.h"
#include "lm_bridge/kx_ort_api.h"

namespace kx::lm {

// Owns one runtime value.
class TkxOrtValue {
 public:
  TkxOrtValue() = default;
  explicit TkxOrtValue(OrtValue* v) : m_value(v) {}
  TkxOrtValue(TkxOrtValue&& o) noexcept : m_value(o.m_value) { o.m_value = nullptr; }
  TkxOrtValue& operator=(TkxOrtValue&& o) noexcept {
    if (this != &o) {
      reset();
      m_value = o.m_value;
      o.m_value = nullptr;
    }
    return *this;
  }
  TkxOrtValue(const TkxOrtValue&) = delete;
  TkxOrtValue& operator=(const TkxOrtValue&) = delete;
  ~TkxOrtValue() { reset(); }
  void reset();
  OrtValue* get() const { return m_value; }
  OrtValue** out() {
    reset();
    return &m_value;
  }

 private:
  OrtValue* m_value = nullptr;
};
using TkxOrtValues = std::vector<TkxOrtValue>;

// Shape of a tensor value.
std::vector<std::int64_t> value_shape(const OrtValue* value);
// Data of a tensor value.
template <class T>
T* value_data(const OrtValue* value) {
  void* p = nullptr;
  ort_check(ort_api().GetTensorMutableData(const_cast<OrtValue*>(value), &p));
  return static_cast<T*>(p);
}

// Keys and values of computed tokens, per layer: 2 x heads planes (keys of
// every head, then values of every head) of `slots` rows of head_size floats.
struct TkxAttentionCache {
  std::uint64_t heads = 0;
  std::uint64_t head_size = 0;
  std::uint64_t slots = 0;
  std::uint64_t used = 0;
  std::vector<std::vector<float>> layers;
};

// One shared runtime session.
struct TkxLmSession {
  OrtSession* session = nullptr;
  // The embedding's rows in the graph file, for a graph that takes its
  // tokens' rows (opened when the first handle checks the graph).
  TkxEmbeddingRows embedding;
  ~TkxLmSession();
};

// One node of the scoring engine's prefix trie.
struct TkxLmNode {
  std::int64_t token = 0;
  std::int32_t parent = -1;
  std::int32_t position = 0;
  float logp = 0.0F;
  // The memo's count of calls when a call last walked through the node (a
  // node is never newer than its parent: a call walks a text from the start).
  std::uint64_t used = 0;
  // The node's keys, values and state are in its cache slot. A node no call
  // has needed them of yet (the last character of a text, whose own score
  // comes from its parent's row) is kept with its score but not fed; it is
  // fed once a text extends it or its row is wanted. Such a node has no
  // child in the memo.
  bool fed = true;
};

struct TkxRowMemoEntry {
  std::int32_t node = -1;
  std::uint64_t stamp = 0;
  std::vector<float> row;
};

inline std::uint64_t node_key(std::int32_t parent, std::int64_t token) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(parent + 1)) << 40) ^ static_cast<std::uint64_t>(token);
}

// Rows of logp_all the scoring memo keeps, each one node's (vocabulary-size
// floats: about 2 MB in all with a vocabulary of 8,000 characters). A call
// keeps every row its run computed: a later text that leaves a kept prefix
// at another character then reads the row kept instead of running the
// prefix's last node again for it (a fifth fewer rows and tokens on the
// scoring calls of typed documentation than keeping 8 rows of the context
// and requested texts only).
inline constexpr std::size_t kRowMemoEntries = 64;

// The scoring engine's memo, kept between calls.
struct TkxScoreMemo {
  std::vector<TkxLmNode> nodes;
  std::unordered_map<std::uint64_t, std::int32_t> node_index;
  TkxAttentionCache cache;
  TkxOrtValues kept_outputs;
  std::uint64_t kept_token_count = 0;
  // The last run's rows to keep and the cache slot each one goes to.
  std::vector<std::uint64_t> kept_rows;
  std::vector<std::uint64_t> kept_slots;
  // With a graph that gives its states back (TkxLmModel::hidden_io): each
  // cached node's state after the final layer norm, in the node's cache
  // slot (slots rows of hidden_size floats), and the last run's states
  // until its nodes join the cache. A node whose row is wanted again is
  // given back its state instead of being fed again.
  std::vector<float> hidden;
  TkxOrtValue kept_hidden;
  TkxRowMemoEntry row_memo[kRowMemoEntries];
  std::uint64_t row_clock = 0;
  // Scoring calls so far (the stamp of TkxLmNode::used).
  std::uint64_t calls = 0;
};

// A vocabulary's token ids by code point: its pairs sorted by code point in
// one array (8 bytes a character, where a hash map of them took about 56),
// looked up by binary search. A code point listed twice keeps its first id.
class TkxTokenIds {
 public:
  using value_type = std::pair<std::uint32_t, std::int32_t>;
  using const_iterator = std::vector<value_type>::const_iterator;

  // The ids of code_points[i] is i + first_id.
  void assign(const std::vector<std::uint32_t>& code_points, std::int32_t first_id);
  const_iterator find(std::uint32_t cp) const;
  const_iterator begin() const { return m_pairs.begin(); }
  const_iterator end() const { return m_pairs.end(); }
  std::size_t size() const { return m_pairs.size(); }

 private:
  std::vector<value_type> m_pairs;
};

struct TkxLmModel {
  std::shared_ptr<TkxLmSession> session;
  TkxTokenIds token_ids;
  std::vector<std::uint32_t> code_points;
  std::vector<std::uint8_t> han_flags;
  std::uint32_t vocab_size = 0;
  std::uint32_t max_tokens = 0;
  std::size_t cache_inputs = 0;
  // The graph's first input is its new tokens' rows of the embedding
  // (token_rows, [1, T, width]), read from the graph file, not their ids.
  bool token_rows = false;
  // The rows this handle's runs read last (its runs hold call_lock).
  TkxEmbeddingRowCache token_row_cache;
  // The graph takes the list of rows whose log-probabilities a run computes.
  bool row_input = false;
  // The graph also takes states after the final layer norm given back
  // (input given_hidden, [1, K, hidden_size]; rows T .. of the row input
  // name them) and gives the new tokens' states (output hidden).
  bool hidden_io = false;
  std::int64_t hidden_size = 0;
  std::int64_t heads = 0;
  std::int64_t head_size = 0;
  std::vector<std::string> input_names;
  std::vector<std::string> output_names;
  std::mutex call_lock;
  // The watchdog ticket of the run in progress (0 for none).
  std::atomic<std::uint64_t> running_ticket{0};
  TkxScoreMemo memo;
  bool memo_enabled = true;
  // Each model run made alone, as before runs that read the same cache were
  // made one (a handle without the memo: what the others are held against).
  bool separate_runs = false;
  // The correction engine's state.
  std::vector<std::int64_t> prefix_ids;
  TkxAttentionCache correction_cache;
  std::uint64_t cached_tokens = 0;
  TkxOrtValues kept_outputs;
  std::uint64_t kept_token_count = 0;
  TkxAttentionCache continuation_cache;
};

inline constexpr std::int64_t kStartToken = 0;
inline constexpr std::int64_t kUnknownToken = 1;

bool is_han_code_point(std::uint32_t cp);

// Reads char_lm_vocab.bin into the model; throws TkxLmError.
void read_vocabulary(TkxLmModel& model, const std::string& path);

// The runtime session of a graph file with the bridge's options and
// operator, shared with every open handle on the same file; throws.
std::shared_ptr<TkxLmSession> open_session(const std::string& model_path, int threads);

// Creates a handle on a model folder (UTF-8 path); throws TkxLmError.
std::unique_ptr<TkxLmModel> create_lm_model(const std::string& model_dir, int threads);

// Text to token ids, one per character; a surrogate pair is one character,
// a lone surrogate the unknown token.
std::vector<std::int64_t> tokenize_text(const TkxLmModel& model, const char16_t* text);

void allocate_attention_cache(TkxAttentionCache& cache, std::size_t layer_count, std::uint64_t heads,
                              std::uint64_t head_size, std::uint64_t capacity);
// Gives an allocated cache at least `capacity` slots, its used slots kept
// as they are.
void grow_attention_cache(TkxAttentionCache& cache, std::uint64_t capacity);
// Copies the given rows of a run's cache outputs (outputs[1..]) into the
// cache's next slots; answers the number of rows.
std::size_t append_lm_cache(TkxAttentionCache& cache, const TkxOrtValues& outputs, std::size_t first_cache_output,
                            std::uint64_t run_tokens, const std::vector<std::uint64_t>& rows);
// Copies row rows[j] of a run's cache outputs (outputs[first_cache_output..])
// into slot slots[j] of the cache, which must lie below its capacity.
void write_lm_cache_slots(TkxAttentionCache& cache, const TkxOrtValues& outputs, std::size_t first_cache_output,
                          std::uint64_t run_tokens, const std::vector<std::uint64_t>& rows,
                          const std::vector<std::uint64_t>& slots);
// One tensor per layer over the whole cache buffers, without copying.
TkxOrtValues wrap_attention_cache(TkxAttentionCache& cache);

// The rows of a run's logp_all that a caller reads. A graph with the row
// input computes only those (its output layer is most of a token's work,
// and a row is the same whichever others are computed beside it); a graph
// without it computes every row.
class TkxLogpRows {
 public:
  // Selects the new tokens r with wanted[r] != 0, then the `given` states
  // given back (a graph with hidden_io only), at least one row in all;
  // answers, for each new token and then each given state, its row in
  // logp_all (-1 when it has none).
  std::vector<std::int32_t> select(const TkxLmModel& model, std::size_t run_tokens,
                                   const std::vector<std::uint8_t>& wanted, std::size_t given = 0);

 private:
  friend TkxOrtValues run_lm_step(TkxLmModel&, std::vector<std::int64_t>&, std::vector<std::int64_t>&,
                                  std::vector<std::int32_t>&, std::uint64_t, const TkxOrtValues*, bool,
                                  const OrtRunOptions*, TkxLogpRows*, std::vector<float>*, bool);
  std::vector<std::int32_t> m_index;
  std::vector<std::int64_t> m_rows;
};

// One model run over P tokens with a [1, P, C + P] mask; answers logp_all
// first (every row, or the rows selected), then the cache outputs when
// wanted, then the new tokens' states when wanted (a graph with hidden_io).
// given_hidden holds the states given back (K rows of hidden_size floats,
// as many as the selection's given rows); none when null.
TkxOrtValues run_lm_step(TkxLmModel& model, std::vector<std::int64_t>& ids, std::vector<std::int64_t>& positions,
                         std::vector<std::int32_t>& mask, std::uint64_t past_length, const TkxOrtValues* past,
                         bool want_cache, const OrtRunOptions* run_options, TkxLogpRows* rows = nullptr,
                         std::vector<float>* given_hidden = nullptr, bool want_hidden = false);

// Number of model runs made by this copy of the bridge, and of the tokens
// they fed (for tests).
std::uint64_t lm_run_count();
std::uint64_t lm_token_count();

void append_code_point(std::u16string& text, std::uint32_t cp);

}  // namespace kx::lm
