/*
 * Loads a character language model from its folder and runs it through ONNX Runtime. Loading reads
 * the vocabulary, finds or creates the session for the graph's path, then checks the graph's
 * inputs and outputs and takes its sizes from them. A step wraps the caller's token, position and
 * mask buffers as tensors and returns the run's outputs; the keys and values among these can be
 * copied into an attention cache, which is wrapped in turn as the past of a later step. The
 * environment, the custom operator domain and the table of sessions are shared by the whole
 * process and guarded by one lock.
 */
#include "lm_bridge/kx_lm_model.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <map>
#include <new>

#include "lm_bridge/kx_trie_attention.h"
#include "platform/kx_file_pages.h"
#include "platform/kx_file_path.h"
#include "platform/kx_text_codec.h"

namespace kx::lm {

// Clearing the pointer lets a second reset, or a destructor after a reset, do nothing.
void TkxOrtValue::reset() {
  if (m_value != nullptr) ort_api().ReleaseValue(m_value);
  m_value = nullptr;
}

TkxLmSession::~TkxLmSession() {
  if (session != nullptr) ort_api().ReleaseSession(session);
}

// The status is kept in s and checked after the info object is released, because ort_check throws
// on failure and would otherwise leak it. If the count fails, dims stays empty and the second call
// is skipped.
std::vector<std::int64_t> value_shape(const OrtValue* value) {
  const TkxOrtApi& api = ort_api();
  OrtTensorTypeAndShapeInfo* info = nullptr;
  ort_check(api.GetTensorTypeAndShape(value, &info));
  std::size_t n = 0;
  OrtStatus* s = api.GetDimensionsCount(info, &n);
  std::vector<std::int64_t> dims(s == nullptr ? n : 0);
  if (s == nullptr) s = api.GetDimensions(info, dims.data(), n);
  api.ReleaseTensorTypeAndShapeInfo(info);
  ort_check(s);
  return dims;
}

// Covers the unified ideographs, extension A, the compatibility ideographs and the whole of plane
// 2. Code points outside these ranges are not counted: U+3007, the ideographic zero, gives false.
bool is_han_code_point(std::uint32_t cp) {
  return (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0x20000 && cp <= 0x2FFFF);
}

namespace {

struct TkxFile {
  std::FILE* f = nullptr;
  ~TkxFile() {
    if (f != nullptr) std::fclose(f);
  }
};

// Reads a little-endian value byte by byte, so the result does not depend on the host's byte
// order: bytes 02 01 00 00 give 258. A short read returns false and leaves v as it was.
bool read_u32(std::FILE* f, std::uint32_t& v) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
      (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

// Process-wide state of the runtime, created on first use.
struct TkxProcessState {
  // Held while env, domain or session_table is read or changed, so two threads opening the same
  // path end up with one session.
  std::mutex create_lock;
  OrtEnv* env = nullptr;
  OrtCustomOpDomain* domain = nullptr;
  // Weak references: a session lives as long as some model holds it. An expired entry stays in the
  // table and is filled again by the next open of that path.
  std::map<std::string, std::weak_ptr<TkxLmSession>> session_table;
};

// The state is not destroyed at exit, so no static destructor can pull the lock or the environment
// from under a thread that still runs.
TkxProcessState& process_state() {
  static TkxProcessState* state = new TkxProcessState;  // lives until the process ends
  return *state;
}

struct TkxSessionOptions {
  OrtSessionOptions* options = nullptr;
  ~TkxSessionOptions() {
    if (options != nullptr) ort_api().ReleaseSessionOptions(options);
  }
};

// Owns a string handed out by the runtime, which must go back to the same allocator. The
// destructor also frees it when a later check throws.
struct TkxAllocatorString {
  OrtAllocator* allocator;
  char* text = nullptr;
  ~TkxAllocatorString() {
    if (text != nullptr) ort_api().AllocatorFree(allocator, text);
  }
};

// Takes over type and releases it on success and failure alike. The tensor info is a view into
// type, so the dimensions are copied out before the release. A type that is not a tensor gives an
// empty shape, and a dimension the graph leaves open is reported as -1; the callers' rank and "<=
// 0" tests turn both away.
std::vector<std::int64_t> declared_shape(const TkxOrtApi& api, OrtTypeInfo* type) {
  const OrtTensorTypeAndShapeInfo* tensor = nullptr;
  OrtStatus* s = api.CastTypeInfoToTensorInfo(type, &tensor);
  std::vector<std::int64_t> dims;
  if (s == nullptr && tensor != nullptr) {
    std::size_t n = 0;
    s = api.GetDimensionsCount(tensor, &n);
    if (s == nullptr) {
      dims.assign(n, 0);
      s = api.GetDimensions(tensor, dims.data(), n);
    }
  }
  api.ReleaseTypeInfo(type);
  ort_check(s);
  return dims;
}

// Fills the model's names, flags and sizes from the graph and throws if they do not fit. The input
// order it accepts is tokens, positions, mask, caches, then the optional rows and given_hidden;
// run_lm_step builds its inputs in that same order, so the two must change together. Needs
// model.session and model.vocab_size set beforehand.
void check_graph(const TkxOrtApi& api, TkxLmModel& model, const std::string& model_path) {
  OrtSession* session = model.session->session;
  OrtAllocator* allocator = nullptr;
  ort_check(api.GetAllocatorWithDefaultOptions(&allocator));
  std::size_t inputs = 0, outputs = 0;
  ort_check(api.SessionGetInputCount(session, &inputs));
  for (std::size_t i = 0; i < inputs; ++i) {
    // The name is copied into the model and the runtime's string freed at the end of each pass. A
    // null name is kept as an empty string so that indexes still match the graph's.
    TkxAllocatorString name{allocator};
    ort_check(api.SessionGetInputName(session, i, allocator, &name.text));
    model.input_names.emplace_back(name.text != nullptr ? name.text : "");
  }
  ort_check(api.SessionGetOutputCount(session, &outputs));
  for (std::size_t i = 0; i < outputs; ++i) {
    TkxAllocatorString name{allocator};
    ort_check(api.SessionGetOutputName(session, i, allocator, &name.text));
    model.output_names.emplace_back(name.text != nullptr ? name.text : "");
  }
  const auto& in = model.input_names;
  const auto& out = model.output_names;
  // A last input `rows` names the new tokens whose rows logp_all holds; a
  // graph that gives states back takes `given_hidden` after it and gives
  // `hidden` last.
  model.hidden_io =
      inputs >= 6 && in.back() == "given_hidden" && in[inputs - 2] == "rows" && outputs >= 2 && out.back() == "hidden";
  // The least counts assume one cache input: three fixed inputs, one cache and rows make 5, and
  // given_hidden makes 6.
  model.row_input = model.hidden_io || (inputs >= 5 && in.back() == "rows");
  // The first input is the tokens' ids, or their rows of the embedding.
  model.token_rows = inputs >= 1 && in[0] == "token_rows";
  const std::size_t extra_inputs = (model.row_input ? 1 : 0) + (model.hidden_io ? 1 : 0);
  // With 29 inputs including rows and given_hidden this gives 29 - 3 - 2 = 24 caches, and 26
  // outputs including hidden give 26 - 1 - 1 = 24 as well. The subtraction is unsigned and wraps
  // for a graph with too few inputs, so the test below compares inputs first; that also keeps
  // in[0] to in[2] from being read when they do not exist.
  const std::size_t cache_inputs = inputs - 3 - extra_inputs;
  const std::size_t cache_outputs = outputs - 1 - (model.hidden_io ? 1 : 0);
  if (inputs < 4 + extra_inputs || (in[0] != "ids" && !model.token_rows) || in[1] != "positions" ||
      in[2] != "attention_mask" || outputs < 1 || out[0] != "logp_all" || cache_inputs != cache_outputs)
    throw TkxLmError("unexpected character LM graph signature");
  model.cache_inputs = cache_inputs;

  OrtTypeInfo* type = nullptr;
  // Input 3 is the first cache, shaped 2, 1, heads, length, head size. Heads and head size must be
  // fixed numbers because the cache buffers are sized by them; the length may stay open. The other
  // layers are not looked at here, but check_cache_outputs compares them after a run.
  ort_check(api.SessionGetInputTypeInfo(session, 3, &type));
  const auto cache_dims = declared_shape(api, type);
  // declared_shape has released the type info, so the old pointer must not be used again.
  type = nullptr;
  ort_check(api.SessionGetOutputTypeInfo(session, 0, &type));
  const auto logp_dims = declared_shape(api, type);
  if (cache_dims.size() != 5 || cache_dims[2] <= 0 || cache_dims[4] <= 0 || logp_dims.size() != 3 ||
      logp_dims[2] != static_cast<std::int64_t>(model.vocab_size))
    throw TkxLmError("character LM graph does not match its vocabulary");
  model.heads = cache_dims[2];
  model.head_size = cache_dims[4];
  if (model.hidden_io) {
    type = nullptr;
    ort_check(api.SessionGetInputTypeInfo(session, inputs - 1, &type));
    const auto hidden_dims = declared_shape(api, type);
    if (hidden_dims.size() != 3 || hidden_dims[2] <= 0)
      throw TkxLmError("character LM graph's given states have no width");
    model.hidden_size = hidden_dims[2];
  }
  if (model.token_rows) {
    type = nullptr;
    ort_check(api.SessionGetInputTypeInfo(session, 0, &type));
    const auto row_dims = declared_shape(api, type);
    if (row_dims.size() != 3 || row_dims[2] <= 0) throw TkxLmError("character LM graph's token rows have no width");
    // The embedding belongs to the session, which several models may share. The first model opens
    // it and later ones just compare its sizes; create_lm_model holds create_lock meanwhile, so
    // two models cannot open it at once.
    TkxEmbeddingRows& embedding = model.session->embedding;
    if (!embedding.is_open())
      embedding.open(model_path, "emb", static_cast<std::int64_t>(model.vocab_size), row_dims[2]);
    else if (embedding.rows() != static_cast<std::int64_t>(model.vocab_size) || embedding.width() != row_dims[2])
      throw TkxLmError("character LM graph does not match its vocabulary");
  }

  OrtModelMetadata* metadata = nullptr;
  ort_check(api.SessionGetModelMetadata(session, &metadata));
  TkxAllocatorString value{allocator};
  OrtStatus* s = api.ModelMetadataLookupCustomMetadataMap(metadata, allocator, "virelune_lm_cache", &value.text);
  api.ReleaseModelMetadata(metadata);
  ort_check(s);
  // A missing key leaves the text null, which is refused like a wrong value. The cache code relies
  // on this form: it expects a run to give back keys and values for its new tokens alone, not for
  // the past as well.
  if (value.text == nullptr || std::strcmp(value.text, "new_tokens") != 0)
    throw TkxLmError("character LM graph is not in the runtime form (export it as int8_static)");
}

}  // namespace

// The file holds an 8-byte magic, three 32-bit numbers (n, t, v) and then n code points, so the
// list starts at byte 20. Ids 0 and 1 stand for no listed character: code point i has id i + 2,
// which is why v must be n + 2.
void read_vocabulary(TkxLmModel& model, const std::string& path) {
  TkxFile file;
  file.f = std::fopen(path.c_str(), "rb");
  char magic[8];
  if (file.f == nullptr || std::fread(magic, 1, 8, file.f) != 8 || std::memcmp(magic, "VIRELM01", 8) != 0)
    throw TkxLmError("invalid character LM vocabulary");
  // The test t - 1 > 4095 is unsigned, so t = 0 wraps to the largest value and is refused along
  // with anything above 4096; 1 to 4096 pass.
  std::uint32_t n = 0, t = 0, v = 0;
  // The sizes are compared in 64 bits (N + 2 must not wrap) and N is bounded
  // by what the file can hold before anything is allocated.
  if (!read_u32(file.f, n) || !read_u32(file.f, t) || !read_u32(file.f, v) ||
      static_cast<std::uint64_t>(v) != static_cast<std::uint64_t>(n) + 2 || t - 1 > 4095)
    throw TkxLmError("invalid character LM vocabulary header");
  if (std::fseek(file.f, 0, SEEK_END) != 0) throw TkxLmError("truncated character LM vocabulary");
  // The file may be longer than the list needs, and bytes after the last code point are ignored. A
  // negative size means ftell failed and is tested before the cast to unsigned.
  const long size = std::ftell(file.f);
  if (size < 0 || static_cast<std::uint64_t>(size) < 20 + 4 * static_cast<std::uint64_t>(n))
    throw TkxLmError("truncated character LM vocabulary");
  if (std::fseek(file.f, 20, SEEK_SET) != 0) throw TkxLmError("truncated character LM vocabulary");
  // Ids are stored in 32 signed bits, and the largest one is n + 1, so this bound keeps it from
  // overflowing.
  if (n > static_cast<std::uint32_t>(INT32_MAX - 2)) throw TkxLmError("invalid character LM vocabulary header");
  model.code_points.assign(n, 0);
  // Indexed by token id, unlike code_points, so it has v entries and the first two stay 0.
  model.han_flags.assign(v, 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t cp = 0;
    if (!read_u32(file.f, cp) || cp > 0x10FFFF) throw TkxLmError("truncated character LM vocabulary");
    model.code_points[i] = cp;
    model.han_flags[i + 2] = is_han_code_point(cp) ? 1 : 0;
  }
  model.token_ids.assign(model.code_points, 2);
  model.vocab_size = v;
  model.max_tokens = t;
}

// Builds a sorted array for find to search. With first_id 2, the code points 4E00, 4E8C, 4E00 get
// ids 2, 3 and 4; sorting puts (4E00, 2) before (4E00, 4), and unique drops the latter. Text then
// maps to id 2, while id 4 still has its place in the vocabulary.
void TkxTokenIds::assign(const std::vector<std::uint32_t>& code_points, std::int32_t first_id) {
  m_pairs.clear();
  m_pairs.reserve(code_points.size());
  for (std::size_t i = 0; i < code_points.size(); ++i)
    m_pairs.emplace_back(code_points[i], first_id + static_cast<std::int32_t>(i));
  // By code point, then id: the first of a code point's ids stays.
  std::sort(m_pairs.begin(), m_pairs.end());
  m_pairs.erase(std::unique(m_pairs.begin(), m_pairs.end(),
                            [](const value_type& a, const value_type& b) { return a.first == b.first; }),
                m_pairs.end());
  m_pairs.shrink_to_fit();
}

// A binary search, which relies on the order made by assign. lower_bound stops at the first pair
// not below cp, which may belong to a larger code point, hence the test for equality.
TkxTokenIds::const_iterator TkxTokenIds::find(std::uint32_t cp) const {
  const auto it = std::lower_bound(m_pairs.begin(), m_pairs.end(), cp,
                                   [](const value_type& pair, std::uint32_t key) { return pair.first < key; });
  return it != m_pairs.end() && it->first == cp ? it : m_pairs.end();
}

namespace {
// The session of a model file, shared by path; the caller holds create_lock.
std::shared_ptr<TkxLmSession> open_session_locked(TkxProcessState& state, const std::string& model_path, int threads) {
  const TkxOrtApi& api = ort_api();
  TkxSessionOptions options;
  ort_check(api.CreateSessionOptions(&options.options));
  ort_check(api.SetSessionExecutionMode(options.options, kOrtSequential));
  // Zero and negative counts become 1. Passing 0 on would let the runtime choose a thread count by
  // itself.
  ort_check(api.SetIntraOpNumThreads(options.options, threads < 2 ? 1 : threads));
  ort_check(api.SetInterOpNumThreads(options.options, 1));
  ort_check(api.AddSessionConfigEntry(options.options, "session.force_spinning_stop", "1"));
  // The model's other threads sleep while they wait for work inside a run
  // instead of spinning: spinning kept a second core busy for every key's
  // calls of the model, for no faster call on a machine as busy as a
  // user's.
  ort_check(api.AddSessionConfigEntry(options.options, "session.intra_op.allow_spinning", "0"));
  ort_check(api.AddSessionConfigEntry(options.options, "session.use_device_allocator_for_initializers", "1"));
  ort_check(api.SetSessionGraphOptimizationLevel(options.options, kOrtEnableAll));
  // The tensors of a run come from the process's allocator, not from an
  // arena of the runtime's own, which keeps the largest run's blocks for the
  // life of the process (7 MB of the host's after three minutes of typing).
  // Keys are no slower for it; one call scoring 32 texts at once is.
  ort_check(api.DisableCpuMemArena(options.options));
  if (state.domain == nullptr) {
    OrtCustomOpDomain* domain = nullptr;
    ort_check(api.CreateCustomOpDomain("virelune", &domain));
    // The domain is stored in the state after the operator has been added. If adding fails, it is
    // released and state.domain stays null, so the next open tries again.
    if (OrtStatus* s = api.CustomOpDomain_Add(domain, trie_attention_op())) {
      api.ReleaseCustomOpDomain(domain);
      ort_check(s);
    }
    state.domain = domain;
  }
  ort_check(api.AddCustomOpDomain(options.options, state.domain));

  // Keyed by the absolute path. Not folded to lower case: this file system
  // tells names apart by case, so two such paths may be two models.
  std::string key = expand_file_name(model_path);
  if (key.empty()) key = model_path;
  // Indexing adds an empty entry for a new path; its lock() gives null and the code goes on to
  // create the session. When a live session is found it is returned as it is, so its thread count
  // is the one given by whoever opened it first, and the options built above are dropped.
  auto& entry = state.session_table[key];
  if (auto shared = entry.lock()) return shared;
  if (state.env == nullptr) {
    // ONNX Runtime's Linux builds come with telemetry of their own: creating
    // the environment writes a device identifier and an event store under
    // the user's cache folder ($XDG_CACHE_HOME/Microsoft/DeveloperTools), to
    // be sent later, unless ORT_DISABLE_TELEMETRY is set when the environment
    // is made (turning it off afterwards leaves the files written). An input
    // method sends nothing anywhere. The engine host sets it before its
    // threads start; anyone else loading the bridge gets it here.
    const char* disabled = std::getenv("ORT_DISABLE_TELEMETRY");
    if (disabled == nullptr || std::string_view(disabled) != "1") ::setenv("ORT_DISABLE_TELEMETRY", "1", 1);
    ort_check(api.CreateEnv(kOrtLoggingWarning, "virelune_pinyin_transformer", &state.env));
  }
  auto session = std::make_shared<TkxLmSession>();
  // The entry is set after this succeeds. A failed creation therefore leaves an expired entry and
  // a later open starts afresh.
  ort_check(api.CreateSession(state.env, model_path.c_str(), options.options, &session->session));
  entry = session;
  // Making the environment and the session ran through most of the
  // runtime's code and read-only data once (about 21 MB of the library's
  // pages then stayed resident); a model's runs use about 5 MB of it, which
  // come back on their first use.
  release_file_mapping_pages(ort_library_path());
  return session;
}
}  // namespace

std::shared_ptr<TkxLmSession> open_session(const std::string& model_path, int threads) {
  TkxProcessState& state = process_state();
  std::lock_guard<std::mutex> hold(state.create_lock);
  return open_session_locked(state, model_path, threads);
}

// The order matters: check_graph compares the graph with the vocabulary's size and reads the
// session. The lock is held throughout and is not recursive, so this calls open_session_locked;
// calling open_session here would deadlock.
std::unique_ptr<TkxLmModel> create_lm_model(const std::string& model_dir, int threads) {
  TkxProcessState& state = process_state();
  std::lock_guard<std::mutex> hold(state.create_lock);
  const TkxOrtApi& api = ort_api();
  auto model = std::make_unique<TkxLmModel>();
  read_vocabulary(*model, model_dir + "/char_lm_vocab.bin");
  const std::string graph_path = model_dir + "/char_lm.onnx";
  model->session = open_session_locked(state, graph_path, threads);
  check_graph(api, *model, graph_path);
  const char* no_memo = std::getenv("VIRELUNE_LM_NO_MEMO");
  // The memo is on unless the variable is exactly "1"; unset, empty or any other text leaves it
  // on. separate_runs is set to the opposite.
  model->memo_enabled = !(no_memo != nullptr && std::strcmp(no_memo, "1") == 0);
  model->separate_runs = !model->memo_enabled;
  return model;
}

// Gives one id per code point, not per UTF-16 unit, so the result can be shorter than the text.
// Characters outside the vocabulary and lone surrogates become kUnknownToken and keep their place.
// A null text gives no ids.
std::vector<std::int64_t> tokenize_text(const TkxLmModel& model, const char16_t* text) {
  std::vector<std::int64_t> ids;
  if (text == nullptr) return ids;
  const auto lookup = [&](std::uint32_t cp) {
    const auto it = model.token_ids.find(cp);
    return it == model.token_ids.end() ? kUnknownToken : it->second;
  };
  for (const char16_t* p = text; *p != 0; ++p) {
    const char16_t u = *p;
    if (u >= 0xD800 && u <= 0xDBFF) {
      // Reading p[1] stays inside the text, since *p is not the terminator. The pair D840 DC00
      // gives 0x10000 + (0x40 << 10) + 0 = 0x20000, and the extra step of p skips its second half.
      if (p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
        ids.push_back(lookup(0x10000 + ((static_cast<std::uint32_t>(u) - 0xD800) << 10) +
                             (static_cast<std::uint32_t>(p[1]) - 0xDC00)));
        ++p;
      } else {
        ids.push_back(kUnknownToken);
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      ids.push_back(kUnknownToken);
    } else {
      ids.push_back(lookup(u));
    }
  }
  return ids;
}

void append_code_point(std::u16string& text, std::uint32_t cp) { append_utf16_code_point(text, cp); }

void allocate_attention_cache(TkxAttentionCache& cache, std::size_t layer_count, std::uint64_t heads,
                              std::uint64_t head_size, std::uint64_t capacity) {
  // Emptying the cache just resets the count. Buffers with the same layers, heads and head size
  // and enough slots are reused, so slots may be larger than the capacity asked for and old
  // numbers remain beyond used.
  cache.used = 0;
  if (cache.layers.size() == layer_count && cache.heads == heads && cache.head_size == head_size &&
      cache.slots >= capacity)
    return;
  cache.layers.clear();
  // Zeroed before the allocation, so that if it throws, the cache does not claim slots it has no
  // memory for.
  cache.slots = 0;
  // The limits are tested by division, in an order where no product can wrap: heads first, so that
  // 2 * heads is sound, then head_size, then capacity.
  const std::uint64_t limit = static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(float);
  if (heads != 0 && head_size != 0 && capacity != 0 &&
      (heads > limit / 2 || head_size > limit / (2 * heads) || capacity > limit / (2 * heads * head_size)))
    throw std::bad_alloc();
  cache.heads = heads;
  cache.head_size = head_size;
  // A layer holds 2 * heads planes of capacity slots with head_size floats in each. For 4 heads,
  // 64 slots and a head size of 32 that is 2 * 4 * 64 * 32 = 16384 floats.
  cache.layers.assign(layer_count, std::vector<float>(2 * heads * capacity * head_size));
  cache.slots = capacity;
}

// Does nothing if there is room already. Otherwise the buffers are replaced, so tensors made
// earlier by wrap_attention_cache point at freed memory and must be made again.
void grow_attention_cache(TkxAttentionCache& cache, std::uint64_t capacity) {
  if (cache.slots >= capacity) return;
  const std::uint64_t limit = static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(float);
  const std::uint64_t planes = 2 * cache.heads;
  const std::uint64_t d = cache.head_size;
  if (planes != 0 && d != 0 && capacity > limit / (planes * d)) throw std::bad_alloc();
  // Every layer is copied before any is replaced, so a failed allocation
  // leaves the cache as it was.
  std::vector<std::vector<float>> grown(cache.layers.size());
  for (std::size_t b = 0; b < grown.size(); ++b) {
    grown[b].assign(planes * capacity * d, 0.0F);
    // Planes are copied one at a time because their spacing changes: growing from 4 to 8 slots
    // with d = 2 moves the start of plane 1 from float 8 to float 16. The first used slots are
    // carried over; anything write_lm_cache_slots put beyond them is lost.
    for (std::uint64_t p = 0; p < planes; ++p)
      std::memcpy(grown[b].data() + p * capacity * d, cache.layers[b].data() + p * cache.slots * d,
                  cache.used * d * sizeof(float));
  }
  cache.layers.swap(grown);
  cache.slots = capacity;
}

namespace {
void check_cache_outputs(const TkxAttentionCache& cache, const TkxOrtValues& outputs, std::size_t first_cache_output,
                         std::uint64_t run_tokens) {
  // The count must match exactly. A run that also returned hidden has one value more at the end,
  // which the caller has to take off first.
  if (outputs.size() != cache.layers.size() + first_cache_output)
    throw TkxLmError("character LM run without its cache");
  for (std::size_t b = 0; b < cache.layers.size(); ++b) {
    const auto dims = value_shape(outputs[b + first_cache_output].get());
    if (dims.size() != 5 || dims[0] != 2 || dims[1] != 1 || dims[2] != static_cast<std::int64_t>(cache.heads) ||
        dims[3] != static_cast<std::int64_t>(run_tokens) || dims[4] != static_cast<std::int64_t>(cache.head_size))
      throw TkxLmError("unexpected character LM cache shape");
  }
}
}  // namespace

// Copies run row rows[j] into slot slots[j] for each layer and plane. slots needs at least as many
// entries as rows. All indexes are checked before the first copy, so a bad one leaves the cache
// unchanged. cache.used is not moved; that is left to the caller.
void write_lm_cache_slots(TkxAttentionCache& cache, const TkxOrtValues& outputs, std::size_t first_cache_output,
                          std::uint64_t run_tokens, const std::vector<std::uint64_t>& rows,
                          const std::vector<std::uint64_t>& slots) {
  check_cache_outputs(cache, outputs, first_cache_output, run_tokens);
  for (std::size_t j = 0; j < rows.size(); ++j)
    if (slots[j] >= cache.slots || rows[j] >= run_tokens) throw TkxLmError("character LM cache slot out of range");
  const std::uint64_t planes = 2 * cache.heads;
  const std::uint64_t d = cache.head_size;
  for (std::size_t b = 0; b < cache.layers.size(); ++b) {
    const float* src = value_data<float>(outputs[b + first_cache_output].get());
    float* dst = cache.layers[b].data();
    // The two sides have different spacing: cache.slots for the cache, run_tokens for the run.
    // With d = 32, 64 slots and 5 tokens, copying row 2 to slot 10 in plane 3 reads from float (3
    // * 5 + 2) * 32 = 544 and writes at (3 * 64 + 10) * 32 = 6464.
    for (std::uint64_t p = 0; p < planes; ++p)
      for (std::size_t j = 0; j < rows.size(); ++j)
        std::memcpy(dst + (p * cache.slots + slots[j]) * d, src + (p * run_tokens + rows[j]) * d, d * sizeof(float));
  }
}

// Puts the chosen rows in the slots right after used, in the order given. used is raised after the
// copy, so a throw leaves the cache as it was. It does not grow a full cache but throws; call
// grow_attention_cache first.
std::size_t append_lm_cache(TkxAttentionCache& cache, const TkxOrtValues& outputs, std::size_t first_cache_output,
                            std::uint64_t run_tokens, const std::vector<std::uint64_t>& rows) {
  check_cache_outputs(cache, outputs, first_cache_output, run_tokens);
  if (cache.used + rows.size() > cache.slots) throw TkxLmError("character LM cache is full");
  std::vector<std::uint64_t> slots(rows.size());
  for (std::size_t j = 0; j < rows.size(); ++j) slots[j] = cache.used + j;
  write_lm_cache_slots(cache, outputs, first_cache_output, run_tokens, rows, slots);
  cache.used += rows.size();
  return rows.size();
}

namespace {
struct TkxMemoryInfo {
  OrtMemoryInfo* info = nullptr;
  TkxMemoryInfo() { ort_check(ort_api().CreateCpuMemoryInfo(kOrtArenaAllocator, kOrtMemTypeDefault, &info)); }
  ~TkxMemoryInfo() {
    if (info != nullptr) ort_api().ReleaseMemoryInfo(info);
  }
};

// The tensor points at data and does not copy it, so the buffer must neither move nor be freed
// while the tensor is in use.
TkxOrtValue wrap_tensor(const TkxMemoryInfo& memory, void* data, std::size_t bytes, const std::int64_t* shape,
                        std::size_t rank, int type) {
  TkxOrtValue value;
  ort_check(ort_api().CreateTensorWithDataAsOrtValue(memory.info, data, bytes, shape, rank, type, value.out()));
  return value;
}
}  // namespace

// The shape covers all slots, including those beyond used, whose contents mean nothing. The
// tensors share the cache's memory, so later writes to its slots show through without wrapping
// again.
TkxOrtValues wrap_attention_cache(TkxAttentionCache& cache) {
  TkxMemoryInfo memory;
  TkxOrtValues values;
  const std::int64_t shape[5] = {2, 1, static_cast<std::int64_t>(cache.heads), static_cast<std::int64_t>(cache.slots),
                                 static_cast<std::int64_t>(cache.head_size)};
  for (auto& layer : cache.layers)
    values.push_back(wrap_tensor(memory, layer.data(), layer.size() * sizeof(float), shape, 5, kOrtTensorFloat));
  return values;
}

namespace {
std::atomic<std::uint64_t> g_run_count{0};
std::atomic<std::uint64_t> g_token_count{0};
}  // namespace

std::uint64_t lm_run_count() { return g_run_count.load(); }
std::uint64_t lm_token_count() { return g_token_count.load(); }

// Builds two maps: m_rows lists the rows the graph is to compute, and m_index gives a row's place
// in logp_all, or -1 if it is left out. For 4 tokens, wanted 0 1 0 1 and one given state, m_rows
// is 1, 3, 4 and m_index is -1, 0, -1, 1, 2. A graph without a rows input computes all its tokens'
// rows, so wanted is ignored there.
std::vector<std::int32_t> TkxLogpRows::select(const TkxLmModel& model, std::size_t run_tokens,
                                              const std::vector<std::uint8_t>& wanted, std::size_t given) {
  if (!model.hidden_io) given = 0;
  m_index.assign(run_tokens + given, -1);
  m_rows.clear();
  for (std::size_t r = 0; r < run_tokens; ++r) {
    // Tokens past the end of wanted count as not wanted.
    if (model.row_input && (r >= wanted.size() || wanted[r] == 0)) continue;
    m_index[r] = static_cast<std::int32_t>(m_rows.size());
    m_rows.push_back(static_cast<std::int64_t>(r));
  }
  // Given states are numbered after the run's own tokens, so the first of them is row run_tokens.
  for (std::size_t g = 0; g < given; ++g) {
    m_index[run_tokens + g] = static_cast<std::int32_t>(m_rows.size());
    m_rows.push_back(static_cast<std::int64_t>(run_tokens + g));
  }
  // A run computes at least one row (the runtime's tensors hold data).
  if (m_rows.empty() && run_tokens > 0) {
    m_index[0] = 0;
    m_rows.push_back(0);
  }
  return m_index;
}

// positions needs one entry per id, and mask one row per token over past and new tokens: 3 tokens
// after a past of 64 take 3 * 67 = 201 entries. The buffers are wrapped, not copied, so they must
// stay put until the run ends. If rows is given, its select must have been called for this same
// run.
TkxOrtValues run_lm_step(TkxLmModel& model, std::vector<std::int64_t>& ids, std::vector<std::int64_t>& positions,
                         std::vector<std::int32_t>& mask, std::uint64_t past_length, const TkxOrtValues* past,
                         bool want_cache, const OrtRunOptions* run_options, TkxLogpRows* rows,
                         std::vector<float>* given_hidden, bool want_hidden) {
  const TkxOrtApi& api = ort_api();
  TkxMemoryInfo memory;
  const auto p = static_cast<std::int64_t>(ids.size());
  const std::int64_t id_shape[2] = {1, p};
  const std::int64_t mask_shape[3] = {1, p, static_cast<std::int64_t>(past_length) + p};
  TkxOrtValues inputs;
  // Declared outside the branch because the input tensor points into it until the run is over.
  std::vector<float> token_rows;
  if (model.token_rows) {
    const TkxEmbeddingRows& embedding = model.session->embedding;
    const auto w = static_cast<std::size_t>(embedding.width());
    token_rows.resize(ids.size() * w);
    for (std::size_t t = 0; t < ids.size(); ++t)
      std::memcpy(token_rows.data() + t * w, model.token_row_cache.row(embedding, ids[t]), w * sizeof(float));
    const std::int64_t row_shape[3] = {1, p, embedding.width()};
    inputs.push_back(
        wrap_tensor(memory, token_rows.data(), token_rows.size() * sizeof(float), row_shape, 3, kOrtTensorFloat));
  } else {
    inputs.push_back(wrap_tensor(memory, ids.data(), ids.size() * sizeof(std::int64_t), id_shape, 2, kOrtTensorInt64));
  }
  inputs.push_back(
      wrap_tensor(memory, positions.data(), positions.size() * sizeof(std::int64_t), id_shape, 2, kOrtTensorInt64));
  inputs.push_back(
      wrap_tensor(memory, mask.data(), mask.size() * sizeof(std::int32_t), mask_shape, 3, kOrtTensorInt32));
  // A tensor without elements still gets a real address here rather than a null pointer.
  static float empty_past = 0.0F;
  const std::int64_t empty_shape[5] = {2, 1, model.heads, 0, model.head_size};
  // One entry per cache input is pushed in either case, so that inputs[i] keeps matching
  // input_names[i] for the inputs after the caches.
  for (std::size_t i = 0; i < model.cache_inputs; ++i) {
    if (past != nullptr)
      inputs.push_back(TkxOrtValue());  // placeholder, the caller's tensors are used below
    else
      inputs.push_back(wrap_tensor(memory, &empty_past, 0, empty_shape, 5, kOrtTensorFloat));
  }
  // Without a selection every row is wanted.
  std::vector<std::int64_t> every_row;
  if (model.row_input) {
    std::vector<std::int64_t>* row_list = &every_row;
    if (rows != nullptr) {
      row_list = &rows->m_rows;
    } else {
      every_row.resize(ids.size());
      for (std::size_t r = 0; r < ids.size(); ++r) every_row[r] = static_cast<std::int64_t>(r);
    }
    const std::int64_t row_shape[1] = {static_cast<std::int64_t>(row_list->size())};
    inputs.push_back(
        wrap_tensor(memory, row_list->data(), row_list->size() * sizeof(std::int64_t), row_shape, 1, kOrtTensorInt64));
  }
  if (model.hidden_io) {
    static float no_hidden = 0.0F;
    const std::size_t w = static_cast<std::size_t>(model.hidden_size);
    // given_hidden is a flat run of states: 768 floats at width 256 are 3 states. The given count
    // passed to select should agree with this, since m_rows refers to these states by number.
    // Without a selection, every_row covers the tokens alone.
    const std::size_t given = given_hidden != nullptr ? given_hidden->size() / w : 0;
    const std::int64_t hidden_shape[3] = {1, static_cast<std::int64_t>(given), model.hidden_size};
    inputs.push_back(given > 0 ? wrap_tensor(memory, given_hidden->data(), given * w * sizeof(float), hidden_shape, 3,
                                             kOrtTensorFloat)
                               : wrap_tensor(memory, &no_hidden, 0, hidden_shape, 3, kOrtTensorFloat));
  }
  std::vector<const char*> input_names;
  std::vector<const OrtValue*> input_values;
  for (std::size_t i = 0; i < model.input_names.size(); ++i) {
    input_names.push_back(model.input_names[i].c_str());
    // With 24 caches, inputs 3 to 26 are taken from past[0] to past[23]; input 5 is past[2].
    const bool cache_input = i >= 3 && i < 3 + model.cache_inputs;
    input_values.push_back(past != nullptr && cache_input ? (*past)[i - 3].get() : inputs[i].get());
  }
  std::vector<const char*> output_names;
  // The results come back in this order: logp_all, the caches if wanted, then hidden. The first
  // cache is thus output 1, and hidden is output 1 when the caches are not asked for.
  output_names.push_back(model.output_names[0].c_str());
  if (want_cache)
    for (std::size_t i = 1; i <= model.cache_inputs; ++i) output_names.push_back(model.output_names[i].c_str());
  if (want_hidden && model.hidden_io) output_names.push_back(model.output_names.back().c_str());
  // Null entries make the runtime allocate the outputs itself; the wrappers below then own and
  // release them.
  std::vector<OrtValue*> raw(output_names.size(), nullptr);
  // Counted before the run, so failed or cancelled runs are included. The counters add up over all
  // models of the process.
  g_run_count.fetch_add(1);
  g_token_count.fetch_add(ids.size());
  ort_check(api.Run(model.session->session, run_options, input_names.data(), input_values.data(), input_names.size(),
                    output_names.data(), output_names.size(), raw.data()));
  TkxOrtValues outputs;
  for (OrtValue* v : raw) outputs.emplace_back(v);
  return outputs;
}

}  // namespace kx::lm
