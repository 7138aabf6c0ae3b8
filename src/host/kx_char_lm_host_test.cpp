#include "host/kx_char_lm_host.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "host/testing/kx_lm_program_folder.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

using namespace kx::testing;

TEST(TkxCharLmHostTest, LoadsOnTheFirstQuestionAndLogsTheModel) {
  TkxProgramFolder program(TkxLmFixtureModels::get().uniform());
  TkxLogRecorder log;
  // A deadline on every call, generous for a loaded machine.
  auto host = TkxCharLmHost::create(utf8_to_utf16(program.dir()), true, 2, 5000, log.sink());
  EXPECT_TRUE(log.snapshot().empty());  // nothing loads before somebody asks
  std::vector<float> logp;
  EXPECT_EQ(host->score_texts(u"", {u"一二"}, 1, 0, logp), -1);
  EXPECT_TRUE(logp.empty());
  ASSERT_TRUE(wait_for([&] { return host->char_lm_ready(); })) << utf16_to_utf8(host->last_error());
  ASSERT_EQ(log.snapshot(),
            std::vector<std::u16string>{u"ready; quantization=int8_static; threads=2; deadline_ms=5000"});
  ASSERT_EQ(host->score_texts(u"三", {u"一二", u"ab"}, 2, 0, logp), 2);
  EXPECT_NEAR(logp[0], -2 * std::log(14.0F), 1e-4);
  std::vector<std::u16string> chars;
  EXPECT_EQ(host->continue_text(u"", u"一", 3, chars, logp), 3);
  EXPECT_EQ(chars.size(), 3U);
  // A worker's view reaches the same model.
  auto view = host->background_view();
  EXPECT_EQ(view->score_texts(u"三", {u"一二"}, 1, 0, logp), 1);
}

// The model's own threads, which a key's calls of the model run on beside
// the key's thread, are made by the loader and keep its priority: a loader
// at a lowered priority left every key's model call half on a background
// thread.
TEST(TkxCharLmHostTest, TheModelsOwnThreadsRunAtTheProcesssPriority) {
  TkxProgramFolder program(TkxLmFixtureModels::get().uniform());
  auto host = TkxCharLmHost::create(utf8_to_utf16(program.dir()), true, 2, 5000, [](const std::u16string&) {});
  ASSERT_TRUE(wait_for([&] { return host->char_lm_ready(); })) << utf16_to_utf8(host->last_error());
  const int normal = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
  int model_threads = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name != "kx-char-lm") continue;
    ++model_threads;
    const auto tid = static_cast<id_t>(std::stol(task.path().filename().string()));
    EXPECT_EQ(::getpriority(PRIO_PROCESS, tid), normal) << "thread " << tid;
  }
  // Two threads for the model: the caller's and one of its own.
  EXPECT_GE(model_threads, 1);
}

TEST(TkxCharLmHostTest, FailedLoadsKeepTheBaselineForGood) {
  const struct {
    bool libraries;
    std::string manifest;
    const char* message;
  } cases[] = {
      {false, "", "Character LM runtime DLL unavailable"},
      {true, R"({"format": 2})", "Unsupported character LM manifest"},
  };
  for (const auto& c : cases) {
    TkxProgramFolder program(TkxLmFixtureModels::get().uniform(), c.libraries);
    if (!c.manifest.empty()) program.write_manifest(c.manifest);
    TkxLogRecorder log;
    auto host = TkxCharLmHost::create(utf8_to_utf16(program.dir()), false, 1, 100, log.sink());
    std::vector<float> logp;
    EXPECT_FALSE(host->char_lm_ready());
    EXPECT_EQ(host->score_texts(u"", {u"一"}, 1, 0, logp), -1);
    EXPECT_EQ(utf16_to_utf8(host->last_error()), c.message);
    EXPECT_EQ(log.snapshot(),
              std::vector<std::u16string>{u"unavailable; keeping baseline: " + utf8_to_utf16(c.message)});
  }
}

class TkxCharLmHostReadyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_host = TkxCharLmHost::create(utf8_to_utf16(m_program.dir()), false, 1, 0, [](const std::u16string&) {});
    ASSERT_TRUE(m_host->char_lm_ready()) << utf16_to_utf8(m_host->last_error());
  }
  TkxProgramFolder m_program{TkxLmFixtureModels::get().biased()};
  std::shared_ptr<TkxCharLmHost> m_host;
};

TEST_F(TkxCharLmHostReadyTest, OnlyPlainShortRequestsAreCached) {
  std::vector<float> logp;
  const std::u16string u40(40, u'一');
  const struct {
    std::u16string context;
    std::vector<std::u16string> texts;
    std::int32_t min_count;
    bool cached;
  } cases[] = {
      {u"", {u40, u40, u40, std::u16string(37, u'二')}, 4, true},   // joined: 160 units
      {u"", {u40, u40, u40, std::u16string(38, u'二')}, 4, false},  // 161
      {u"", std::vector<std::u16string>(25, u"二"), 25, false},
      {u"", std::vector<std::u16string>(24, u"三"), 24, true},
      {u"一", {u"两"}, 1, false},
      {u"", {u"两", u"三"}, 1, false},
  };
  for (const auto& c : cases) {
    const std::size_t before = m_host->plain_cache_size();
    ASSERT_EQ(m_host->score_texts(c.context, c.texts, c.min_count, 0, logp), static_cast<int>(c.texts.size()));
    EXPECT_EQ(m_host->plain_cache_size(), before + (c.cached ? 1 : 0)) << c.texts.size();
  }
  // A cached request answers while a worker holds the gate; another waits
  // its 60 ms and gives up.
  std::lock_guard<std::timed_mutex> worker(m_host->gate());
  EXPECT_EQ(m_host->score_texts(u"", {u40, u40, u40, std::u16string(37, u'二')}, 4, 0, logp), 4);
  EXPECT_EQ(m_host->score_texts(u"", {u"四"}, 1, 0, logp), -1);
  EXPECT_TRUE(logp.empty());
}

TEST_F(TkxCharLmHostReadyTest, InvalidRequestsAnswerMinusOne) {
  std::vector<float> logp, next_logp, query_logp;
  std::vector<std::u16string> next_chars;
  EXPECT_EQ(m_host->score_texts(u"", {u"一", u""}, 1, 0, logp), -1);
  EXPECT_EQ(m_host->score_texts(u"", {std::u16string(u"一\0二", 3)}, 1, 0, logp), -1);
  EXPECT_EQ(m_host->score_texts(u"", {u"一"}, 2, 0, logp), -1);
  EXPECT_EQ(m_host->score_texts_next(u"", {u"一"}, 1, 0, {0, 0}, 1, logp, next_chars, next_logp), -1);
  EXPECT_EQ(m_host->score_texts_next(u"", {u"一"}, 1, 0, {0}, 33, logp, next_chars, next_logp), -1);
  std::vector<std::u16string> queries(65, u"一");
  EXPECT_EQ(m_host->score_texts_query(u"", {u"一"}, 1, 0, {0}, queries, 65, logp, query_logp), -1);
  EXPECT_TRUE(logp.empty());
  // The valid forms.
  ASSERT_EQ(m_host->score_texts_next(u"", {u"一"}, 1, 0, {0}, 2, logp, next_chars, next_logp), 1);
  EXPECT_EQ(next_chars, (std::vector<std::u16string>{u"两", u"三"}));
  ASSERT_EQ(m_host->score_texts_query(u"", {u"一"}, 1, 0, {0}, {u"a", u"", u"九"}, 3, logp, query_logp), 1);
  EXPECT_NEAR(query_logp[0], kx::testing::biased_logp(2), 1e-5);
  EXPECT_EQ(query_logp[1], kx_char_lm_no_logp);
  EXPECT_EQ(query_logp[2], kx_char_lm_no_logp);
  std::vector<std::u16string> chars;
  EXPECT_EQ(m_host->continue_text(u"", u"", 2, chars, logp), -1);
  EXPECT_EQ(m_host->continue_text(u"", u"一", 33, chars, logp), -1);
  EXPECT_EQ(m_host->continue_text(u"", u"一", 2, chars, logp), 2);
  EXPECT_EQ(chars, (std::vector<std::u16string>{u"两", u"两"}));
}

// The page model worker's calls answer as the key's own calls do: the same
// scores and query scores, and an answer is no interruption.
TEST_F(TkxCharLmHostReadyTest, PageCallsAnswerAsTheKeysOwnCalls) {
  const std::vector<std::u16string> texts{u"一", u"一两"};
  const std::vector<std::u16string> queries{u"两", u"三", u"", u"九"};
  std::vector<float> logp, query_logp, page_logp, page_query_logp;
  ASSERT_EQ(m_host->score_texts_query(u"三", texts, 2, 0, {0, 1}, queries, 2, logp, query_logp), 2);
  bool interrupted = true;
  ASSERT_EQ(
      m_host->score_query_for_page(u"三", texts, 2, 0, {0, 1}, queries, 2, page_logp, page_query_logp, interrupted), 2);
  EXPECT_FALSE(interrupted);
  EXPECT_EQ(page_logp, logp);
  EXPECT_EQ(page_query_logp, query_logp);
  interrupted = true;
  ASSERT_EQ(m_host->score_texts_for_page(u"三", texts, 2, 0, page_logp, interrupted), 2);
  EXPECT_FALSE(interrupted);
  EXPECT_EQ(page_logp, logp);
  // A question the model refuses is its answer, not an interruption.
  EXPECT_EQ(m_host->score_query_for_page(u"", {u"一"}, 1, 0, {0}, std::vector<std::u16string>(65, u"一"), 65, page_logp,
                                         page_query_logp, interrupted),
            -1);
  EXPECT_FALSE(interrupted);
}

TEST_F(TkxCharLmHostReadyTest, ForegroundGivesUpAfter60MsAndBackgroundWaitsItsTurn) {
  auto view = m_host->background_view();
  std::unique_lock<std::timed_mutex> worker(m_host->gate());  // a worker's long call
  std::atomic<int> foreground_result{0}, background_result{0};
  std::thread foreground([&] {
    std::vector<float> logp;
    foreground_result = m_host->score_texts(u"一", {u"两"}, 1, 0, logp);
  });
  ASSERT_TRUE(wait_for([&] { return m_host->foreground_waiting() > 0; }));
  std::thread background([&] {
    std::vector<float> logp;
    background_result = view->score_texts(u"二", {u"三"}, 1, 0, logp);
  });
  foreground.join();
  EXPECT_EQ(foreground_result.load(), -1);
  EXPECT_EQ(background_result.load(), 0);  // still waiting for the gate
  worker.unlock();
  background.join();
  EXPECT_EQ(background_result.load(), 1);
}

// A key that finds a worker's call running stops it and waits for the gate
// (the clock stands still, so the key never gives up); a call of another
// key holding the gate is never stopped.
TEST_F(TkxCharLmHostReadyTest, AKeyStopsARunningBackgroundCallInsteadOfGoingWithoutTheModel) {
  TkxManualClock clock(5000);
  set_current_clock(&clock);
  for (const bool background_holder : {true, false}) {
    SCOPED_TRACE(background_holder);
    const int stops_before = m_host->background_stops();
    std::unique_lock<std::timed_mutex> holder(m_host->gate());
    std::optional<TkxCharLmHost::TkxBackgroundRun> run;
    if (background_holder) run.emplace(*m_host);
    std::atomic<int> foreground_result{0};
    std::thread foreground([&] {
      std::vector<float> logp;
      foreground_result = m_host->score_texts(u"一", {u"两"}, 1, 0, logp);
    });
    ASSERT_TRUE(wait_for([&] { return m_host->foreground_waiting() > 0; }));
    if (background_holder) {
      // The worker's run ends when asked to, as a stopped bridge call does.
      ASSERT_TRUE(wait_for([&] { return m_host->background_stops() > stops_before; }));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(m_host->background_stops(), stops_before);
    }
    EXPECT_EQ(foreground_result.load(), 0);  // still waiting, never given up
    run.reset();
    holder.unlock();
    foreground.join();
    EXPECT_EQ(foreground_result.load(), 1);
  }
  set_current_clock(nullptr);
}

TEST_F(TkxCharLmHostReadyTest, BackgroundCallsWaitWhileAKeyIsInProgress) {
  auto view = m_host->background_view();
  std::atomic<int> background_result{0};
  std::thread background;
  {
    const TkxCharLmHost::TkxKeyInProgress key(m_host.get());
    EXPECT_EQ(m_host->keys_in_progress(), 1);
    background = std::thread([&] {
      std::vector<float> logp;
      background_result = view->score_texts(u"二", {u"三"}, 1, 0, logp);
    });
    // The key's own calls are served meanwhile.
    std::vector<float> logp;
    EXPECT_EQ(m_host->score_texts(u"一", {u"两"}, 1, 0, logp), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(background_result.load(), 0);  // still waiting for the key to end
  }
  EXPECT_EQ(m_host->keys_in_progress(), 0);
  background.join();
  EXPECT_EQ(background_result.load(), 1);
}

// A worker's call that comes right after a key waits until the keys have
// paused, so it never takes the core between two keys of a burst.
TEST_F(TkxCharLmHostReadyTest, BackgroundCallsWaitForTheKeysToPause) {
  auto view = m_host->background_view();
  std::chrono::steady_clock::time_point before_key_end;
  {
    const TkxCharLmHost::TkxKeyInProgress key(m_host.get());
    before_key_end = std::chrono::steady_clock::now();
  }
  std::vector<float> logp;
  EXPECT_EQ(view->score_texts(u"二", {u"三"}, 1, 0, logp), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - before_key_end,
            std::chrono::milliseconds(TkxCharLmHost::kBackgroundQuietMs));
  // A key's own calls never wait for a pause.
  const TkxCharLmHost::TkxKeyInProgress key(m_host.get());
  EXPECT_EQ(m_host->score_texts(u"一", {u"两"}, 1, 0, logp), 1);
}

}  // namespace
}  // namespace kx
