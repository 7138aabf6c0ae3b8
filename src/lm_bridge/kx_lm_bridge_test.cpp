// The bridge library's C interface, loaded from the built shared library and
// run on small models with the real ONNX Runtime.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "lm_bridge/kx_lm_model.h"
#include "lm_bridge/kx_ort_api.h"
#include "lm_bridge/testing/kx_lm_fixture_models.h"
#include "platform/kx_cpu_state.h"
#include "platform/kx_text_codec.h"

namespace kx::testing {
namespace {

std::u16string u16(const std::string& s) { return utf8_to_utf16(s); }

// Asks for a handle without the scoring memo, which runs every call afresh:
// what a kept handle's answers are held against.
struct TkxFreshRuns {};

struct TkxHandle {
  void* h = nullptr;
  explicit TkxHandle(const std::string& dir, int threads = 1) { open(dir, threads); }
  TkxHandle(const std::string& dir, TkxFreshRuns) {
    setenv("VIRELUNE_LM_NO_MEMO", "1", 1);
    open(dir, 1);
    unsetenv("VIRELUNE_LM_NO_MEMO");
  }
  ~TkxHandle() { lm().destroy(h); }
  TkxHandle(const TkxHandle&) = delete;
  TkxHandle& operator=(const TkxHandle&) = delete;

 private:
  void open(const std::string& dir, int threads) {
    char16_t error[256];
    h = lm().create(u16(dir).c_str(), threads, error, 256);
    if (h == nullptr) ADD_FAILURE() << utf16_to_utf8(error);
  }
};

std::string create_error(const std::string& dir, int capacity = 256) {
  std::vector<char16_t> error(static_cast<std::size_t>(std::max(capacity, 1)), u'#');
  void* h = lm().create(u16(dir).c_str(), 1, error.data(), capacity);
  if (h != nullptr) {
    lm().destroy(h);
    return "(created)";
  }
  return utf16_to_utf8(error.data());
}

void write_bytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string u32le(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

std::string vocab_bytes(std::uint32_t n, std::uint32_t t, std::uint32_t v, const std::vector<std::uint32_t>& cps) {
  std::string s = "VIRELM01" + u32le(n) + u32le(t) + u32le(v);
  for (auto cp : cps) s += u32le(cp);
  return s;
}

// A model folder whose graph is the uniform model's, with the given vocabulary.
std::string folder_with_vocab(const std::string& name, const std::string& vocab) {
  const auto& models = TkxLmFixtureModels::get();
  const std::string dir = models.folder().file(name);
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(models.uniform() + "/char_lm.onnx", dir + "/char_lm.onnx",
                             std::filesystem::copy_options::overwrite_existing);
  write_bytes(dir + "/char_lm_vocab.bin", vocab);
  return dir;
}

std::vector<std::uint32_t> uniform_cps() {
  std::vector<std::uint32_t> cps;
  for (char16_t c : std::u16string(u"一二三四五六七八九十ab")) cps.push_back(c);
  return cps;
}

// The file the pages of which the bridge hands back after making a session:
// the runtime library it loaded (an empty or wrong path would release
// nothing, silently).
TEST(TkxLmCreateTest, TheRuntimeLibrarysFileIsKnownOnceItIsLoaded) {
  lm::ort_api();
  const std::string path = lm::ort_library_path();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("libonnxruntime", 0), 0u) << path;
}

TEST(TkxLmCreateTest, VocabularyFaultsAreReported) {
  const auto cps = uniform_cps();
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"bad_magic", "VIRELM02" + u32le(12) + u32le(64) + u32le(14), "invalid character LM vocabulary"},
      {"short_header", vocab_bytes(12, 64, 14, {}).substr(0, 19), "invalid character LM vocabulary header"},
      {"v_not_n_plus_2", vocab_bytes(12, 64, 13, cps), "invalid character LM vocabulary header"},
      {"t_zero", vocab_bytes(12, 0, 14, cps), "invalid character LM vocabulary header"},
      {"t_4097", vocab_bytes(12, 4097, 14, cps), "invalid character LM vocabulary header"},
      // N + 2 wraps to V = 0 in 32 bits: refused, and nothing is allocated.
      {"wrapping_count", vocab_bytes(0xFFFFFFFEu, 64, 0, {}), "invalid character LM vocabulary header"},
      // A count the file cannot hold is refused before its table is sized.
      {"huge_count", vocab_bytes(0x7FFFFFFFu, 64, 0x80000001u, {0x4E00}), "truncated character LM vocabulary"},
      {"missing_entry", vocab_bytes(3, 64, 5, {0x4E00, 0x4E8C}), "truncated character LM vocabulary"},
      {"beyond_unicode", vocab_bytes(2, 64, 4, {0x4E00, 0x110000}), "truncated character LM vocabulary"},
      {"t_4096", vocab_bytes(12, 4096, 14, cps), "(created)"},
  };
  for (const auto& c : cases) EXPECT_EQ(create_error(folder_with_vocab(c.name, c.bytes)), c.message) << c.name;
}

TEST(TkxLmCreateTest, GraphFaultsAreReported) {
  const auto& models = TkxLmFixtureModels::get();
  const struct {
    const char* variant;
    const char* message;
  } cases[] = {
      {"bad-mask-name", "unexpected character LM graph signature"},
      {"bad-vocab-dim", "character LM graph does not match its vocabulary"},
      {"no-metadata", "character LM graph is not in the runtime form (export it as int8_static)"},
      {"other-metadata", "character LM graph is not in the runtime form (export it as int8_static)"},
      {"renamed-emb", "character LM graph: no initializer emb"},
      {"double-emb", "character LM graph: emb is not stored as single-precision bytes in the file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(create_error(models.variant_folder(c.variant)), c.message) << c.variant;
  }
  // No graph file: the runtime's own message.
  const std::string empty = folder_with_vocab("no_graph", vocab_bytes(2, 64, 4, {0x61, 0x62}));
  std::filesystem::remove(empty + "/char_lm.onnx");
  const std::string message = create_error(empty);
  EXPECT_FALSE(message.empty());
  EXPECT_NE(message, "(created)");
  EXPECT_NE(message, "character LM initialization failed");
}

TEST(TkxLmCreateTest, MessagesAreCutToTheCallersCapacity) {
  char16_t error[16];
  EXPECT_EQ(lm().create(u"", 1, error, 16), nullptr);
  EXPECT_EQ(utf16_to_utf8(error), "missing charact");
  EXPECT_EQ(lm().create(nullptr, 1, error, 16), nullptr);
  const std::string dir = folder_with_vocab("cut", vocab_bytes(12, 64, 13, uniform_cps()));
  // "invalid character LM vocabulary header" is 38 units: 15 and a NUL.
  EXPECT_EQ(create_error(dir, 16), "invalid charact");
  EXPECT_EQ(create_error(dir, 1), "");
  EXPECT_EQ(lm().create(u16(dir).c_str(), 1, nullptr, 0), nullptr);
}

class TkxLmScoreTest : public ::testing::Test {
 protected:
  static int score(void* h, const char16_t* context, std::vector<const char16_t*> texts, int min_count, int max_nodes,
                   std::vector<float>& logp, std::string* message = nullptr) {
    logp.assign(texts.size(), 99.0F);
    char16_t error[128] = u"#";
    const int r = lm().score(h, context, texts.data(), static_cast<int>(texts.size()), min_count, max_nodes,
                             logp.data(), 0, error, 128);
    if (message) *message = utf16_to_utf8(error);
    return r;
  }
};

TEST_F(TkxLmScoreTest, ZeroOutputWeightsGiveMinusLnVPerCharacter) {
  TkxHandle model(TkxLmFixtureModels::get().uniform());
  const float per = -std::log(14.0F);
  std::vector<float> logp;
  // Unknown characters and a surrogate pair count as one token each.
  ASSERT_EQ(score(model.h, u"五六", {u"一", u"一二三", u"xyz", u"a\U0001D11Eb"}, 4, 0, logp), 4);
  EXPECT_NEAR(logp[0], per, 1e-5);
  EXPECT_NEAR(logp[1], 3 * per, 1e-5);
  EXPECT_NEAR(logp[2], 3 * per, 1e-5);
  EXPECT_NEAR(logp[3], 3 * per, 1e-5);
}

TEST_F(TkxLmScoreTest, ArgumentFaultsAnswerMinusOneWithoutMessage) {
  TkxHandle model(TkxLmFixtureModels::get().uniform());
  std::vector<const char16_t*> many(257, u"一");
  std::vector<float> logp(257, 7.0F);
  char16_t error[32] = u"#";
  EXPECT_EQ(lm().score(model.h, nullptr, many.data(), 0, 1, 0, logp.data(), 0, error, 32), -1);
  EXPECT_EQ(error[0], 0);
  EXPECT_EQ(lm().score(model.h, nullptr, many.data(), 257, 1, 0, logp.data(), 0, error, 32), -1);
  EXPECT_EQ(lm().score(model.h, nullptr, many.data(), 256, 257, 0, logp.data(), 0, error, 32), -1);
  EXPECT_EQ(lm().score(nullptr, nullptr, many.data(), 1, 1, 0, logp.data(), 0, error, 32), -1);
  const char16_t* with_empty[] = {u"一", u""};
  EXPECT_EQ(lm().score(model.h, nullptr, with_empty, 2, 1, 0, logp.data(), 0, error, 32), -1);
  const char16_t* with_null[] = {u"一", nullptr};
  EXPECT_EQ(lm().score(model.h, nullptr, with_null, 2, 1, 0, logp.data(), 0, error, 32), -1);
  EXPECT_EQ(error[0], 0);
  EXPECT_EQ(logp[0], 7.0F);
  // 256 texts are accepted.
  EXPECT_EQ(lm().score(model.h, nullptr, many.data(), 256, 256, 0, logp.data(), 0, error, 32), 256);

  std::int32_t next[1] = {0};
  std::uint32_t cps[40];
  float next_logp[40];
  const char16_t* one[] = {u"一"};
  // No next requests: absent arrays and any top_k.
  EXPECT_EQ(
      lm().score_next(model.h, nullptr, one, 1, 1, 0, logp.data(), nullptr, 0, 99, nullptr, nullptr, 0, error, 32), 1);
  EXPECT_EQ(lm().score_next(model.h, nullptr, one, 1, 1, 0, logp.data(), next, 1, 33, cps, next_logp, 0, error, 32),
            -1);
  EXPECT_EQ(lm().score_next(model.h, nullptr, one, 1, 1, 0, logp.data(), next, 2, 1, cps, next_logp, 0, error, 32), -1);
  std::uint32_t query[65] = {};
  float query_logp[65];
  EXPECT_EQ(lm().score_query(model.h, nullptr, one, 1, 1, 0, logp.data(), next, 1, 65, query, query_logp, 0, error, 32),
            -1);
  EXPECT_EQ(lm().score_query(model.h, nullptr, one, 1, 1, 0, logp.data(), next, 1, 64, query, query_logp, 0, error, 32),
            1);
  EXPECT_EQ(error[0], 0);
}

TEST_F(TkxLmScoreTest, NodeBudgetStopsLaterTextsAndRefusesTheFirstOnes) {
  TkxHandle model(TkxLmFixtureModels::get().uniform());
  std::vector<float> logp;
  // Context path 4 nodes; texts of 3 new nodes each: 7, 10, then 13 > 10.
  EXPECT_EQ(score(model.h, u"七八九", {u"一二三", u"四五六", u"七八九", u"十ab"}, 1, 10, logp), 2);
  EXPECT_EQ(logp[2], 99.0F);
  // Five texts of 250 characters must all fit in 1024 nodes: they cannot.
  std::u16string long_text(250, u'一');
  std::vector<std::u16string> texts;
  for (char16_t c : std::u16string(u"一二三四五")) {
    texts.push_back(long_text);
    texts.back()[0] = c;
  }
  std::vector<const char16_t*> ptrs;
  for (auto& t : texts) ptrs.push_back(t.c_str());
  std::string message = "#";
  EXPECT_EQ(score(model.h, nullptr, ptrs, 5, 0, logp, &message), -1);
  EXPECT_EQ(message, "");
  EXPECT_EQ(score(model.h, nullptr, ptrs, 4, 0, logp), 4);
  // Longer than max_tokens - 1 (511): refused.
  std::u16string too_long(512, u'一');
  EXPECT_EQ(score(model.h, nullptr, {too_long.c_str()}, 1, 0, logp), -1);
}

TEST_F(TkxLmScoreTest, NextCharactersTakeTheLowerIdOnTiesAndQueriesMarkUnknowns) {
  TkxHandle model(TkxLmFixtureModels::get().biased());
  const char16_t* texts[] = {u"一二", u"三", u"四"};
  float logp[3];
  const std::int32_t next[] = {1, -1, 5};
  std::uint32_t cps[3 * 4];
  float next_logp[3 * 4];
  ASSERT_EQ(lm().score_next(model.h, u"一", texts, 3, 3, 0, logp, next, 3, 4, cps, next_logp, 0, nullptr, 0), 3);
  // Han tokens only ("a" is likelier), 两 before 三 at equal values.
  EXPECT_EQ(cps[0], U'两');
  EXPECT_EQ(cps[1], U'三');
  EXPECT_EQ(cps[2], 0x20000U);
  EXPECT_EQ(cps[3], U'一');
  EXPECT_NEAR(next_logp[0], biased_logp(5), 1e-5);
  EXPECT_FLOAT_EQ(next_logp[0], next_logp[1]);
  for (int k = 4; k < 12; ++k) {
    EXPECT_EQ(cps[k], 0U) << k;
    EXPECT_EQ(next_logp[k], 0.0F) << k;
  }
  EXPECT_NEAR(logp[0], biased_logp(3) + biased_logp(4), 1e-5);

  // One slot left: the lower id takes it. More slots than Han tokens: zeros.
  std::uint32_t all[32];
  float all_logp[32];
  ASSERT_EQ(lm().score_next(model.h, nullptr, texts, 2, 1, 0, logp, next, 1, 32, all, all_logp, 0, nullptr, 0), 2);
  EXPECT_EQ(all[0], U'两');
  EXPECT_EQ(all[7], 0U);
  ASSERT_EQ(lm().score_next(model.h, nullptr, texts, 2, 1, 0, logp, next, 1, 1, all, all_logp, 0, nullptr, 0), 2);
  EXPECT_EQ(all[0], U'两');

  const std::uint32_t query[] = {U'a', 0, U'九', U'，'};
  float query_logp[3 * 4];
  ASSERT_EQ(lm().score_query(model.h, nullptr, texts, 3, 1, 0, logp, next, 3, 4, query, query_logp, 0, nullptr, 0), 3);
  EXPECT_NEAR(query_logp[0], biased_logp(2), 1e-5);  // not limited to Han
  EXPECT_EQ(query_logp[1], -1e30F);
  EXPECT_EQ(query_logp[2], -1e30F);
  EXPECT_NEAR(query_logp[3], biased_logp(9), 1e-5);
  for (int k = 4; k < 12; ++k) EXPECT_EQ(query_logp[k], -1e30F) << k;
}

TEST_F(TkxLmScoreTest, TrieScoresEqualTextsScoredAlone) {
  for (const auto& dir : {TkxLmFixtureModels::get().random(), TkxLmFixtureModels::get().random_plain()}) {
    SCOPED_TRACE(dir);
    TkxHandle batch(dir);
    const std::vector<const char16_t*> texts = {u"我们的", u"我在", u"我在这", u"你好", u"的", u"我们的", u"a，b"};
    std::vector<float> together;
    ASSERT_EQ(score(batch.h, u"这是中国", texts, 7, 0, together), 7);
    EXPECT_EQ(together[0], together[5]);
    TkxHandle alone(dir, TkxFreshRuns{});
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::vector<float> one;
      ASSERT_EQ(score(alone.h, u"这是中国", {texts[i]}, 1, 0, one), 1);
      EXPECT_NEAR(together[i], one[0], 1e-4) << i;
    }
    // A second call on the memoised handle gives the same scores.
    std::vector<float> again;
    ASSERT_EQ(score(batch.h, u"这是中国", texts, 7, 0, again), 7);
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_NEAR(again[i], together[i], 1e-5) << i;
  }
}

TEST(TkxLmCallTest, BusyHandleFailsAtOnceWithoutMessage) {
  TkxHandle model(TkxLmFixtureModels::get().uniform());
  auto* record = static_cast<kx::lm::TkxLmModel*>(model.h);
  std::lock_guard<std::mutex> busy(record->call_lock);
  const char16_t* texts[] = {u"一"};
  float logp[1] = {5.0F};
  char16_t error[32] = u"#";
  EXPECT_EQ(lm().score(model.h, nullptr, texts, 1, 1, 0, logp, 0, error, 32), -1);
  EXPECT_EQ(error[0], 0);
  EXPECT_EQ(logp[0], 5.0F);
  char16_t out[16] = u"#";
  float out_logp[4];
  EXPECT_EQ(lm().continue_text(model.h, nullptr, u"一", 4, out, 16, out_logp, 0, error, 32), -1);
  EXPECT_EQ(out[0], 0);
}

TEST(TkxLmCallTest, FloatingPointStateIsTheSameAfterEveryCall) {
  TkxHandle model(TkxLmFixtureModels::get().random());
  const kx::TkxFloatState before = kx::read_float_state();
  // Round toward zero, flush to zero, divide-by-zero unmasked; x87 invalid unmasked.
  kx::TkxFloatState odd = before;
  odd.sse_csr = (before.sse_csr | 0x6000 | 0x8000) & ~0x0200u;
  odd.x87_control = static_cast<std::uint16_t>(before.x87_control & ~0x0001);
  kx::restore_float_state(odd);
  const kx::TkxFloatState set = kx::read_float_state();
  const char16_t* texts[] = {u"我们", u"中国"};
  float logp[2];
  const int ok = lm().score(model.h, u"你好", texts, 2, 2, 0, logp, 0, nullptr, 0);
  const kx::TkxFloatState after_success = kx::read_float_state();
  std::u16string too_long(200, u'的');
  const char16_t* long_texts[] = {too_long.c_str()};
  const int failed = lm().score(model.h, nullptr, long_texts, 1, 1, 0, logp, 0, nullptr, 0);
  const kx::TkxFloatState after_failure = kx::read_float_state();
  kx::restore_float_state(before);
  EXPECT_EQ(ok, 2);
  EXPECT_EQ(failed, -1);
  EXPECT_EQ(after_success.sse_csr, set.sse_csr);
  EXPECT_EQ(after_failure.sse_csr, set.sse_csr);
  EXPECT_EQ(after_success.x87_control & 0x3F, set.x87_control & 0x3F);
  EXPECT_EQ(after_failure.x87_control & 0x3F, set.x87_control & 0x3F);
}

TEST(TkxLmCallTest, ConcurrentCallsOnOneHandleNeverBothRun) {
  TkxHandle model(TkxLmFixtureModels::get().random(), 2);
  std::atomic<int> ran{0}, refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        const char16_t* texts[] = {u"我们的中国", u"你好"};
        float logp[2];
        char16_t error[16] = u"#";
        const int r = lm().score(model.h, u"这是", texts, 2, 2, 0, logp, 0, error, 16);
        if (r == 2) ++ran;
        if (r == -1) {
          EXPECT_EQ(error[0], 0);
          ++refused;
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ran + refused, 80);
  EXPECT_GT(ran.load(), 0);
}

// A stop from another thread ends the call in progress with the runtime's
// message; a stop with no call in progress changes nothing, and the handle
// scores as a fresh one afterwards (a stopped run leaves no half-made memo).
TEST(TkxLmCallTest, StopEndsTheCallInProgressAndLeavesTheHandleSound) {
  const std::string dir = TkxLmFixtureModels::get().random();
  TkxHandle model(dir);
  const std::u16string base = u"我们的中国你好这是在";
  const char16_t* texts[] = {u"我们的中国", u"你好这是", u"在这里的中国"};
  float expected[3];
  {
    TkxHandle fresh(dir, TkxFreshRuns{});
    ASSERT_EQ(lm().score(fresh.h, u"这是", texts, 3, 3, 0, expected, 0, nullptr, 0), 3);
  }
  lm().stop(model.h);  // nothing in progress
  float logp[3];
  ASSERT_EQ(lm().score(model.h, u"这是", texts, 3, 3, 0, logp, 0, nullptr, 0), 3);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(logp[i], expected[i], 1e-4) << i;

  // Long calls without a time limit, each on new texts, until one is stopped.
  std::atomic<bool> stopped{false};
  std::string message;
  std::thread caller([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; !stopped && std::chrono::steady_clock::now() < until; ++round) {
      std::vector<std::u16string> owned;
      for (int k = 0; k < 24; ++k) {
        std::u16string t;
        for (int j = 0; j < 20; ++j) t += base[static_cast<std::size_t>((round + k * 7 + j * (k + 1)) % 10)];
        owned.push_back(t);
      }
      std::vector<const char16_t*> ptrs;
      for (const auto& t : owned) ptrs.push_back(t.c_str());
      std::vector<float> out(ptrs.size());
      char16_t error[128] = u"";
      const int r = lm().score(model.h, u"这是", ptrs.data(), static_cast<int>(ptrs.size()),
                               static_cast<int>(ptrs.size()), 4096, out.data(), 0, error, 128);
      if (r < 0 && error[0] != 0) {
        message = utf16_to_utf8(error);
        stopped = true;
      }
    }
    stopped = true;
  });
  while (!stopped) lm().stop(model.h);
  caller.join();
  EXPECT_FALSE(message.empty()) << "no call was stopped";

  ASSERT_EQ(lm().score(model.h, u"这是", texts, 3, 3, 0, logp, 0, nullptr, 0), 3);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(logp[i], expected[i], 1e-4) << i;
}

TEST(TkxLmContinueTest, GreedyHanCharactersWithTheirLogProbabilities) {
  TkxHandle model(TkxLmFixtureModels::get().biased());
  char16_t out[9];
  float logp[4];
  // "a" is likelier but never produced; 两 and 三 tie: the lower id.
  ASSERT_EQ(lm().continue_text(model.h, u"一", u"二", 4, out, 9, logp, 0, nullptr, 0), 4);
  EXPECT_EQ(std::u16string(out), u"两两两两");
  EXPECT_NEAR(logp[0], biased_logp(5), 1e-5);
  EXPECT_EQ(lm().continue_text(model.h, u"一", u"二", 4, out, 8, logp, 0, nullptr, 0), -1);
  EXPECT_EQ(lm().continue_text(model.h, nullptr, u"", 1, out, 3, logp, 0, nullptr, 0), 1);
  EXPECT_EQ(lm().continue_text(model.h, nullptr, u"一", 0, out, 3, logp, 0, nullptr, 0), -1);
  EXPECT_EQ(lm().continue_text(model.h, nullptr, u"一", 33, out, 99, logp, 0, nullptr, 0), -1);
  // max_tokens 64: 40 prefix tokens + 32 + 1 is too many, + 23 + 1 fits.
  std::u16string prefix(40, u'一');
  char16_t big[65];
  float big_logp[32];
  EXPECT_EQ(lm().continue_text(model.h, u"二二", prefix.c_str(), 32, big, 65, big_logp, 0, nullptr, 0), -1);
  EXPECT_EQ(big[0], 0);
  EXPECT_EQ(lm().continue_text(model.h, u"二二", prefix.c_str(), 23, big, 65, big_logp, 0, nullptr, 0), 23);

  TkxHandle astral(TkxLmFixtureModels::get().astral());
  ASSERT_EQ(lm().continue_text(astral.h, nullptr, u"一", 2, out, 5, logp, 0, nullptr, 0), 2);
  EXPECT_EQ(std::u16string(out), u"\U00020000\U00020000");
}

TEST(TkxLmContinueTest, CachedStepsEqualRecomputingTheSequence) {
  TkxHandle model(TkxLmFixtureModels::get().random());
  char16_t out[17];
  float logp[8];
  ASSERT_EQ(lm().continue_text(model.h, u"你好", u"我们", 8, out, 17, logp, 0, nullptr, 0), 8);
  // Score each produced character after everything before it, in one go.
  const std::u16string produced(out);
  for (std::size_t i = 0; i < produced.size(); ++i) {
    const std::u16string before = u"我们" + produced.substr(0, i);
    const std::u16string with_char = before + produced.substr(i, 1);
    const char16_t* texts[] = {with_char.c_str()};
    const char16_t* base[] = {before.c_str()};
    float with = 0, without = 0;
    ASSERT_EQ(lm().score(model.h, u"你好", texts, 1, 1, 0, &with, 0, nullptr, 0), 1);
    ASSERT_EQ(lm().score(model.h, u"你好", base, 1, 1, 0, &without, 0, nullptr, 0), 1);
    EXPECT_NEAR(with - without, logp[i], 1e-4) << i;
  }
}

struct TkxAllowed {
  std::vector<std::uint32_t> cps;
  std::vector<std::int32_t> offsets{0};
  TkxAllowed& at(std::u16string chars) {
    for (char16_t c : chars) cps.push_back(c);
    offsets.push_back(static_cast<std::int32_t>(cps.size()));
    return *this;
  }
};

// Runs one correction on two handles and expects the same answer from both:
// the count, the corrected text, its gain and every candidate's gain (NaN
// where a candidate was not scored). Returns the first handle's count.
int expect_same_correction(void* a_handle, void* b_handle, const char16_t* context, const char16_t* draft,
                           const std::u16string& options, std::vector<const char16_t*> candidates) {
  TkxAllowed allowed;
  for (const char16_t* p = draft; *p; ++p) allowed.at(std::u16string(1, *p) + options);
  const int n = static_cast<int>(candidates.size());
  char16_t out_a[32] = u"", out_b[32] = u"";
  float gain_a = 0, gain_b = 0;
  std::vector<float> gains_a(candidates.size()), gains_b(candidates.size());
  const int a = lm().correct_with(a_handle, context, draft, allowed.cps.data(), allowed.offsets.data(), 3,
                                  candidates.data(), n, 2, -100.0F, gains_a.data(), out_a, 32, &gain_a, 0, nullptr, 0);
  const int b = lm().correct_with(b_handle, context, draft, allowed.cps.data(), allowed.offsets.data(), 3,
                                  candidates.data(), n, 2, -100.0F, gains_b.data(), out_b, 32, &gain_b, 0, nullptr, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::u16string(out_a), std::u16string(out_b));
  EXPECT_EQ(gain_a, gain_b);
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(std::isnan(gains_a[k]), std::isnan(gains_b[k])) << k;
    if (!std::isnan(gains_a[k]) && !std::isnan(gains_b[k])) {
      EXPECT_EQ(gains_a[k], gains_b[k]) << k;
    }
  }
  return a;
}

TEST(TkxLmCorrectTest, BeamSearchReplacesWhereAnAllowedCharacterIsLikelier) {
  TkxHandle model(TkxLmFixtureModels::get().biased());
  char16_t out[8] = u"#";
  float gain = -7.0F;
  TkxAllowed allowed;
  allowed.at(u"一").at(u"二两").at(u"三");
  ASSERT_EQ(lm().correct(model.h, nullptr, u"一二三", allowed.cps.data(), allowed.offsets.data(), 2, out, 8, &gain, 0,
                         nullptr, 0),
            1);
  EXPECT_EQ(std::u16string(out), u"一两三");
  EXPECT_NEAR(gain, 2.0F, 1e-4);
  // Without its own character in the list the draft cannot keep it.
  TkxAllowed without;
  without.at(u"一").at(u"四两").at(u"三");
  ASSERT_EQ(lm().correct(model.h, nullptr, u"一二三", without.cps.data(), without.offsets.data(), 1, out, 8, &gain, 0,
                         nullptr, 0),
            1);
  EXPECT_EQ(std::u16string(out), u"一两三");
  // Nothing likelier: 0, gain untouched.
  TkxAllowed same;
  same.at(u"一").at(u"二").at(u"三四");
  gain = -7.0F;
  EXPECT_EQ(
      lm().correct(model.h, u"五", u"一二三", same.cps.data(), same.offsets.data(), 2, out, 8, &gain, 0, nullptr, 0),
      0);
  EXPECT_EQ(gain, -7.0F);
  EXPECT_EQ(out[0], 0);
  // The corrected text does not fit: -1, empty, no message.
  char16_t error[16] = u"#";
  EXPECT_EQ(lm().correct(model.h, nullptr, u"一二三", allowed.cps.data(), allowed.offsets.data(), 2, out, 3, &gain, 0,
                         error, 16),
            -1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(error[0], 0);
  EXPECT_EQ(lm().correct(model.h, nullptr, u"一二三", allowed.cps.data(), allowed.offsets.data(), 2, out, 1, &gain, 0,
                         error, 16),
            -1);
  EXPECT_EQ(lm().correct(model.h, nullptr, u"一二三", allowed.cps.data(), allowed.offsets.data(), 17, out, 8, &gain, 0,
                         error, 16),
            -1);
}

TEST(TkxLmCorrectTest, CandidateGainsFollowKeepAndFloor) {
  TkxHandle model(TkxLmFixtureModels::get().biased());
  TkxAllowed allowed;
  allowed.at(u"一").at(u"二").at(u"三");
  const char16_t* candidates[] = {u"一二四", u"一两三", u"一二", u"一二三", nullptr};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int keep;
    float floor;
    std::vector<float> gains;
  } cases[] = {
      {2, 0.0F, {-2.0F, 2.0F, nan, nan, nan}},  // the second gets a gain below the floor
      {1, 0.0F, {nan, 2.0F, nan, nan, nan}},
      {2, 2.5F, {nan, nan, nan, nan, nan}},  // only the best delta meets the floor
      {0, -9.0F, {nan, nan, nan, nan, nan}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keep);
    char16_t out[8];
    float gain = 0;
    float gains[5] = {7, 7, 7, 7, 7};
    const int r = lm().correct_with(model.h, nullptr, u"一二三", allowed.cps.data(), allowed.offsets.data(), 2,
                                    candidates, 5, c.keep, c.floor, gains, out, 8, &gain, 0, nullptr, 0);
    EXPECT_EQ(r, 0);  // no allowed character beats the draft's
    for (int k = 0; k < 5; ++k) {
      if (std::isnan(c.gains[k])) {
        EXPECT_TRUE(std::isnan(gains[k])) << k;
      } else {
        EXPECT_NEAR(gains[k], c.gains[k], 1e-4) << k;
      }
    }
  }
}

TEST(TkxLmCorrectTest, ReusedContextGivesTheSameAnswersAsAFreshRun) {
  const std::string dir = TkxLmFixtureModels::get().random();
  TkxHandle memo(dir);
  TkxHandle fresh(dir, TkxFreshRuns{});
  const std::u16string options = u"的一是不了人我在有他";
  const char16_t* drafts[] = {u"我是中国人", u"我是中国人的", u"你在这里", u"他也是的", u"我是中国人"};
  for (const char16_t* draft : drafts) {
    TkxAllowed allowed;
    for (const char16_t* p = draft; *p; ++p) allowed.at(std::u16string(1, *p) + options);
    const char16_t* candidates[] = {u"我是中国的", u"他是中国人"};
    char16_t out_a[32], out_b[32];
    float gain_a = 0, gain_b = 0, gains_a[2], gains_b[2];
    const int a = lm().correct_with(memo.h, u"这是一个", draft, allowed.cps.data(), allowed.offsets.data(), 3,
                                    candidates, 2, 2, -100.0F, gains_a, out_a, 32, &gain_a, 0, nullptr, 0);
    const int b = lm().correct_with(fresh.h, u"这是一个", draft, allowed.cps.data(), allowed.offsets.data(), 3,
                                    candidates, 2, 2, -100.0F, gains_b, out_b, 32, &gain_b, 0, nullptr, 0);
    ASSERT_EQ(a, b) << utf16_to_utf8(draft);
    ASSERT_GE(a, 0);
    if (a == 1) {
      EXPECT_EQ(std::u16string(out_a), std::u16string(out_b));
      EXPECT_NEAR(gain_a, gain_b, 1e-4);
    }
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(std::isnan(gains_a[k]), std::isnan(gains_b[k]));
      if (!std::isnan(gains_a[k])) {
        EXPECT_NEAR(gains_a[k], gains_b[k], 1e-4);
      }
    }
  }
}

void expect_rows_read_answer_as_all(const std::string& dir,
                                    const std::string& reference = TkxLmFixtureModels::get().random()) {
  SCOPED_TRACE(dir);
  TkxHandle all(reference);
  TkxHandle rows(dir);
  const char16_t* lists[][4] = {{u"我们", u"我在", u"我们的", u"中国"},
                                {u"我们的人", u"我们在", u"他", u"这个"},
                                {u"中国人", u"中国的", u"我们", u"大"}};
  const char16_t* contexts[] = {u"", u"你好", u"你好"};
  for (int call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    const std::int32_t next[] = {0, 2, 9};
    float logp_a[4], logp_b[4], next_a[3 * 4], next_b[3 * 4];
    std::uint32_t cps_a[3 * 4], cps_b[3 * 4];
    ASSERT_EQ(
        lm().score_next(all.h, contexts[call], lists[call], 4, 4, 0, logp_a, next, 3, 4, cps_a, next_a, 0, nullptr, 0),
        4);
    ASSERT_EQ(
        lm().score_next(rows.h, contexts[call], lists[call], 4, 4, 0, logp_b, next, 3, 4, cps_b, next_b, 0, nullptr, 0),
        4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(logp_a[i], logp_b[i]) << i;
    for (int k = 0; k < 12; ++k) {
      EXPECT_EQ(cps_a[k], cps_b[k]) << k;
      EXPECT_EQ(next_a[k], next_b[k]) << k;
    }
    const std::uint32_t query[] = {U'的', U'人'};
    float query_a[3 * 2], query_b[3 * 2];
    ASSERT_EQ(lm().score_query(all.h, contexts[call], lists[call], 4, 4, 0, logp_a, next, 3, 2, query, query_a, 0,
                               nullptr, 0),
              4);
    ASSERT_EQ(lm().score_query(rows.h, contexts[call], lists[call], 4, 4, 0, logp_b, next, 3, 2, query, query_b, 0,
                               nullptr, 0),
              4);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(query_a[k], query_b[k]) << k;
  }

  const std::u16string options = u"的一是不了人我在有他";
  for (const char16_t* draft : {u"我是中国人", u"我是中国人的", u"他也是的"}) {
    SCOPED_TRACE(utf16_to_utf8(draft));
    expect_same_correction(all.h, rows.h, u"这是一个", draft, options, {u"我是中国的", u"他是中国人"});
  }

  char16_t cont_a[17], cont_b[17];
  float cont_logp_a[8], cont_logp_b[8];
  ASSERT_EQ(lm().continue_text(all.h, u"你好", u"我们", 8, cont_a, 17, cont_logp_a, 0, nullptr, 0), 8);
  ASSERT_EQ(lm().continue_text(rows.h, u"你好", u"我们", 8, cont_b, 17, cont_logp_b, 0, nullptr, 0), 8);
  EXPECT_EQ(std::u16string(cont_a), std::u16string(cont_b));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(cont_logp_a[i], cont_logp_b[i]) << i;
}

// A graph that computes the output layer only for the rows a call reads
// must answer every kind of call exactly as the graph that computes them
// all, call after call (the memo's state included): the same floats, not
// nearly the same.
TEST(TkxLmRowInputTest, ComputingOnlyTheRowsReadAnswersEveryCallBitForBit) {
  for (const auto& dir : {TkxLmFixtureModels::get().random_rows(), TkxLmFixtureModels::get().random_hidden()})
    expect_rows_read_answer_as_all(dir);
}

// A graph fed its tokens' rows, read from the embedding's bytes in the
// graph file, must answer every kind of call exactly as the same graph that
// gathers them by id (a row read from the wrong place, one row off or a
// few bytes off, changes the floats).
TEST(TkxLmTokenRowsTest, RowsReadFromTheGraphFileAnswerEveryCallBitForBit) {
  expect_rows_read_answer_as_all(TkxLmFixtureModels::get().tied_token_rows(), TkxLmFixtureModels::get().tied());
}

// What one scoring call answers: the texts' scores, each requested text's
// likeliest next characters and the scores of two queried characters after it.
struct TkxScoringAnswer {
  int admitted = 0;
  std::vector<float> logp, next_logp, query_logp;
  std::vector<std::uint32_t> next_cps;
};

TkxScoringAnswer score_with_next(void* h, const char16_t* context, const std::vector<const char16_t*>& texts,
                                 const std::vector<std::int32_t>& next) {
  TkxScoringAnswer a;
  const int n = static_cast<int>(texts.size());
  const int k = static_cast<int>(next.size());
  constexpr int kTop = 3;
  a.logp.assign(texts.size(), 0.0F);
  a.next_cps.assign(next.size() * kTop, 0);
  a.next_logp.assign(next.size() * kTop, 0.0F);
  a.query_logp.assign(next.size() * 2, 0.0F);
  a.admitted = lm().score_next(h, context, texts.data(), n, n, 0, a.logp.data(), next.data(), k, kTop,
                               a.next_cps.data(), a.next_logp.data(), 0, nullptr, 0);
  const std::uint32_t query[] = {U'的', U'人'};
  std::vector<float> again(texts.size(), 0.0F);
  EXPECT_EQ(lm().score_query(h, context, texts.data(), n, n, 0, again.data(), next.data(), k, 2, query,
                             a.query_logp.data(), 0, nullptr, 0),
            a.admitted);
  for (int i = 0; i < n; ++i) EXPECT_EQ(again[i], a.logp[i]) << i;
  return a;
}

// Texts that leave the prefixes of earlier calls at other characters, so a
// call reads rows that earlier calls computed for nodes that were neither
// their context nor a requested text; then calls of many texts at once, so
// that the kept rows are more than the memo holds and its nodes more than
// its cache holds (nodes are dropped and renumbered), or more than it can
// hold at all; then the first texts again. A handle that keeps its memo must answer every call exactly as one
// that computes every call afresh: the same floats, not nearly the same.
TEST(TkxLmRowMemoTest, KeptRowsAnswerAsRowsComputedAfresh) {
  const std::u16string han = u"的一是不了人我在有他这中大来上个国和也子时道出而要于就下得可你年生";
  std::vector<std::u16string> words[3];
  std::vector<const char16_t*> many[3];
  for (std::size_t list = 0; list < 3; ++list) {
    for (std::size_t i = 0; i < han.size(); ++i)
      words[list].push_back(han.substr(i, 1) + han.substr((i * (list + 2) + 3) % han.size(), 1) +
                            han.substr((i * (2 * list + 5) + 1) % han.size(), 1) +
                            han.substr((i * (3 * list + 7) + 2) % han.size(), 1) + u"们");
    for (const auto& t : words[list]) many[list].push_back(t.c_str());
  }
  // More nodes than the memo's cache holds: none is kept (nor any row).
  std::vector<const char16_t*> all = many[0];
  all.insert(all.end(), many[1].begin(), many[1].end());
  all.insert(all.end(), many[2].begin(), many[2].end());
  const struct {
    const char16_t* context;
    std::vector<const char16_t*> texts;
    std::vector<std::int32_t> next;
  } calls[] = {
      {u"这是", {u"我们的人", u"我们在"}, {1}},
      {u"这是", {u"我们的大", u"我们在这", u"我有"}, {0, 2}},
      {u"这是", {u"我们", u"我们的人们", u"我有的"}, {0, 1}},
      {u"你好", {u"我们的人", u"中国"}, {0}},
      {u"这是", many[0], {0, 7, 20}},
      {u"这是", {u"我们的人", u"我们在这个", u"我有的人"}, {0, 1, 2}},
      {u"你好", many[1], {3, 30}},
      {u"这是", many[2], {1}},
      {u"这是", {u"我们的人", u"我们在这个", u"我有的人"}, {0, 1, 2}},
      {u"你好", many[0], {0, 7, 20}},
      {u"", {u"我们的", u"我在"}, {0, 1}},
      {u"这是", all, {0}},
      {u"这是", {u"我们的人", u"我们在"}, {1}},
      {u"这是", {u"我们的人们", u"我们在这"}, {0, 1}},
      {u"你好", all, {0, 50, 100}},
      {u"你好", many[2], {5, 20, 36}},
      {u"你好", many[2], {5, 20, 36}},
  };
  for (const auto& dir : {TkxLmFixtureModels::get().random_rows(), TkxLmFixtureModels::get().random(),
                          TkxLmFixtureModels::get().random_hidden(), TkxLmFixtureModels::get().tied_token_rows()}) {
    SCOPED_TRACE(dir);
    TkxHandle kept(dir);
    TkxHandle fresh(dir, TkxFreshRuns{});
    for (std::size_t c = 0; c < std::size(calls); ++c) {
      SCOPED_TRACE(c);
      const TkxScoringAnswer a = score_with_next(kept.h, calls[c].context, calls[c].texts, calls[c].next);
      const TkxScoringAnswer b = score_with_next(fresh.h, calls[c].context, calls[c].texts, calls[c].next);
      ASSERT_EQ(a.admitted, static_cast<int>(calls[c].texts.size()));
      ASSERT_EQ(b.admitted, a.admitted);
      for (std::size_t i = 0; i < a.logp.size(); ++i) EXPECT_EQ(a.logp[i], b.logp[i]) << i;
      EXPECT_EQ(a.next_cps, b.next_cps);
      for (std::size_t i = 0; i < a.next_logp.size(); ++i) EXPECT_EQ(a.next_logp[i], b.next_logp[i]) << i;
      for (std::size_t i = 0; i < a.query_logp.size(); ++i) EXPECT_EQ(a.query_logp[i], b.query_logp[i]) << i;
    }
  }
}

// Each call's text one character longer than the last one's, as the
// repair's prompt grows at every syllable typed: the tokens a call shares
// with the last one are kept when the cache grows, and a handle that keeps
// them answers exactly as one that runs every call afresh.
TEST(TkxLmCorrectTest, AGrowingTextKeepsItsSharedTokensAndAnswersAsAFreshRun) {
  const std::u16string options = u"的一是不了人我在有他";
  const struct {
    const char16_t* context;
    const char16_t* draft;
  } calls[] = {
      {u"这", u"我是"},
      {u"这是", u"我是中"},
      {u"这是一", u"我是中国"},
      {u"这是一", u"我是中国"},
      {u"这是一个", u"我是中国人"},
      {u"这是一个大", u"我是中国人的"},
      {u"你", u"他也"},
      {u"这是一个大", u"我是中国人的"},
      {u"这是一个大人", u"我是中国人的大人"},
  };
  for (const auto& dir : {TkxLmFixtureModels::get().random_rows(), TkxLmFixtureModels::get().random(),
                          TkxLmFixtureModels::get().random_hidden()}) {
    SCOPED_TRACE(dir);
    TkxHandle kept(dir);
    TkxHandle fresh(dir, TkxFreshRuns{});
    for (const auto& call : calls) {
      SCOPED_TRACE(utf16_to_utf8(call.draft));
      EXPECT_GE(expect_same_correction(kept.h, fresh.h, call.context, call.draft, options,
                                       {u"我是中国的人", u"他是中国人", u"我是"}),
                0);
    }
  }
}

}  // namespace
}  // namespace kx::testing
