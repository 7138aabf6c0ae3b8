// Cost of the shipped character model's calls through the bridge, as the
// host makes them: scoring a page of candidates after the text before the
// caret (the host's deadline for one call is 100 ms), continuing a typed
// prefix, and correcting a draft within its homophones. The scoring memo is
// off for the scoring cases, so every iteration computes the whole trie.
//
//   kx_char_lm_score_bench [--benchmark_filter=...]   (threads: KX_LM_BENCH_THREADS, default 1;
//                                                    another model folder: KX_LM_BENCH_MODEL)
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lm_bridge/testing/kx_lm_test_models.h"
#include "platform/kx_text_codec.h"

namespace kx {
namespace {

using testing::TkxBridgeExports;

const TkxBridgeExports& lm() { return TkxBridgeExports::get(); }

int bench_threads() {
  const char* v = std::getenv("KX_LM_BENCH_THREADS");
  return v ? std::atoi(v) : 1;
}

std::string model_dir() {
  const char* v = std::getenv("KX_LM_BENCH_MODEL");
  return v != nullptr && *v != 0 ? std::string(v) : std::string(KX_CHAR_LM_DIR);
}

void* open_model(bool memo) {
  if (memo)
    unsetenv("VIRELUNE_LM_NO_MEMO");
  else
    setenv("VIRELUNE_LM_NO_MEMO", "1", 1);
  char16_t error[256] = u"";
  void* h = lm().create(utf8_to_utf16(model_dir()).c_str(), bench_threads(), error, 256);
  unsetenv("VIRELUNE_LM_NO_MEMO");
  if (h == nullptr) {
    std::fprintf(stderr, "kx_lm_create: %s\n", utf16_to_utf8(error).c_str());
    std::exit(1);
  }
  return h;
}

// Candidates of a page for one key: words and phrases of 2-12 characters,
// many sharing their first characters, as the lists of one reading do.
const std::vector<std::u16string>& candidates() {
  static const std::vector<std::u16string> texts = {
      u"安装系统",   u"安装程序",   u"安装过程中",   u"安装所提供的网络服务",
      u"按照系统",   u"安照",       u"暗转",         u"安装系统时请选择语言",
      u"系统设置",   u"细腻",       u"戏统",         u"文件的权限",
      u"文件夹",     u"问件",       u"配置文件",     u"陪置文件",
      u"请输入密码", u"请输入秘密", u"用户名和密码", u"用户",
      u"用护",       u"网络连接",   u"往路连接",     u"网络",
      u"服务器",     u"服务器地址", u"浮夸",         u"数据库",
      u"书局库",     u"命令行参数", u"名令行",       u"默认设置"};
  return texts;
}

void BM_ScorePage(benchmark::State& state) {
  static void* h = open_model(false);
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<const char16_t*> texts;
  for (std::size_t i = 0; i < count; ++i) texts.push_back(candidates()[i % candidates().size()].c_str());
  std::vector<float> logp(count);
  const std::u16string context = u"在开始之前请先阅读";
  for (auto _ : state) {
    const int r = lm().score(h, context.c_str(), texts.data(), static_cast<int>(count), static_cast<int>(count), 0,
                             logp.data(), 0, nullptr, 0);
    if (r != static_cast<int>(count)) state.SkipWithError("score failed");
    benchmark::DoNotOptimize(logp.data());
  }
  state.counters["texts"] = static_cast<double>(count);
}
BENCHMARK(BM_ScorePage)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

// Typing: each key scores the page again after one more character of
// context; the memo keeps the shared context's keys and values.
void BM_ScoreNextKeyWithMemo(benchmark::State& state) {
  static void* h = open_model(true);
  std::vector<const char16_t*> texts;
  for (std::size_t i = 0; i < 16; ++i) texts.push_back(candidates()[i].c_str());
  std::vector<float> logp(texts.size());
  const std::u16string sentence = u"在开始安装之前请先阅读本手册的说明并备份您的数据";
  std::size_t at = 1;
  for (auto _ : state) {
    const std::u16string context = sentence.substr(0, at);
    at = at % sentence.size() + 1;
    const int r = lm().score(h, context.c_str(), texts.data(), 16, 16, 0, logp.data(), 0, nullptr, 0);
    if (r != 16) state.SkipWithError("score failed");
    benchmark::DoNotOptimize(logp.data());
  }
}
BENCHMARK(BM_ScoreNextKeyWithMemo)->Unit(benchmark::kMillisecond);

void BM_Continue(benchmark::State& state) {
  static void* h = open_model(true);
  const int chars = static_cast<int>(state.range(0));
  std::vector<char16_t> out(static_cast<std::size_t>(2 * chars + 1));
  std::vector<float> logp(static_cast<std::size_t>(chars));
  for (auto _ : state) {
    const int r = lm().continue_text(h, u"在开始之前", u"请先阅读", chars, out.data(), static_cast<int>(out.size()),
                                     logp.data(), 0, nullptr, 0);
    if (r < 0) state.SkipWithError("continue failed");
  }
}
BENCHMARK(BM_Continue)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kx
