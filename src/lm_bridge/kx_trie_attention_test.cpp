/*
 * Runs the attention operator inside one-node graphs and compares its outputs with a slow
 * double-precision calculation, then checks the helpers that pick positions, threads and loops
 * without a graph. A case goes from its sizes to random inputs, to a session opened on a private
 * copy of a prebuilt graph, and to outputs compared value by value. The tensors borrow the test's
 * vectors, so those must stay alive and unresized during a run. The switch for the portable loop
 * is an environment variable read when kernels are created, so it has to be set before the session
 * opens.
 */
#include "lm_bridge/kx_trie_attention.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "lm_bridge/kx_lm_model.h"
#include "lm_bridge/testing/kx_lm_test_models.h"
#include "platform/kx_cpu_state.h"

namespace kx::lm {
namespace {

using kx::testing::make_char_lm;

// Every test here reaches the runtime by name, after it was loaded by path.
const bool g_runtime_loaded = (kx::testing::preload_onnxruntime(), true);

// Sizes that fix the shapes of a whole run. For {2, 8, 7, 9} the input has 9 rows of 3 * 2 * 8 =
// 48 floats, the past has 2 * 2 * 7 * 8 = 224 floats and the mask has 9 * 16 = 144 entries.
struct TkxOpCase {
  std::size_t heads, head_size, past, tokens;
};

// Straightforward attention in double precision.
void reference_attention(const TkxOpCase& c, const std::vector<float>& qkv, const std::vector<std::int32_t>& mask,
                         const std::vector<float>& past, std::vector<double>& out) {
  const std::size_t h = c.heads, d = c.head_size, p = c.past, t = c.tokens;
  // The zeros are also the final answer for a token that attends to nothing, because the loop
  // below skips it.
  out.assign(t * h * d, 0.0);
  // Positions below p are past rows, stored head by head; the others are new tokens, whose row
  // holds the queries of all heads, then the keys, then the values. With 2 heads of 8, the key of
  // head 1 starts at float 16 + 8 = 24 of the token's row.
  const auto key = [&](std::size_t head, std::size_t j) -> const float* {
    if (j < p) return &past[(head * p + j) * d];
    return &qkv[(j - p) * 3 * h * d + h * d + head * d];
  };
  // Values lie h head blocks further on in the past and h * d floats further on in a token's row,
  // so head 1 of 2 heads of 8 starts at 32 + 8 = 40.
  const auto value = [&](std::size_t head, std::size_t j) -> const float* {
    if (j < p) return &past[((h + head) * p + j) * d];
    return &qkv[(j - p) * 3 * h * d + 2 * h * d + head * d];
  };
  for (std::size_t i = 0; i < t; ++i)
    for (std::size_t head = 0; head < h; ++head) {
      std::vector<std::size_t> cols;
      // The bound stops at the token's own column, which is how later new tokens are left out even
      // when the mask names them. With 3 past rows, new token 1 can reach columns 0 to 4.
      for (std::size_t j = 0; j <= p + i; ++j)
        if (mask[i * (p + t) + j] != 0) cols.push_back(j);
      if (cols.empty()) continue;
      std::vector<double> s;
      // Tracks the largest score. Subtracting it before the exponential makes the largest term
      // exactly 1, so the sum can neither overflow nor become zero.
      double m = -1e300;
      for (auto j : cols) {
        double dot = 0;
        for (std::size_t k = 0; k < d; ++k) dot += double(qkv[i * 3 * h * d + head * d + k]) * key(head, j)[k];
        s.push_back(dot / std::sqrt(double(d)));
        m = std::max(m, s.back());
      }
      double sum = 0;
      // The assignment inside the sum replaces each score by its unnormalised weight; the next
      // loop divides by the sum.
      for (auto& x : s) sum += (x = std::exp(x - m));
      for (std::size_t n = 0; n < cols.size(); ++n)
        for (std::size_t k = 0; k < d; ++k) out[(i * h + head) * d + k] += s[n] / sum * value(head, cols[n])[k];
    }
}

// Wraps vectors as runtime tensors, runs the graph and hands out sessions. The test framework
// makes a new fixture object for each test, so whatever must last longer is static.
class TkxTrieAttentionTest : public ::testing::Test {
 protected:
  TkxOrtValue tensor(std::vector<float>& data, std::vector<std::int64_t> shape) {
    return wrap(data.data(), data.size() * sizeof(float), shape, kOrtTensorFloat);
  }
  TkxOrtValue tensor(std::vector<std::int32_t>& data, std::vector<std::int64_t> shape) {
    return wrap(data.data(), data.size() * sizeof(std::int32_t), shape, kOrtTensorInt32);
  }
  TkxOrtValue wrap(void* data, std::size_t bytes, const std::vector<std::int64_t>& shape, int type) {
    OrtMemoryInfo* info = nullptr;
    ort_check(ort_api().CreateCpuMemoryInfo(kOrtArenaAllocator, kOrtMemTypeDefault, &info));
    TkxOrtValue v;
    // The runtime uses the given buffer without copying it. An empty vector may have a null data
    // pointer, so m_dummy supplies a real address to go with the zero byte count.
    OrtStatus* s = ort_api().CreateTensorWithDataAsOrtValue(info, data ? data : &m_dummy, bytes, shape.data(),
                                                            shape.size(), type, v.out());
    // Released before the status is checked, because ort_check throws on failure and would skip
    // the release.
    ort_api().ReleaseMemoryInfo(info);
    ort_check(s);
    return v;
  }
  // Runs the one-node graph; throws TkxLmError with the runtime's message.
  TkxOrtValues run(TkxLmSession& session, std::vector<float>& qkv, std::vector<std::int64_t> qkv_shape,
                   std::vector<std::int32_t>& mask, std::vector<std::int64_t> mask_shape, std::vector<float>& past,
                   std::vector<std::int64_t> past_shape) {
    TkxOrtValue in[3] = {tensor(qkv, qkv_shape), tensor(mask, mask_shape), tensor(past, past_shape)};
    const char* in_names[3] = {"qkv", "mask", "past"};
    const char* out_names[2] = {"out", "present"};
    const OrtValue* values[3] = {in[0].get(), in[1].get(), in[2].get()};
    // Null entries ask the runtime to allocate the outputs itself; their order follows out_names.
    OrtValue* outs[2] = {nullptr, nullptr};
    ort_check(ort_api().Run(session.session, nullptr, in_names, values, 3, out_names, 2, outs));
    TkxOrtValues result;
    result.emplace_back(outs[0]);
    result.emplace_back(outs[1]);
    return result;
  }
  // Takes 1 to 3 heads, the counts the batch below builds graphs for. A null `plain` leaves the
  // environment as it is while the session opens.
  std::shared_ptr<TkxLmSession> op_session(std::size_t heads, const std::string& name, const char* plain = nullptr) {
    // One graph per head count; sessions are shared by path, so each test
    // session gets a copy under its own name.
    const std::string built = m_folder.file("built_" + std::to_string(heads) + ".onnx");
    // One graph's presence stands for the whole batch, so the first call builds all four files
    // with a single start of the builder and later calls just copy.
    if (!std::filesystem::exists(built)) {
      std::vector<kx::testing::TkxModelBuild> builds;
      for (int h = 1; h <= 3; ++h)
        builds.push_back({"op", m_folder.file("built_" + std::to_string(h) + ".onnx"), "--heads " + std::to_string(h)});
      builds.push_back({"op", m_folder.file("zero_heads.onnx"), "--heads 2 --num-heads-attr 0"});
      kx::testing::make_char_lms(builds, m_folder.file("builds.txt"));
    }
    const std::string path = m_folder.file(name);
    std::filesystem::copy_file(built, path, std::filesystem::copy_options::overwrite_existing);
    // Must come before open_session, since the choice of loop is made when the kernel is created;
    // changing the variable afterwards would not affect this session.
    if (plain) setenv("VIRELUNE_LM_PLAIN_ATTENTION", plain, 1);
    auto session = open_session(path, 2);
    unsetenv("VIRELUNE_LM_PLAIN_ATTENTION");
    return session;
  }

  float m_dummy = 0;
  // One folder for the program: the graphs are built once.
  static kx::TkxTempFolder& folder() {
    static kx::TkxTempFolder shared("kx_trie_attention");
    return shared;
  }
  kx::TkxTempFolder& m_folder = folder();
};

struct TkxOpInputs {
  std::vector<float> qkv, past;
  std::vector<std::int32_t> mask;
};

// A fixed seed gives the same inputs on each run, so a failure can be repeated. Roughly two thirds
// of the mask entries are set before the first two rows are overwritten.
TkxOpInputs random_inputs(const TkxOpCase& c, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> normal(0.0F, 1.0F);
  TkxOpInputs in;
  in.qkv.resize(c.tokens * 3 * c.heads * c.head_size);
  for (auto& x : in.qkv) x = normal(rng);
  in.past.resize(2 * c.heads * c.past * c.head_size);
  for (auto& x : in.past) x = normal(rng);
  in.mask.resize(c.tokens * (c.past + c.tokens));
  for (auto& x : in.mask) x = rng() % 3 != 0 ? 1 : 0;
  // Row 0 sees nothing; row 1 sees everything, later new tokens included.
  if (c.tokens > 1)
    for (std::size_t j = 0; j < c.past + c.tokens; ++j) {
      in.mask[j] = 0;
      // Row 1 starts one full mask width, past plus new tokens, after row 0.
      in.mask[(c.past + c.tokens) + j] = 1;
    }
  return in;
}

TEST_F(TkxTrieAttentionTest, MatchesTheReferenceOnBothLoops) {
  const TkxOpCase cases[] = {
      {2, 12, 3, 5},    // head size 12: the portable loop even with AVX2
      {2, 8, 0, 6},     // no past rows
      {2, 8, 7, 9},     // AVX2 loop, past and new rows
      {1, 8, 4, 4},     // one head: on the calling thread
      {2, 64, 30, 12},  // enough positions to go to the thread pool
      {3, 16, 2, 11},   // blocks of four rows with a remainder
  };
  // Keeps counting across both passes, so the twelve sessions get the names op0 to op11. It is
  // already incremented when the seed is formed, which gives seeds 8 to 19 and different data in
  // each pass.
  std::size_t index = 0;
  // "1" forces the portable loop; "0" leaves the choice to the processor and the head size.
  for (const char* plain : {"1", "0"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "plain=" << plain << " heads=" << c.heads << " D=" << c.head_size
                                        << " P=" << c.past << " T=" << c.tokens);
      auto session = op_session(c.heads, "op" + std::to_string(index++) + ".onnx", plain);
      TkxOpInputs in = random_inputs(c, 7 + static_cast<unsigned>(index));
      const auto h = static_cast<std::int64_t>(c.heads), d = static_cast<std::int64_t>(c.head_size);
      const auto p = static_cast<std::int64_t>(c.past), t = static_cast<std::int64_t>(c.tokens);
      auto out = run(*session, in.qkv, {1, t, 3 * h * d}, in.mask, {1, t, p + t}, in.past, {2, 1, h, p, d});
      std::vector<double> expected;
      reference_attention(c, in.qkv, in.mask, in.past, expected);
      // The shapes are asserted first because the loops below index the raw output by these sizes.
      ASSERT_EQ(value_shape(out[0].get()), (std::vector<std::int64_t>{1, t, h * d}));
      ASSERT_EQ(value_shape(out[1].get()), (std::vector<std::int64_t>{2, 1, h, t, d}));
      const float* got = value_data<float>(out[0].get());
      // The operator works in float and the reference in double, hence a tolerance here and exact
      // equality for the copied keys and values below.
      for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(got[i], expected[i], 2e-5) << "at " << i;
      // Row 0 attends to nothing: zeros.
      for (std::int64_t k = 0; k < h * d; ++k) EXPECT_EQ(got[k], 0.0F);
      const float* present = value_data<float>(out[1].get());
      // The second output holds new tokens without the past, regrouped from token order to head
      // order, keys before values. For 2 heads of 12 and 5 tokens, the key of head 1, token 2
      // moves from float 144 + 24 + 12 = 180 to (5 + 2) * 12 = 84.
      for (std::size_t head = 0; head < c.heads; ++head)
        for (std::size_t i = 0; i < c.tokens; ++i)
          for (std::size_t k = 0; k < c.head_size; ++k) {
            const std::size_t row = i * 3 * c.heads * c.head_size;
            ASSERT_EQ(present[(head * c.tokens + i) * c.head_size + k],
                      in.qkv[row + c.heads * c.head_size + head * c.head_size + k]);
            ASSERT_EQ(present[((c.heads + head) * c.tokens + i) * c.head_size + k],
                      in.qkv[row + 2 * c.heads * c.head_size + head * c.head_size + k]);
          }
    }
  }
}

TEST_F(TkxTrieAttentionTest, ZeroTokensGiveEmptyOutputs) {
  auto session = op_session(2, "empty.onnx");
  // Three past rows remain although there are no new tokens, so the empty outputs must come from
  // the token count alone.
  std::vector<float> qkv, past(2 * 2 * 3 * 8, 0.5F);
  std::vector<std::int32_t> mask;
  auto out = run(*session, qkv, {1, 0, 48}, mask, {1, 0, 3}, past, {2, 1, 2, 3, 8});
  EXPECT_EQ(value_shape(out[0].get()), (std::vector<std::int64_t>{1, 0, 16}));
  EXPECT_EQ(value_shape(out[1].get()), (std::vector<std::int64_t>{2, 1, 2, 0, 8}));
}

TEST_F(TkxTrieAttentionTest, ShapeFaultsFailTheRunWithTheirMessage) {
  auto session = op_session(2, "shapes.onnx");
  // Each entry breaks one shape: 40 is not a multiple of 3 * 2 heads, the second past has four
  // dimensions instead of five, and the third mask has 3 columns where 0 + 2 are needed.
  struct Case {
    std::vector<std::int64_t> qkv, mask, past;
    const char* message;
  } cases[] = {
      {{1, 2, 40}, {1, 2, 2}, {2, 1, 2, 0, 8}, "TrieAttention: qkv must be [1, tokens, 3 * heads * head size]"},
      {{1, 2, 48}, {1, 2, 2}, {2, 2, 0, 8}, "TrieAttention: past must be [2, 1, heads, tokens, head size]"},
      {{1, 2, 48}, {1, 2, 3}, {2, 1, 2, 0, 8}, "TrieAttention: mask must be [1, tokens, past tokens + tokens]"},
  };
  for (const auto& c : cases) {
    // Buffers are sized from the faulty shapes so that creating the tensors succeeds and the
    // operator is what rejects them. Each past shape has a zero dimension, so that vector stays
    // empty.
    std::vector<float> qkv(static_cast<std::size_t>(c.qkv[1] * c.qkv[2]), 0.1F), past;
    std::vector<std::int32_t> mask(static_cast<std::size_t>(c.mask[1] * c.mask[2]), 1);
    try {
      run(*session, qkv, c.qkv, mask, c.mask, past, c.past);
      ADD_FAILURE() << "no failure for " << c.message;
    } catch (const TkxLmError& e) {
      // Searches for the text instead of comparing it whole, since the runtime may add its own
      // words around it.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST_F(TkxTrieAttentionTest, NonPositiveHeadCountFailsTheKernel) {
  op_session(2, "unused.onnx");  // builds the graphs
  const std::string path = m_folder.file("zero_heads.onnx");
  try {
    // The kernel is created with the session, so the bad attribute has to fail here, before any
    // run.
    open_session(path, 1);
    ADD_FAILURE() << "session created";
  } catch (const TkxLmError& e) {
    EXPECT_NE(std::string(e.what()).find("TrieAttention: num_heads must be positive"), std::string::npos) << e.what();
  }
}

TEST(TkxTrieAttentionSwitches, PlainSwitchActsOnlyOnExactlyOne) {
  // Without AVX2 the answer is false for each value, and the rows expecting true could not hold.
  if (!cpu_has_avx2_fma()) GTEST_SKIP() << "no AVX2 on this processor";
  const struct {
    const char* value;
    // The values "11" and "1 " show that the whole string is compared, not its first character.
    bool avx2;
  } cases[] = {{nullptr, true}, {"1", false}, {"0", true}, {"11", true}, {"1 ", true}};
  for (const auto& c : cases) {
    if (c.value)
      setenv("VIRELUNE_LM_PLAIN_ATTENTION", c.value, 1);
    else
      unsetenv("VIRELUNE_LM_PLAIN_ATTENTION");
    EXPECT_EQ(attention_kernel_uses_avx2(), c.avx2) << (c.value ? c.value : "(unset)");
  }
  unsetenv("VIRELUNE_LM_PLAIN_ATTENTION");
}

TEST(TkxTrieAttentionSwitches, HeadsGoToThePoolFrom2048PositionValues) {
  // The product of positions and head size is compared with the limit: 30 * 64 = 1920 stays below,
  // 40 * 64 = 2560 passes. Heads are not multiplied in, but a single head has nothing to share out
  // and stays on the calling thread.
  EXPECT_FALSE(attention_runs_in_parallel(30, 64, 2));  // 1920
  EXPECT_TRUE(attention_runs_in_parallel(40, 64, 2));
  EXPECT_FALSE(attention_runs_in_parallel(40, 64, 1));
}

TEST(TkxTrieAttentionPositions, LaterNewTokensAreNeverAttended) {
  // P = 1, T = 2: row 0 names the later token, row 1 names everything.
  const std::vector<std::int32_t> mask = {1, 1, 1, 0, 1, 1};
  std::vector<std::uint32_t> positions;
  std::vector<std::uint64_t> offsets;
  std::size_t longest = 0;
  build_attended_positions(mask.data(), 2, 1, positions, offsets, longest);
  // Past and new rows share one numbering. Row 0 may reach columns 0 and 1 and loses column 2; row
  // 1 is {0, 1, 1} and keeps 1 and 2. The offsets mark where each row's run begins and ends, so
  // row 1 is entries 2 to 3.
  EXPECT_EQ(positions, (std::vector<std::uint32_t>{0, 1, 1, 2}));
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, 2, 4}));
  EXPECT_EQ(longest, 2U);
}

TEST(TkxOrtApiTest, StatusRoundTripAndBuildInfo) {
  const TkxOrtApi& api = ort_api();
  OrtStatus* s = api.CreateStatus(kOrtFail, "forty two");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(api.GetErrorCode(s), kOrtFail);
  EXPECT_STREQ(api.GetErrorMessage(s), "forty two");
  // Released after the comparisons, because the message text belongs to the status.
  api.ReleaseStatus(s);
  try {
    ort_check(api.CreateStatus(kOrtFail, "from the runtime"));
    ADD_FAILURE();
  } catch (const TkxLmError& e) {
    EXPECT_STREQ(e.what(), "from the runtime");
  }
  // A null status is how the runtime reports success.
  EXPECT_NO_THROW(ort_check(nullptr));
  // A member far down the table: the places before it are counted right.
  EXPECT_EQ(std::string(api.GetBuildInfoString()).rfind("ORT Build Info", 0), 0U);
}

}  // namespace
}  // namespace kx::lm
