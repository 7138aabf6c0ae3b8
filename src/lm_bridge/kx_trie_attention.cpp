/*
 * Implements an ONNX Runtime operator for multi-head attention in which each token attends only to
 * the positions its mask row allows. op_compute checks the shapes, turns the mask into lists of
 * positions and runs run_attention_head for each head, in a loop or on the runtime's threads. A
 * head first copies its keys and values into the present output, then scores, normalises and sums
 * them with plain or AVX2 code. Heads share one work record that they only read, and write to
 * separate parts of the outputs, so they need no lock.
 */
#include "lm_bridge/kx_trie_attention.h"

#include <immintrin.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "platform/kx_cpu_state.h"

namespace kx::lm {

namespace {

// Start of a row's running maximum; any finite score is at least this large.
constexpr float kLowestScore = -3.4028235e38F;

struct TkxAttentionKernel {
  std::int64_t num_heads = 0;
  // Settled when the kernel is created, so a later change of the environment variable does not
  // affect it.
  bool use_avx2 = false;
};

// Per-thread score buffer, only ever grown.
std::vector<float>& score_buffer(std::size_t at_least) {
  thread_local std::vector<float> buffer;
  // Growing may move the buffer, so pointers from an earlier call become invalid. Without growth
  // the old scores stay in it, and callers must write a slot before relying on it.
  if (buffer.size() < at_least) buffer.assign(at_least, 0.0F);
  return buffer;
}

// Position j counts the past tokens first, then those of this call: with 3 past tokens, j = 4 is
// row 1 of the head in present. With no past tokens, w.past is never touched.
const float* key_row(const TkxAttentionWork& w, std::size_t head, std::uint32_t j) {
  if (j < w.past_tokens) return w.past + (head * w.past_tokens + j) * w.head_size;
  return w.present + (head * w.tokens + (j - w.past_tokens)) * w.head_size;
}

// Values lie behind the keys of all heads, hence heads + head. With 2 heads and 3 past tokens,
// head 1 at j = 2 is row (2 + 1) * 3 + 2 = 11 of past.
const float* value_row(const TkxAttentionWork& w, std::size_t head, std::uint32_t j) {
  if (j < w.past_tokens) return w.past + ((w.heads + head) * w.past_tokens + j) * w.head_size;
  return w.present + ((w.heads + head) * w.tokens + (j - w.past_tokens)) * w.head_size;
}

void attend_rows_plain(const TkxAttentionWork& w, std::size_t head, float* scores) {
  const std::size_t d = w.head_size;
  // A row of qkv holds the queries of all heads, then all keys, then all values, each part heads *
  // d wide.
  const std::size_t width = 3 * w.heads * d;
  const float scale = 1.0F / std::sqrt(static_cast<float>(d));
  for (std::size_t t = 0; t < w.tokens; ++t) {
    const float* q = w.qkv + t * width + head * d;
    float* out = w.out + t * w.heads * d + head * d;
    // The values are added onto out below, so it must start at zero. A token that attends to
    // nothing keeps this zero row, and leaving early avoids a division by a zero sum.
    std::memset(out, 0, d * sizeof(float));
    const std::uint64_t begin = w.offsets[t];
    const std::uint64_t end = w.offsets[t + 1];
    if (begin == end) continue;
    float m = kLowestScore;
    for (std::uint64_t k = begin; k < end; ++k) {
      const float* key = key_row(w, head, w.positions[k]);
      float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      std::size_t c = 0;
      // Four separate sums take four elements at a time and the loop after them takes the rest: d
      // = 6 makes one pass here and two single steps.
      for (; c + 4 <= d; c += 4) {
        s0 += q[c] * key[c];
        s1 += q[c + 1] * key[c + 1];
        s2 += q[c + 2] * key[c + 2];
        s3 += q[c + 3] * key[c + 3];
      }
      float s = (s0 + s1) + (s2 + s3);
      for (; c < d; ++c) s += q[c] * key[c];
      s *= scale;
      scores[k - begin] = s;
      if (s > m) m = s;
    }
    float sum = 0.0F;
    for (std::uint64_t k = begin; k < end; ++k) {
      // Subtracting the maximum makes the largest term exp(0) = 1, so no term overflows and the
      // sum is at least 1. Scores 100 and 99 become 1 and 0.368, giving weights of about 0.731 and
      // 0.269, whereas exp(100) does not fit a float.
      const float e = std::exp(scores[k - begin] - m);
      scores[k - begin] = e;
      sum += e;
    }
    const float inv = 1.0F / sum;
    for (std::uint64_t k = begin; k < end; ++k) {
      const float weight = scores[k - begin] * inv;
      const float* v = value_row(w, head, w.positions[k]);
      std::size_t c = 0;
      // Fixed inner counts suit vector code; d = 22 is handled as 16, then 4, then 2 single
      // elements.
      for (; c + 16 <= d; c += 16)
        for (std::size_t i = 0; i < 16; ++i) out[c + i] += weight * v[c + i];
      for (; c + 4 <= d; c += 4)
        for (std::size_t i = 0; i < 4; ++i) out[c + i] += weight * v[c + i];
      for (; c < d; ++c) out[c] += weight * v[c];
    }
  }
}

__attribute__((target("avx2,fma"))) inline float horizontal_sum(__m256 v) {
  const __m128 lo = _mm256_castps256_ps128(v);
  const __m128 hi = _mm256_extractf128_ps(v, 1);
  // Folds eight lanes to four, two and one. Lanes 1 to 8 give 6, 8, 10, 12, then 16 and 20, then
  // 36.
  __m128 s = _mm_add_ps(lo, hi);
  s = _mm_add_ps(s, _mm_movehl_ps(s, s));
  s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
  return _mm_cvtss_f32(s);
}

// exp on 8 lanes (Cephes single precision).
__attribute__((target("avx2,fma"))) inline __m256 exp8(__m256 x) {
  // Keeps n at -126 or above, so the exponent built below stays that of a normal float. There is
  // no upper clamp: the caller subtracts the row's maximum, so the lanes it keeps are never above
  // zero.
  x = _mm256_max_ps(x, _mm256_set1_ps(-87.33654F));
  // Splits x into n * ln 2 + r with a small r, so that exp(x) = 2^n * exp(r). For x = -1, n is -1
  // and r is about -0.307; exp(r) is about 0.736, and half of that is 0.368.
  const __m256 n =
      _mm256_round_ps(_mm256_mul_ps(x, _mm256_set1_ps(1.442695F)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  // ln 2 is subtracted in two parts, 0.693359375 and a small correction of the opposite sign. The
  // first has few significant bits, so its product with n is exact and r keeps its precision.
  __m256 r = _mm256_fnmadd_ps(n, _mm256_set1_ps(0.693359375F), x);
  r = _mm256_fmadd_ps(n, _mm256_set1_ps(0.00021219444F), r);
  // Horner steps for the terms from r squared upwards; 1 + r is added last.
  __m256 p = _mm256_set1_ps(0.00019875691F);
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(0.0013981999F));
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(0.0083334520F));
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(0.041665796F));
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(0.16666666F));
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(0.5F));
  const __m256 r2 = _mm256_mul_ps(r, r);
  __m256 e = _mm256_fmadd_ps(p, r2, _mm256_add_ps(r, _mm256_set1_ps(1.0F)));
  // Writes n + 127 straight into the exponent bits, which makes the float 2^n: n = -1 stores 126
  // and gives 0.5.
  const __m256i bits = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
  return _mm256_mul_ps(e, _mm256_castsi256_ps(bits));
}

// Requires d to be a multiple of 8. After the steps of 16 either nothing or exactly 8 elements
// remain, as with d = 24, and the last load reads all 8 of them.
__attribute__((target("avx2,fma"))) float dot_avx2(const float* q, const float* k, std::size_t d) {
  __m256 a0 = _mm256_setzero_ps();
  __m256 a1 = _mm256_setzero_ps();
  std::size_t c = 0;
  for (; c + 16 <= d; c += 16) {
    a0 = _mm256_fmadd_ps(_mm256_loadu_ps(q + c), _mm256_loadu_ps(k + c), a0);
    a1 = _mm256_fmadd_ps(_mm256_loadu_ps(q + c + 8), _mm256_loadu_ps(k + c + 8), a1);
  }
  if (c < d) a0 = _mm256_fmadd_ps(_mm256_loadu_ps(q + c), _mm256_loadu_ps(k + c), a0);
  return horizontal_sum(_mm256_add_ps(a0, a1));
}

// Takes the tokens in blocks of four, first computing the weights of the block's rows and then
// their outputs. Requires a head size that is a multiple of 8 and a score buffer with room for
// four padded rows.
__attribute__((target("avx2,fma"))) void attend_rows_avx2(const TkxAttentionWork& w, std::size_t head, float* scores) {
  const std::size_t d = w.head_size;
  const std::size_t width = 3 * w.heads * d;
  const float scale = 1.0F / std::sqrt(static_cast<float>(d));
  // Each row's slot is rounded up to whole groups of 8, so the last 8-wide store of a row cannot
  // spill into the next one. A longest row of 13 gives a stride of 16.
  const std::size_t stride = (w.longest_row + 7) / 8 * 8;
  for (std::size_t block = 0; block < w.tokens; block += 4) {
    const std::size_t rows = std::min<std::size_t>(4, w.tokens - block);
    // Scores and weights of the block's rows.
    for (std::size_t r = 0; r < rows; ++r) {
      const std::size_t t = block + r;
      const float* q = w.qkv + t * width + head * d;
      float* s = scores + r * stride;
      const std::uint64_t begin = w.offsets[t];
      const std::size_t n = w.offsets[t + 1] - begin;
      // Skips the division by a zero sum; the second pass then stores plain zeros for this token.
      if (n == 0) continue;
      float m = kLowestScore;
      for (std::size_t k = 0; k < n; ++k) {
        s[k] = dot_avx2(q, key_row(w, head, w.positions[begin + k]), d) * scale;
        if (s[k] > m) m = s[k];
      }
      const __m256 mv = _mm256_set1_ps(m);
      __m256 sum = _mm256_setzero_ps();
      for (std::size_t k = 0; k < n; k += 8) {
        __m256 e = exp8(_mm256_sub_ps(_mm256_loadu_ps(s + k), mv));
        // The last group may reach past the row into leftover scores. With n = 13 and k = 8 the
        // limit is 5, so lanes 0 to 4 stay and the others become zero before they can enter the
        // sum.
        if (k + 8 > n) {
          const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
          const __m256i limit = _mm256_set1_epi32(static_cast<int>(n - k));
          e = _mm256_and_ps(e, _mm256_castsi256_ps(_mm256_cmpgt_epi32(limit, lane)));
        }
        _mm256_storeu_ps(s + k, e);
        sum = _mm256_add_ps(sum, e);
      }
      const float inv = 1.0F / horizontal_sum(sum);
      for (std::size_t k = 0; k < n; ++k) s[k] *= inv;
    }
    // Weighted values.
    for (std::size_t r = 0; r < rows; ++r) {
      const std::size_t t = block + r;
      float* out = w.out + t * w.heads * d + head * d;
      const float* s = scores + r * stride;
      const std::uint64_t begin = w.offsets[t];
      const std::size_t n = w.offsets[t + 1] - begin;
      std::size_t c = 0;
      // Walks all attended positions for one strip of 64 elements, so the sums stay in registers
      // and out is written once per strip. With d = 72, one strip is done here and the last 8
      // elements below.
      for (; c + 64 <= d; c += 64) {
        __m256 acc[8];
        for (auto& a : acc) a = _mm256_setzero_ps();
        for (std::size_t k = 0; k < n; ++k) {
          const __m256 weight = _mm256_set1_ps(s[k]);
          const float* v = value_row(w, head, w.positions[begin + k]) + c;
          for (int i = 0; i < 8; ++i) acc[i] = _mm256_fmadd_ps(weight, _mm256_loadu_ps(v + 8 * i), acc[i]);
        }
        for (int i = 0; i < 8; ++i) _mm256_storeu_ps(out + c + 8 * i, acc[i]);
      }
      for (; c < d; c += 8) {
        __m256 acc = _mm256_setzero_ps();
        for (std::size_t k = 0; k < n; ++k)
          acc = _mm256_fmadd_ps(_mm256_set1_ps(s[k]), _mm256_loadu_ps(value_row(w, head, w.positions[begin + k]) + c),
                                acc);
        _mm256_storeu_ps(out + c, acc);
      }
    }
  }
}

// ---- the operator description ----

const char* op_name(const OrtCustomOp*) { return "TrieAttention"; }
// A null provider name stands for the CPU provider.
const char* op_provider(const OrtCustomOp*) { return nullptr; }
std::size_t op_input_count(const OrtCustomOp*) { return 3; }
// Input 0 is qkv, 1 the int32 mask and 2 the past keys and values; op_compute reads them in this
// order.
int op_input_type(const OrtCustomOp*, std::size_t i) { return i == 1 ? kOrtTensorInt32 : kOrtTensorFloat; }
std::size_t op_output_count(const OrtCustomOp*) { return 2; }
int op_output_type(const OrtCustomOp*, std::size_t) { return kOrtTensorFloat; }
int op_characteristic(const OrtCustomOp*, std::size_t) { return kOrtCharacteristicRequired; }
int op_memory_type(const OrtCustomOp*, std::size_t) { return kOrtMemTypeDefault; }
// Answers the four variadic questions alike; op_characteristic declares the inputs and outputs as
// required, so none is variadic.
int op_one(const OrtCustomOp*) { return 1; }
int op_start_version(const OrtCustomOp*) { return 1; }
// The largest 32-bit int, which leaves the version range open at the top.
int op_end_version(const OrtCustomOp*) { return 2147483647; }

OrtStatus* fail(const TkxOrtApi& api, const std::string& message) {
  return api.CreateStatus(kOrtFail, message.c_str());
}

OrtStatus* op_create_kernel(const OrtCustomOp*, const void* api_table, const OrtKernelInfo* info, void** kernel) {
  const TkxOrtApi api(api_table);
  // Exceptions must not cross the runtime's C interface, so they are turned into a status here and
  // in op_compute.
  try {
    std::int64_t heads = 0;
    if (OrtStatus* s = api.KernelInfoGetAttribute_int64(info, "num_heads", &heads)) return s;
    if (heads <= 0) return fail(api, "TrieAttention: num_heads must be positive");
    // Allocated only after the attribute has passed its checks, so those error returns leave
    // nothing to free. The runtime hands the pointer back to op_destroy_kernel.
    auto* k = new TkxAttentionKernel;
    k->num_heads = heads;
    k->use_avx2 = attention_kernel_uses_avx2();
    *kernel = k;
    return nullptr;
  } catch (const std::exception& e) {
    return fail(api, e.what());
  }
}

void op_destroy_kernel(void* kernel) { delete static_cast<TkxAttentionKernel*>(kernel); }

struct TkxShapeOf {
  const TkxOrtApi& api;
  OrtStatus* read(const OrtValue* v, std::vector<std::int64_t>& dims) const {
    OrtTensorTypeAndShapeInfo* info = nullptr;
    if (OrtStatus* s = api.GetTensorTypeAndShape(v, &info)) return s;
    std::size_t n = 0;
    OrtStatus* s = api.GetDimensionsCount(info, &n);
    // A failed query does not return at once, because info must be released on either path.
    if (s == nullptr) {
      dims.assign(n, 0);
      s = api.GetDimensions(info, dims.data(), n);
    }
    api.ReleaseTensorTypeAndShapeInfo(info);
    return s;
  }
};

void head_task(void* user, std::size_t head) { run_attention_head(*static_cast<const TkxAttentionWork*>(user), head); }

OrtStatus* op_compute(void* kernel_ptr, OrtKernelContext* context) {
  const TkxOrtApi& api = ort_api();
  try {
    const auto* kernel = static_cast<const TkxAttentionKernel*>(kernel_ptr);
    const TkxShapeOf shape{api};
    const OrtValue* in[3] = {nullptr, nullptr, nullptr};
    std::vector<std::int64_t> dims[3];
    for (std::size_t i = 0; i < 3; ++i) {
      if (OrtStatus* s = api.KernelContext_GetInput(context, i, &in[i])) return s;
      if (OrtStatus* s = shape.read(in[i], dims[i])) return s;
    }
    const auto h = kernel->num_heads;
    const auto& q = dims[0];
    // This check makes the division below exact: with 2 heads, a last dimension of 48 gives a head
    // size of 8.
    if (q.size() != 3 || q[0] != 1 || q[1] < 0 || q[2] <= 0 || q[2] % (3 * h) != 0)
      return fail(api, "TrieAttention: qkv must be [1, tokens, 3 * heads * head size]");
    const std::int64_t t_count = q[1];
    const std::int64_t d = q[2] / 3 / h;
    const auto& p = dims[2];
    if (p.size() != 5 || p[0] != 2 || p[1] != 1 || p[2] != h || p[3] < 0 || p[4] != d)
      return fail(api, "TrieAttention: past must be [2, 1, heads, tokens, head size]");
    const std::int64_t past_count = p[3];
    const auto& m = dims[1];
    if (m.size() != 3 || m[0] != 1 || m[1] != t_count || m[2] != past_count + t_count)
      return fail(api, "TrieAttention: mask must be [1, tokens, past tokens + tokens]");
    const std::int64_t out_dims[3] = {1, t_count, h * d};
    // Present holds the keys and values of this call's tokens only, without the past ones.
    const std::int64_t present_dims[5] = {2, 1, h, t_count, d};
    OrtValue* out = nullptr;
    OrtValue* present = nullptr;
    if (OrtStatus* s = api.KernelContext_GetOutput(context, 0, out_dims, 3, &out)) return s;
    if (OrtStatus* s = api.KernelContext_GetOutput(context, 1, present_dims, 5, &present)) return s;
    // Comes after both outputs have been requested, so they exist even when empty.
    if (t_count == 0) return nullptr;

    TkxAttentionWork work;
    // The AVX2 code reads whole groups of 8, so a head size such as 12 takes the plain path.
    work.fast = kernel->use_avx2 && d % 8 == 0;
    void* data = nullptr;
    // The accessor takes a non-const value, hence the cast; the inputs are only read.
    if (OrtStatus* s = api.GetTensorMutableData(const_cast<OrtValue*>(in[0]), &data)) return s;
    work.qkv = static_cast<const float*>(data);
    if (OrtStatus* s = api.GetTensorMutableData(const_cast<OrtValue*>(in[1]), &data)) return s;
    const auto* mask = static_cast<const std::int32_t*>(data);
    if (past_count >= 1) {
      if (OrtStatus* s = api.GetTensorMutableData(const_cast<OrtValue*>(in[2]), &data)) return s;
      work.past = static_cast<const float*>(data);
    }
    if (OrtStatus* s = api.GetTensorMutableData(out, &data)) return s;
    work.out = static_cast<float*>(data);
    if (OrtStatus* s = api.GetTensorMutableData(present, &data)) return s;
    work.present = static_cast<float*>(data);

    // Kept per thread so that later calls reuse their capacity.
    thread_local std::vector<std::uint32_t> positions;
    thread_local std::vector<std::uint64_t> offsets;
    work.tokens = static_cast<std::size_t>(t_count);
    work.past_tokens = static_cast<std::size_t>(past_count);
    work.heads = static_cast<std::size_t>(h);
    work.head_size = static_cast<std::size_t>(d);
    build_attended_positions(mask, work.tokens, work.past_tokens, positions, offsets, work.longest_row);
    // Taken only after the lists are complete, since growing could move them. Other threads must
    // go through these pointers, as the same thread_local names would give them their own vectors.
    work.positions = positions.data();
    work.offsets = offsets.data();
    if (!attention_runs_in_parallel(positions.size(), work.head_size, work.heads)) {
      for (std::size_t head = 0; head < work.heads; ++head) run_attention_head(work, head);
      return nullptr;
    }
    // work lives on this stack frame, which is sound because the call returns only when the heads
    // are done.
    return api.KernelContext_ParallelFor(context, head_task, work.heads, 0, &work);
  } catch (const std::bad_alloc&) {
    return fail(api, "TrieAttention: out of memory");
  } catch (const std::exception& e) {
    return fail(api, e.what());
  }
}

}  // namespace

// Packs the mask into one list in which token t owns the entries from offsets[t] up to offsets[t +
// 1]. With 1 past token and the rows 1 1 0 and 1 0 1, positions becomes 0 1 0 2, offsets 0 2 4 and
// longest_row 2.
void build_attended_positions(const std::int32_t* mask, std::size_t tokens, std::size_t past_tokens,
                              std::vector<std::uint32_t>& positions, std::vector<std::uint64_t>& offsets,
                              std::size_t& longest_row) {
  positions.clear();
  offsets.assign(tokens + 1, 0);
  longest_row = 0;
  const std::size_t columns = past_tokens + tokens;
  for (std::size_t t = 0; t < tokens; ++t) {
    const std::int32_t* row = mask + t * columns;
    const std::size_t before = positions.size();
    // Stops at the token's own column, so a token never attends to a later one, whatever the mask
    // holds there.
    for (std::size_t j = 0; j <= past_tokens + t; ++j)
      if (row[j] != 0) positions.push_back(static_cast<std::uint32_t>(j));
    offsets[t + 1] = positions.size();
    longest_row = std::max(longest_row, positions.size() - before);
  }
}

void run_attention_head(const TkxAttentionWork& w, std::size_t head) {
  const std::size_t d = w.head_size;
  const std::size_t width = 3 * w.heads * d;
  for (std::size_t t = 0; t < w.tokens; ++t) {
    const float* row = w.qkv + t * width;
    // Keys and values of all tokens are copied before any scoring, because key_row and value_row
    // read this call's tokens from present.
    std::memcpy(w.present + (head * w.tokens + t) * d, row + w.heads * d + head * d, d * sizeof(float));
    std::memcpy(w.present + ((w.heads + head) * w.tokens + t) * d, row + 2 * w.heads * d + head * d, d * sizeof(float));
  }
  // Room for four rows; the extra 32 covers rounding each up to a multiple of 8, at most 4 * 7 =
  // 28 floats.
  float* scores = score_buffer(4 * w.longest_row + 32).data();
  if (w.fast)
    attend_rows_avx2(w, head, scores);
  else
    attend_rows_plain(w, head, scores);
}

// The product approximates the multiplications per head. At a head size of 64, 32 positions reach
// 2048 and run in parallel, while 31 give 1984 and do not.
bool attention_runs_in_parallel(std::size_t position_count, std::size_t head_size, std::size_t heads) {
  return heads > 1 && position_count * head_size >= 2048;
}

bool attention_kernel_uses_avx2() {
  const char* value = std::getenv("VIRELUNE_LM_PLAIN_ATTENTION");
  // Only the exact value 1 selects the plain code; other values, or none, leave the choice to the
  // processor check.
  const bool plain = value != nullptr && std::strcmp(value, "1") == 0;
  return cpu_has_avx2_fma() && !plain;
}

const OrtCustomOp* trie_attention_op() {
  static const OrtCustomOp op = [] {
    // Value-initialised, so callbacks not set below stay null.
    OrtCustomOp o{};
    o.version = kOrtApiVersion;
    o.GetName = op_name;
    o.GetExecutionProviderType = op_provider;
    o.GetInputType = op_input_type;
    o.GetInputTypeCount = op_input_count;
    o.GetOutputType = op_output_type;
    o.GetOutputTypeCount = op_output_count;
    o.KernelDestroy = op_destroy_kernel;
    o.GetInputCharacteristic = op_characteristic;
    o.GetOutputCharacteristic = op_characteristic;
    o.GetInputMemoryType = op_memory_type;
    o.GetVariadicInputMinArity = op_one;
    o.GetVariadicInputHomogeneity = op_one;
    o.GetVariadicOutputMinArity = op_one;
    o.GetVariadicOutputHomogeneity = op_one;
    o.CreateKernelV2 = op_create_kernel;
    o.KernelComputeV2 = op_compute;
    o.GetStartVersion = op_start_version;
    o.GetEndVersion = op_end_version;
    return o;
  }();
  return &op;
}

}  // namespace kx::lm
