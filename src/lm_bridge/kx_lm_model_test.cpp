#include "lm_bridge/kx_lm_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>

#include "lm_bridge/kx_lm_call.h"
#include "lm_bridge/kx_lm_correct.h"
#include "lm_bridge/kx_lm_score.h"
#include "lm_bridge/testing/kx_lm_fixture_models.h"
#include "platform/kx_text_codec.h"
#include "platform/testing/kx_test_environment.h"

namespace kx::lm {
namespace {

using kx::testing::TkxLmFixtureModels;

std::unique_ptr<TkxLmModel> open_model(const std::string& dir, const char* no_memo = nullptr) {
  if (no_memo) setenv("VIRELUNE_LM_NO_MEMO", no_memo, 1);
  auto model = create_lm_model(dir, 1);
  unsetenv("VIRELUNE_LM_NO_MEMO");
  return model;
}

int score(TkxLmModel& model, const std::u16string& context, const std::vector<std::u16string>& texts,
          std::vector<float>& logp, int min_count = -1) {
  std::vector<const char16_t*> ptrs;
  for (const auto& t : texts) ptrs.push_back(t.c_str());
  logp.assign(texts.size(), 0.0F);
  const int n = static_cast<int>(texts.size());
  return score_texts_core(model, context.c_str(), ptrs.data(), n, min_count < 0 ? n : min_count, 1024, logp.data(),
                          nullptr, nullptr, 0, 0, nullptr, nullptr, 0, nullptr, nullptr);
}

// The runtime's environment is made once per process, so the check runs in
// a child: this test program again, running only this test with a cache
// folder of its own.
TEST(TkxLmTelemetryTest, TheRuntimeWritesNothingUnderTheUsersCacheFolder) {
  if (std::getenv("KX_LM_TELEMETRY_CHILD") != nullptr) {
    kx::testing::preload_onnxruntime();
    try {
      open_session("/nonexistent/model.onnx", 1);  // the environment is made first
    } catch (const std::exception&) {
    }
    return;
  }
  const TkxTempFolder folder("kx_lm_telemetry");
  const std::filesystem::path home = folder.path();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = "env -u ORT_DISABLE_TELEMETRY KX_LM_TELEMETRY_CHILD=1 HOME='" + home.string() +
                              "' XDG_CACHE_HOME='" + (home / "cache").string() + "' '" + self +
                              "' --gtest_filter=TkxLmTelemetryTest.TheRuntimeWritesNothingUnderTheUsersCacheFolder "
                              ">/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(home / "cache" / "Microsoft"));
  EXPECT_FALSE(std::filesystem::exists(home / ".cache"));
}

TEST(TkxLmTokenizeTest, SurrogatePairsAreOneTokenAndLoneOnesUnknown) {
  auto model = open_model(TkxLmFixtureModels::get().biased());
  const std::int64_t astral = 10, one = 3, a = 2;
  const struct {
    std::u16string text;
    std::vector<std::int64_t> ids;
  } cases[] = {
      {u"a\U00020000一", {a, astral, one}},
      {u"a\U0001D11Eb", {a, kUnknownToken, kUnknownToken}},
      {std::u16string{u'\xD834', u'一'}, {kUnknownToken, one}},
      {std::u16string{u'一', u'\xD834'}, {one, kUnknownToken}},
      {std::u16string{u'\xDD1E', u'a'}, {kUnknownToken, a}},
      {u"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokenize_text(*model, c.text.c_str()), c.ids);
  EXPECT_TRUE(tokenize_text(*model, nullptr).empty());
}

// The token ids answer what the hash map filled with emplace answered (the
// first id of a code point listed twice), for every code point listed, one
// between two listed and ones past either end; also a fixture model's.
TEST(TkxLmTokenIdsTest, AnswersWhatTheHashMapAnswered) {
  const auto expect_same = [](const std::vector<std::uint32_t>& code_points) {
    std::unordered_map<std::uint32_t, std::int64_t> old;
    for (std::size_t i = 0; i < code_points.size(); ++i) old.emplace(code_points[i], static_cast<std::int64_t>(i) + 2);
    TkxTokenIds ids;
    ids.assign(code_points, 2);
    EXPECT_EQ(ids.size(), old.size());
    std::vector<std::uint32_t> asked = {0, 1, 0x10FFFF, 0xFFFFFFFF};
    for (const std::uint32_t cp : code_points) {
      asked.push_back(cp);
      asked.push_back(cp + 1);
      if (cp > 0) asked.push_back(cp - 1);
    }
    for (const std::uint32_t cp : asked) {
      const auto was = old.find(cp);
      const auto now = ids.find(cp);
      ASSERT_EQ(now != ids.end(), was != old.end()) << cp;
      if (now != ids.end()) {
        EXPECT_EQ(now->first, cp);
        EXPECT_EQ(static_cast<std::int64_t>(now->second), was->second) << cp;
      }
    }
  };
  const std::vector<std::uint32_t> cases[] = {
      {},
      {0x4E00},
      {0x4E2D, 0x56FD, 0x20000, 'a', 0x4E00},
      {0x4E2D, 0x56FD, 0x4E2D, 0x4E2D, 0x10FFFF, 0},
      {9, 8, 7, 6, 5, 4, 3, 2, 1},
  };
  for (const auto& c : cases) expect_same(c);
  auto fixture = open_model(TkxLmFixtureModels::get().biased());
  expect_same(fixture->code_points);
  std::vector<std::uint32_t> many;
  std::mt19937 random(7);
  for (int i = 0; i < 5000; ++i) many.push_back(random() % 30000);
  expect_same(many);
}

TEST(TkxLmCacheTest, AllocationKeepsLargerBuffersAndAppendsAreChecked) {
  auto model = open_model(TkxLmFixtureModels::get().random());
  TkxAttentionCache cache;
  allocate_attention_cache(cache, 2, 2, 8, 10);
  cache.used = 4;
  allocate_attention_cache(cache, 2, 2, 8, 6);
  EXPECT_EQ(cache.slots, 10U);
  EXPECT_EQ(cache.used, 0U);
  cache = TkxAttentionCache();
  allocate_attention_cache(cache, 2, 2, 8, 3);

  // A run of three tokens with its cache outputs.
  std::vector<std::int64_t> ids = {0, 5, 6}, pos = {0, 1, 2};
  std::vector<std::int32_t> mask(9, 1);
  TkxOrtValues outputs = run_lm_step(*model, ids, pos, mask, 0, nullptr, true, nullptr);
  ASSERT_EQ(outputs.size(), 3U);
  EXPECT_EQ(append_lm_cache(cache, outputs, 1, 3, {}), 0U);
  EXPECT_EQ(cache.used, 0U);
  EXPECT_EQ(append_lm_cache(cache, outputs, 1, 3, {2, 0}), 2U);
  // Row 2 of the run went to slot 0, row 0 to slot 1.
  const float* present = value_data<float>(outputs[1].get());
  EXPECT_EQ(cache.layers[0][0], present[2 * 8]);
  EXPECT_EQ(cache.layers[0][8], present[0]);
  try {
    append_lm_cache(cache, outputs, 1, 3, {0, 1});
    ADD_FAILURE();
  } catch (const TkxLmError& e) {
    EXPECT_STREQ(e.what(), "character LM cache is full");
  }
  EXPECT_EQ(cache.used, 2U);
  TkxOrtValues logp_only = run_lm_step(*model, ids, pos, mask, 0, nullptr, false, nullptr);
  try {
    append_lm_cache(cache, logp_only, 1, 3, {0});
    ADD_FAILURE();
  } catch (const TkxLmError& e) {
    EXPECT_STREQ(e.what(), "character LM run without its cache");
  }
}

TEST(TkxLmRowInputTest, TheShippedGraphComputesTheRowsAskedForAsItComputesThemAll) {
  auto model = open_model(KX_CHAR_LM_DIR);
  ASSERT_TRUE(model->row_input);
  std::vector<std::int64_t> ids = {kStartToken}, pos;
  for (const auto id : tokenize_text(*model, u"安装所提供的网络服务")) ids.push_back(id);
  for (std::size_t i = 0; i < ids.size(); ++i) pos.push_back(static_cast<std::int64_t>(i));
  std::vector<std::int32_t> mask(ids.size() * ids.size(), 1);
  const std::size_t v = model->vocab_size;
  TkxOrtValues every = run_lm_step(*model, ids, pos, mask, 0, nullptr, true, nullptr);
  ASSERT_EQ(value_shape(every[0].get()),
            (std::vector<std::int64_t>{1, static_cast<std::int64_t>(ids.size()), static_cast<std::int64_t>(v)}));
  const float* full = value_data<float>(every[0].get());
  const struct {
    std::vector<std::uint8_t> wanted;
    std::vector<std::size_t> rows;
  } cases[] = {
      {{0, 1, 0, 0, 1}, {1, 4}},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {10}},
      {{}, {0}},  // nothing wanted: one row all the same
  };
  for (const auto& c : cases) {
    TkxLogpRows selection;
    const std::vector<std::int32_t> index = selection.select(*model, ids.size(), c.wanted);
    TkxOrtValues some = run_lm_step(*model, ids, pos, mask, 0, nullptr, true, nullptr, &selection);
    ASSERT_EQ(value_shape(some[0].get())[1], static_cast<std::int64_t>(c.rows.size()));
    const float* part = value_data<float>(some[0].get());
    for (std::size_t k = 0; k < c.rows.size(); ++k) {
      ASSERT_EQ(index[c.rows[k]], static_cast<std::int32_t>(k));
      // Bit for bit: a caller's answers must not depend on the rows beside.
      ASSERT_EQ(std::memcmp(part + k * v, full + c.rows[k] * v, v * sizeof(float)), 0) << c.rows[k];
    }
    // The keys and values of every token are there as before.
    ASSERT_EQ(some.size(), every.size());
    for (std::size_t i = 1; i < some.size(); ++i) EXPECT_EQ(value_shape(some[i].get()), value_shape(every[i].get()));
  }
}

TEST(TkxLmMemoTest, RepeatedCallsRunNothingAndAgree) {
  auto model = open_model(TkxLmFixtureModels::get().random());
  const std::vector<std::u16string> texts = {u"我们的", u"中国人", u"我在"};
  std::vector<float> first, second;
  ASSERT_EQ(score(*model, u"这是", texts, first), 3);
  const auto runs = lm_run_count();
  ASSERT_EQ(score(*model, u"这是", texts, second), 3);
  EXPECT_EQ(lm_run_count(), runs);
  EXPECT_EQ(first, second);

  // A next request: the first asks for the row, the repeat finds it remembered.
  const char16_t* ptrs[] = {texts[0].c_str()};
  const std::int32_t next[] = {0};
  std::uint32_t cps[2][3];
  float logp[1], next_logp[2][3];
  ASSERT_EQ(score_texts_core(*model, u"这是", ptrs, 1, 1, 0, logp, nullptr, next, 1, 3, cps[0], next_logp[0], 0,
                             nullptr, nullptr),
            1);
  const auto after_first = lm_run_count();
  ASSERT_EQ(score_texts_core(*model, u"这是", ptrs, 1, 1, 0, logp, nullptr, next, 1, 3, cps[1], next_logp[1], 0,
                             nullptr, nullptr),
            1);
  EXPECT_EQ(lm_run_count(), after_first);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(cps[0][j], cps[1][j]);
    EXPECT_EQ(next_logp[0][j], next_logp[1][j]);
  }

  auto plain = open_model(TkxLmFixtureModels::get().random(), "1");
  ASSERT_EQ(score(*plain, u"这是", texts, first), 3);
  const auto plain_runs = lm_run_count();
  ASSERT_EQ(score(*plain, u"这是", texts, second), 3);
  EXPECT_EQ(lm_run_count(), plain_runs + 1);
  EXPECT_EQ(first, second);
}

TEST(TkxLmMemoTest, APrefixScoredEarlierServesLaterCallsWhileItFits) {
  auto model = open_model(TkxLmFixtureModels::get().random());
  auto fresh = open_model(TkxLmFixtureModels::get().random(), "1");
  const std::vector<std::u16string> sentences = {u"我们的中国人", u"我们的中国", u"我们在这里"};
  std::vector<float> first, between, again, alone;
  ASSERT_EQ(score(*model, u"", sentences, first), 3);
  // A call that shares nothing with the sentences but the start.
  ASSERT_EQ(score(*model, u"", {u"大家好", u"他来了"}, between), 2);
  const auto runs = lm_run_count();
  ASSERT_EQ(score(*model, u"", sentences, again), 3);
  EXPECT_EQ(lm_run_count(), runs);  // every node was kept from the first call
  EXPECT_EQ(again, first);
  ASSERT_EQ(score(*fresh, u"", sentences, alone), 3);
  for (std::size_t i = 0; i < sentences.size(); ++i) EXPECT_EQ(first[i], alone[i]) << i;
  // A longer text on the kept prefix runs only its own new node.
  std::vector<float> longer, longer_alone;
  const auto before_longer = lm_run_count();
  ASSERT_EQ(score(*model, u"", {u"我们的中国人民"}, longer), 1);
  EXPECT_EQ(lm_run_count(), before_longer + 1);
  // The start, the sentences' nine nodes, the six of the call between and 民.
  EXPECT_EQ(model->memo.nodes.size(), 1U + 9U + 6U + 1U);
  ASSERT_EQ(score(*fresh, u"", {u"我们的中国人民"}, longer_alone), 1);
  EXPECT_EQ(longer[0], longer_alone[0]);
}

// Typing scores nearly the same texts at every key, with other calls in
// between. When a call needs more room than the memo's cache has left, the
// nodes no call has walked through for longest go first (the deepest
// first, so a kept node keeps its parent); the nodes of the call just
// before stay, however many the new call brings.
TEST(TkxLmMemoTest, ACallThatNeedsRoomDropsTheLeastRecentlyUsedNodes) {
  auto model = open_model(TkxLmFixtureModels::get().random());
  auto fresh = open_model(TkxLmFixtureModels::get().random(), "1");
  const std::u16string han = u"的一是不了人我在有他这中大来上个国和也子时道出而要于就下得可你年生";
  // 19 nodes each below the start: a first character, 9 second, 9 third.
  const auto group = [&](char16_t first) {
    std::vector<std::u16string> texts;
    for (std::size_t i = 0; i < 9; ++i) texts.push_back(std::u16string(1, first) + han[i] + han[i + 1]);
    return texts;
  };
  const std::vector<std::u16string> older = group(u'a');
  const std::vector<std::u16string> newer = group(u'b');
  std::vector<float> logp;
  ASSERT_EQ(score(*model, u"", older, logp), 9);
  const std::size_t slots = model->memo.cache.slots;
  // New nodes 19 more than the slots the 39 kept ones leave: exactly the
  // older call's nodes must go.
  std::vector<std::u16string> big;
  std::set<std::u16string> prefixes{u"，"};
  for (std::size_t i = 0; prefixes.size() < slots - 20; ++i) {
    const std::u16string two = std::u16string(u"，") + han[i];
    if (prefixes.size() + 1 == slots - 20) {
      big.push_back(two);
      prefixes.insert(two);
      break;
    }
    prefixes.insert(two);
    for (std::size_t j = 0; j < han.size() && prefixes.size() < slots - 20; ++j) {
      big.push_back(two + han[j]);
      prefixes.insert(two + han[j]);
    }
  }
  ASSERT_EQ(prefixes.size(), slots - 20);

  const auto expect_fresh_scores = [&](const std::vector<std::u16string>& texts, const std::vector<float>& got) {
    std::vector<float> want;
    ASSERT_EQ(score(*fresh, u"", texts, want), static_cast<int>(texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(got[i], want[i]) << utf16_to_utf8(texts[i]);
  };
  expect_fresh_scores(older, logp);
  const std::vector<std::u16string>* const calls[] = {&newer, &big};
  for (const auto* texts : calls) {
    ASSERT_EQ(score(*model, u"", *texts, logp), static_cast<int>(texts->size()));
    expect_fresh_scores(*texts, logp);
  }
  EXPECT_EQ(model->memo.nodes.size(), slots);
  // The call just before the big one is served whole from the memo.
  auto runs = lm_run_count();
  ASSERT_EQ(score(*model, u"", newer, logp), 9);
  EXPECT_EQ(lm_run_count(), runs);
  expect_fresh_scores(newer, logp);
  // The oldest call's nodes went first: it runs again.
  runs = lm_run_count();
  ASSERT_EQ(score(*model, u"", older, logp), 9);
  EXPECT_EQ(lm_run_count(), runs + 1);
  expect_fresh_scores(older, logp);
  ASSERT_EQ(score(*model, u"", big, logp), static_cast<int>(big.size()));
  expect_fresh_scores(big, logp);
}

TEST(TkxLmMemoTest, LongRandomSessionsMatchAMemolessModel) {
  // Enough calls and texts to fill the memo: absorption and compaction keep
  // the memo's answers equal to a fresh computation.
  auto memo = open_model(TkxLmFixtureModels::get().random());
  auto fresh = open_model(TkxLmFixtureModels::get().random(), "1");
  const std::u16string chars = u"的一是不了人我在有他这中大来上个国和也子";
  const std::u16string contexts[] = {u"", u"你好", u"这是中国的", u"我们在这里也是"};
  std::mt19937 rng(11);
  std::set<std::u16string> made;
  for (int call = 0; call < 120; ++call) {
    const std::u16string& context = contexts[rng() % 4];
    std::vector<std::u16string> texts(1 + rng() % 24);
    for (auto& t : texts) {
      // Shared beginnings, as candidate lists have.
      t = chars.substr(rng() % 3, 1);
      const std::size_t len = rng() % 5;
      for (std::size_t k = 0; k < len; ++k) t += chars[rng() % chars.size()];
    }
    std::vector<float> a, b;
    ASSERT_EQ(score(*memo, context, texts, a), static_cast<int>(texts.size())) << call;
    ASSERT_EQ(score(*fresh, context, texts, b), static_cast<int>(texts.size())) << call;
    for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_NEAR(a[i], b[i], 2e-4) << "call " << call << " text " << i;
    ASSERT_LE(memo->memo.nodes.size(), memo->memo.cache.slots);
    ASSERT_EQ(memo->memo.cache.used, memo->memo.nodes.size());
    for (const auto& t : texts)
      for (std::size_t k = 0; k <= t.size(); ++k) made.insert(context + u'|' + t.substr(0, k));
  }
  EXPECT_GT(memo->memo.cache.used, 0U);
  EXPECT_GT(made.size(), memo->memo.cache.slots);
}

// Typing makes a call's texts the last call's texts one character longer.
// A text's last character is scored from its parent's row and is not fed
// until a text extends it (or its own row is asked for); then it is fed
// once, beside the new characters. Both graphs feed the same tokens and
// answer bit for bit what a model without the memo answers.
TEST(TkxLmHiddenStateTest, ATextsLastCharacterIsFedOnlyOnceATextExtendsIt) {
  auto fed = open_model(TkxLmFixtureModels::get().random_rows());
  auto given = open_model(TkxLmFixtureModels::get().random_hidden());
  auto fresh = open_model(TkxLmFixtureModels::get().random_rows(), "1");
  ASSERT_FALSE(fed->hidden_io);
  ASSERT_TRUE(given->hidden_io);
  EXPECT_EQ(given->hidden_size, 16);
  const struct {
    std::vector<std::u16string> texts;
    std::uint64_t tokens;
  } calls[] = {
      // The start, 这 是, 我 中; 们 and 国 are scored, not fed.
      {{u"我们", u"中国"}, 5},
      // 们 and 国 now have children; 的 人 在 are not fed.
      {{u"我们的", u"中国人", u"我在"}, 2},
      // 的 人 在 have children now.
      {{u"我们的人", u"中国人民", u"我在这"}, 3},
      // Nothing new: no run.
      {{u"我们的人", u"中国"}, 0},
      // 我们's row is remembered: 啊 runs nothing.
      {{u"我们啊"}, 0},
  };
  for (std::size_t c = 0; c < std::size(calls); ++c) {
    SCOPED_TRACE(c);
    std::vector<float> a, b, want;
    auto tokens = lm_token_count();
    ASSERT_EQ(score(*fed, u"这是", calls[c].texts, a), static_cast<int>(calls[c].texts.size()));
    EXPECT_EQ(lm_token_count() - tokens, calls[c].tokens);
    tokens = lm_token_count();
    ASSERT_EQ(score(*given, u"这是", calls[c].texts, b), static_cast<int>(calls[c].texts.size()));
    EXPECT_EQ(lm_token_count() - tokens, calls[c].tokens);
    ASSERT_EQ(score(*fresh, u"这是", calls[c].texts, want), static_cast<int>(calls[c].texts.size()));
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i], want[i]) << utf16_to_utf8(calls[c].texts[i]);
      EXPECT_EQ(b[i], want[i]) << utf16_to_utf8(calls[c].texts[i]);
    }
  }
}

// A node kept without being fed, asked for what only its own run gives:
// the next characters after it, the context of a later call, a text that
// runs through it beside one that ends there. Each answer is the same float
// a model without the memo gives, and a changed context scores afresh.
TEST(TkxLmHiddenStateTest, AnUnfedNodeAnswersLikeAFreshRunWhateverAsksForIt) {
  for (const std::string& dir : {TkxLmFixtureModels::get().random_rows(), TkxLmFixtureModels::get().random_hidden(),
                                 TkxLmFixtureModels::get().random()}) {
    SCOPED_TRACE(dir);
    auto memo = open_model(dir);
    auto fresh = open_model(dir, "1");
    const struct {
      std::u16string context;
      std::vector<std::u16string> texts;
      int next;  // the text whose next characters are asked for, -1 none
      bool runs;
    } calls[] = {
        {u"这是", {u"我们", u"中国"}, -1, true},
        // 们 was not fed: its row needs a run.
        {u"这是", {u"我们", u"中国"}, 0, true},
        {u"这是", {u"我们", u"中国"}, 0, false},
        // The context ends on the unfed 国.
        {u"这是中国", {u"的", u"人"}, -1, true},
        // A text through 人 beside one ending there.
        {u"这是中国", {u"人", u"人民", u"的"}, 1, true},
        // A changed context: nothing is shared after the start.
        {u"他说", {u"我们", u"中国"}, 0, true},
        {u"这是", {u"我们", u"中国"}, -1, false},
    };
    for (std::size_t c = 0; c < std::size(calls); ++c) {
      SCOPED_TRACE(c);
      const auto& call = calls[c];
      std::vector<const char16_t*> ptrs;
      for (const auto& t : call.texts) ptrs.push_back(t.c_str());
      const int n = static_cast<int>(ptrs.size());
      const std::int32_t next[] = {call.next};
      const int next_count = call.next >= 0 ? 1 : 0;
      std::vector<float> logp[2];
      std::uint32_t cps[2][4] = {};
      float next_logp[2][4] = {};
      TkxLmModel* models[] = {memo.get(), fresh.get()};
      const auto runs = lm_run_count();
      for (int m = 0; m < 2; ++m) {
        logp[m].assign(ptrs.size(), 0.0F);
        ASSERT_EQ(score_texts_core(*models[m], call.context.c_str(), ptrs.data(), n, n, 1024, logp[m].data(), nullptr,
                                   next, next_count, next_count > 0 ? 4 : 0, cps[m], next_logp[m], 0, nullptr, nullptr),
                  n);
        if (m == 0) {
          EXPECT_EQ(lm_run_count() > runs, call.runs);
        }
      }
      EXPECT_EQ(logp[0], logp[1]);
      for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(cps[0][j], cps[1][j]);
        EXPECT_EQ(next_logp[0][j], next_logp[1][j]);
      }
    }
  }
}

// Many calls of growing and unrelated texts, past the memo's slots:
// nodes are dropped and the kept ones move down the cache with their
// states, and the rows of the 64 kept rows leave. Every call answers bit for
// bit what the graph that feeds tokens again answers, and feeds fewer tokens
// in all.
TEST(TkxLmHiddenStateTest, StatesMoveWithTheirNodesWhenTheMemoMakesRoom) {
  auto fed = open_model(TkxLmFixtureModels::get().random_rows());
  auto given = open_model(TkxLmFixtureModels::get().random_hidden());
  const std::u16string chars = u"的一是不了人我在有他这中大来上个国和也子";
  const std::u16string contexts[] = {u"", u"你好", u"这是中国的", u"我们在这里也是"};
  std::mt19937 rng(17);
  std::vector<std::u16string> last;
  std::uint64_t fed_tokens = 0, given_tokens = 0;
  std::set<std::u16string> made;
  for (int call = 0; call < 60; ++call) {
    const std::u16string& context = contexts[rng() % 4];
    std::vector<std::u16string> texts;
    // Half the calls grow the last call's texts by a character.
    if (call % 2 == 1) {
      for (const auto& t : last) texts.push_back(t + chars[rng() % chars.size()]);
    } else {
      texts.resize(1 + rng() % 24);
      for (auto& t : texts) {
        t = chars.substr(rng() % 3, 1);
        const std::size_t len = rng() % 5;
        for (std::size_t k = 0; k < len; ++k) t += chars[rng() % chars.size()];
      }
    }
    std::vector<float> a, b;
    auto tokens = lm_token_count();
    ASSERT_EQ(score(*fed, context, texts, a), static_cast<int>(texts.size())) << call;
    fed_tokens += lm_token_count() - tokens;
    tokens = lm_token_count();
    ASSERT_EQ(score(*given, context, texts, b), static_cast<int>(texts.size())) << call;
    given_tokens += lm_token_count() - tokens;
    for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(a[i], b[i]) << "call " << call << " text " << i;
    ASSERT_EQ(given->memo.nodes.size(), fed->memo.nodes.size()) << call;
    for (const auto& t : texts)
      for (std::size_t k = 0; k <= t.size(); ++k) made.insert(context + u'|' + t.substr(0, k));
    last = texts;
  }
  EXPECT_GT(made.size(), given->memo.cache.slots);
  EXPECT_LT(given_tokens, fed_tokens);
}

TEST(TkxLmSessionTest, OneModelFileSharesOneSession) {
  const std::string dir = TkxLmFixtureModels::get().uniform();
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(dir).parent_path());
  auto by_relative = create_lm_model("uniform", 2);
  std::filesystem::current_path(cwd);
  auto by_absolute = create_lm_model(dir + "/../uniform", 2);
  EXPECT_EQ(by_relative->session.get(), by_absolute->session.get());
  std::weak_ptr<TkxLmSession> shared = by_relative->session;
  by_relative.reset();
  by_absolute.reset();
  EXPECT_TRUE(shared.expired());
  auto again = create_lm_model(dir, 2);
  EXPECT_NE(again->session, nullptr);
}

TEST(TkxLmSessionTest, MemoSwitchActsOnlyOnExactlyOne) {
  const struct {
    const char* value;
    bool memo;
  } cases[] = {{nullptr, true}, {"1", false}, {"1 ", true}, {"0", true}, {"yes", true}};
  for (const auto& c : cases) {
    auto model = open_model(TkxLmFixtureModels::get().uniform(), c.value);
    EXPECT_EQ(model->memo_enabled, c.memo) << (c.value ? c.value : "(unset)");
  }
}

TEST(TkxLmDeadlineTest, APassedDeadlineStopsRunsAndADisarmedOneNever) {
  auto model = open_model(TkxLmFixtureModels::get().random());
  const auto run = [&](const OrtRunOptions* options) {
    std::vector<std::int64_t> ids = {0, 5, 6}, pos = {0, 1, 2};
    std::vector<std::int32_t> mask(9, 1);
    return run_lm_step(*model, ids, pos, mask, 0, nullptr, false, options);
  };
  OrtRunOptions* expiring = nullptr;
  OrtRunOptions* disarmed = nullptr;
  ort_check(ort_api().CreateRunOptions(&expiring));
  ort_check(ort_api().CreateRunOptions(&disarmed));
  { TkxRunDeadline never(disarmed, 60000); }
  std::string message;
  {
    TkxRunDeadline deadline(expiring, 1);
    // However late the timer thread runs, the flag is set within seconds.
    for (int i = 0; i < 200 && message.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      try {
        run(expiring);
      } catch (const TkxLmError& e) {
        message = e.what();
      }
    }
  }
  EXPECT_FALSE(message.empty());
  EXPECT_NO_THROW(run(disarmed));
  EXPECT_NO_THROW(run(nullptr));
  ort_api().ReleaseRunOptions(expiring);
  ort_api().ReleaseRunOptions(disarmed);
}

// Deadlines share one watchdog thread: however many calls are under one at
// once, the process gains at most that thread.
TEST(TkxLmDeadlineTest, LiveDeadlinesStartNoThreadEach) {
  const auto threads = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
  };
  std::vector<OrtRunOptions*> options(16, nullptr);
  for (auto& o : options) ort_check(ort_api().CreateRunOptions(&o));
  const std::size_t before = threads();
  {
    std::vector<std::unique_ptr<TkxRunDeadline>> live;
    for (auto* o : options) live.push_back(std::make_unique<TkxRunDeadline>(o, 600000));
    EXPECT_LE(threads(), before + 1);
  }
  for (auto* o : options) ort_api().ReleaseRunOptions(o);
}

// One correction asked of a handle.
struct TkxCorrectionCall {
  const char16_t* context;
  const char16_t* draft;
  std::vector<std::u16string> candidates;
};

// What one correction answers, and the model runs it made.
struct TkxCorrectionAnswer {
  int count = 0;
  std::u16string text;
  float gain = 0.0F;
  std::vector<float> gains;
  std::uint64_t runs = 0;
  std::uint64_t tokens = 0;
};

TkxCorrectionAnswer correct_on(TkxLmModel& model, const std::u16string& context, const std::u16string& draft,
                               const std::u16string& options, const std::vector<std::u16string>& candidates) {
  std::vector<std::vector<std::int64_t>> allowed;
  for (const char16_t ch : draft) allowed.push_back(tokenize_text(model, (std::u16string(1, ch) + options).c_str()));
  std::vector<std::vector<std::int64_t>> ids;
  for (const auto& c : candidates) ids.push_back(tokenize_text(model, c.c_str()));
  TkxCorrectionAnswer a;
  a.gain = -7.0F;
  const auto before = lm_run_count();
  a.count = correct_text_core(model, context.c_str(), draft.c_str(), allowed, 3, a.text, a.gain, nullptr, &ids, 2,
                              &a.gains, -100.0F);
  a.runs = lm_run_count() - before;
  return a;
}

// The candidates' trie computed in the beam search's first run, beside the
// beams' tokens, must answer as the trie run alone (the same floats), one
// run fewer. The calls follow one another on the same handles, so the
// tokens a call shares with the last one come from the cache.
TEST(TkxLmCorrectRunsTest, TheCandidatesTrieInTheFirstBeamStepAnswersAsItsOwnRun) {
  const std::vector<TkxCorrectionCall> random_calls = {
      {u"这是", u"我是中国人", {u"我是中国的", u"他是中国人", u"我在中国人"}},
      {u"这是", u"我是中国人的", {u"我是中国的人", u"他是中国人的", u"我是中国人了"}},
      {u"这是一个", u"他也是的人", {u"他也是的了", u"他在是的人", u"我也是的人"}},
      {u"", u"我们在这里", {u"我们在那里", u"我们是这里"}},
      {u"你好", u"我是中国人", {u"我是中国人"}},  // only the draft itself: nothing to score
      {u"你好", u"我是", {u"我在", u"他是"}},
  };
  const std::vector<TkxCorrectionCall> shipped_calls = {
      {u"请", u"输入你的秘码", {u"输入你的密码", u"输入您的秘码", u"输入你的密马"}},
      {u"", u"我们今天去公圆玩", {u"我们今天去公园玩", u"我们今天去公元玩"}},
      {u"", u"这个文件已经被删出了", {u"这个文件已经被删除了", u"这个问件已经被删出了"}},
      {u"在", u"文件夹中找到它", {u"文件家中找到它", u"文件夹中找到他"}},
  };
  const std::u16string random_options = u"的一是不了人我在有他";
  const std::u16string shipped_options = u"的了是在一不我你他她它们中到除园密码公元件";
  const struct {
    std::string dir;
    const std::vector<TkxCorrectionCall>* calls;
    const std::u16string* options;
  } models[] = {
      {TkxLmFixtureModels::get().random(), &random_calls, &random_options},
      {TkxLmFixtureModels::get().random_rows(), &random_calls, &random_options},
      {KX_CHAR_LM_DIR, &shipped_calls, &shipped_options},
  };
  std::uint64_t saved_total = 0;
  for (const auto& m : models) {
    SCOPED_TRACE(m.dir);
    auto merged = open_model(m.dir);
    auto separate = open_model(m.dir);
    separate->separate_runs = true;
    for (int round = 0; round < 2; ++round) {
      for (const TkxCorrectionCall& call : *m.calls) {
        SCOPED_TRACE(utf16_to_utf8(call.draft));
        const TkxCorrectionAnswer a = correct_on(*merged, call.context, call.draft, *m.options, call.candidates);
        const TkxCorrectionAnswer b = correct_on(*separate, call.context, call.draft, *m.options, call.candidates);
        ASSERT_GE(a.count, 0);
        EXPECT_EQ(a.count, b.count);
        EXPECT_EQ(a.text, b.text);
        EXPECT_EQ(a.gain, b.gain);
        ASSERT_EQ(a.gains.size(), b.gains.size());
        for (std::size_t k = 0; k < a.gains.size(); ++k) {
          EXPECT_EQ(std::isnan(a.gains[k]), std::isnan(b.gains[k])) << k;
          if (!std::isnan(a.gains[k])) {
            EXPECT_EQ(a.gains[k], b.gains[k]) << k;
          }
        }
        // Never more runs; at most the trie's own one fewer.
        EXPECT_LE(a.runs, b.runs);
        EXPECT_LE(b.runs - a.runs, 1U);
        saved_total += b.runs - a.runs;
      }
    }
  }
  // Most of these calls both search and score candidates.
  EXPECT_GE(saved_total, 10U);
}

// A draft whose character at each chosen position is the less likely of two
// after the draft's characters before it, with the likelier one allowed
// beside it and every other position held to the draft's own character: the
// search starts at the first chosen position, where one of its two beams
// keeps the draft's characters.
struct TkxChoiceDraft {
  std::u16string draft;
  std::vector<std::vector<std::int64_t>> allowed;
};

TkxChoiceDraft choice_draft(TkxLmModel& scorer, const std::u16string& context, const std::u16string& base,
                            const std::vector<std::pair<std::size_t, char16_t>>& choices) {
  TkxChoiceDraft d{base, {}};
  std::vector<std::u16string> chars;
  for (const char16_t ch : base) chars.emplace_back(1, ch);
  for (const auto& [k, other] : choices) {
    const std::u16string prefix = d.draft.substr(0, k);
    std::vector<float> logp;
    EXPECT_EQ(score(scorer, context, {prefix + base[k], prefix + other}, logp), 2);
    EXPECT_NE(logp[0], logp[1]);
    const char16_t likelier = logp[0] > logp[1] ? base[k] : other;
    d.draft[k] = logp[0] > logp[1] ? other : base[k];
    chars[k] = std::u16string{d.draft[k], likelier};
  }
  for (const auto& c : chars) d.allowed.push_back(tokenize_text(scorer, c.c_str()));
  return d;
}

TkxCorrectionAnswer correct_choice(TkxLmModel& model, const std::u16string& context, const TkxChoiceDraft& d, int width,
                                   const std::vector<std::vector<std::int64_t>>* candidates) {
  TkxCorrectionAnswer a;
  const auto runs = lm_run_count();
  const auto tokens = lm_token_count();
  a.count = correct_text_core(model, context.c_str(), d.draft.c_str(), d.allowed, width, a.text, a.gain, nullptr,
                              candidates, 2, &a.gains, -100.0F);
  a.runs = lm_run_count() - runs;
  a.tokens = lm_token_count() - tokens;
  return a;
}

void expect_same_answer(const TkxCorrectionAnswer& a, const TkxCorrectionAnswer& b) {
  EXPECT_EQ(a.count, b.count);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.gain, b.gain);
  ASSERT_EQ(a.gains.size(), b.gains.size());
  for (std::size_t i = 0; i < a.gains.size(); ++i) {
    EXPECT_EQ(std::isnan(a.gains[i]), std::isnan(b.gains[i])) << i;
    if (!std::isnan(a.gains[i])) {
      EXPECT_EQ(a.gains[i], b.gains[i]) << i;
    }
  }
}

struct TkxChoiceModel {
  std::string dir;
  std::u16string context, base, others;
};

std::vector<TkxChoiceModel> choice_models() {
  return {
      {TkxLmFixtureModels::get().random(), u"这是", u"我是中国人的大时道出而要", u"他年可"},
      {TkxLmFixtureModels::get().random_rows(), u"这是", u"我是中国人的大时道出而要", u"年他下"},
      {TkxLmFixtureModels::get().random_hidden(), u"", u"你在这里上个国和也子时道", u"他得生"},
      {KX_CHAR_LM_DIR, u"他说", u"我们今天去公园玩了一会儿", u"的地很"},
  };
}

// A beam that keeps the draft's characters reads its keys, values and rows
// where the correction's first run left them instead of being fed again,
// and is left out of the draft's ending that closes an early search (it
// would end as the draft, which is never the answer): a handle that does so
// must answer every correction exactly as the memoless handle, which feeds
// every beam (the same floats), and feed the draft's beam's tokens fewer:
// one at each search step after k and one for each position of the ending.
TEST(TkxLmCorrectRunsTest, ABeamOnTheDraftsCharactersIsNotFedAgain) {
  const struct {
    std::size_t k, length;
    int width;
    bool candidates;
  } cases[] = {
      {2, 12, 2, false},  // search steps at 3 and 4, then an ending of seven
      {5, 9, 3, true},    // the candidates' trie rides on the first step
      {6, 8, 2, true},    // one step, no ending
      {0, 6, 2, false},   // the first character changed
      {4, 5, 2, true},    // the last character: no step
  };
  for (const auto& m : choice_models()) {
    SCOPED_TRACE(m.dir);
    auto scorer = open_model(m.dir);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.k);
      const TkxChoiceDraft d = choice_draft(*scorer, m.context, m.base.substr(0, c.length), {{c.k, m.others[0]}});
      std::u16string corrected = d.draft;
      corrected[c.k] = d.draft[c.k] == m.base[c.k] ? m.others[0] : m.base[c.k];
      std::u16string last_changed = d.draft;
      last_changed.back() = m.others[1];
      const std::vector<std::vector<std::int64_t>> candidates = {tokenize_text(*scorer, corrected.c_str()),
                                                                 tokenize_text(*scorer, last_changed.c_str())};
      auto kept = open_model(m.dir);
      auto fresh = open_model(m.dir, "1");
      const auto* asked = c.candidates ? &candidates : nullptr;
      const TkxCorrectionAnswer a = correct_choice(*kept, m.context, d, c.width, asked);
      const TkxCorrectionAnswer b = correct_choice(*fresh, m.context, d, c.width, asked);
      EXPECT_EQ(a.count, 1);
      EXPECT_EQ(a.text, corrected);
      expect_same_answer(a, b);
      EXPECT_EQ(b.tokens - a.tokens, c.length - c.k - 1);
      EXPECT_LE(a.runs, b.runs);
      EXPECT_LE(b.runs - a.runs, 1U);
    }
  }
}

// Beams that leave the draft's characters after a beam kept them read that
// beam's keys, values and row from the first run: at two chosen positions,
// the second changed after the first kept, the corrections answer exactly
// as the memoless handle's, one call after another on the same handles.
TEST(TkxLmCorrectRunsTest, ABeamLeavingTheDraftAfterKeepingItAnswersAsAFreshRun) {
  int branched = 0;
  for (const auto& m : choice_models()) {
    SCOPED_TRACE(m.dir);
    auto scorer = open_model(m.dir);
    auto kept = open_model(m.dir);
    auto fresh = open_model(m.dir, "1");
    for (std::size_t k1 = 0; k1 < 4; ++k1)
      for (std::size_t k2 = k1 + 1; k2 < k1 + 5; ++k2)
        for (const int width : {2, 3}) {
          SCOPED_TRACE(::testing::Message() << k1 << " " << k2 << " " << width);
          const TkxChoiceDraft d =
              choice_draft(*scorer, m.context, m.base, {{k1, m.others[k2 % 3]}, {k2, m.others[(k2 + 1) % 3]}});
          const TkxCorrectionAnswer a = correct_choice(*kept, m.context, d, width, nullptr);
          const TkxCorrectionAnswer b = correct_choice(*fresh, m.context, d, width, nullptr);
          ASSERT_EQ(a.count, 1);
          expect_same_answer(a, b);
          branched += a.text[k1] == d.draft[k1] && a.text[k2] != d.draft[k2] ? 1 : 0;
        }
  }
  // The answers that keep the first chosen character and change the second
  // came through the beam that kept the draft's.
  EXPECT_GE(branched, 20);
}

}  // namespace
}  // namespace kx::lm
