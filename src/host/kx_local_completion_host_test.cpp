/*
 * Tests the completion host both through its worker and by direct calls to its computation. Small
 * fake models always answer 们 as the next character, so the outcome depends on the thresholds, the
 * clock and the queue and not on a real model. The queue test uses a latch to hold the worker
 * inside the first task while others are queued. The remaining tests call the computation or the
 * static syllable comparison on the test thread and need no event handlers.
 */
#include "host/kx_local_completion_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>

#include "host/testing/kx_lm_program_folder.h"

namespace kx {
namespace {

using kx::testing::TkxLatch;

// A model that stops at a latch the first time it is asked whether it is
// ready, and fails next-character requests whose context is "boom".
class TkxGatedCharLm : public IkxCharLm, public IkxCharLmNext {
 public:
  TkxLatch latch;
  std::atomic<int> calls{0};
  bool char_lm_ready() override {
    // The counter's old value is 0 for one call only, so just the first caller stops at the latch
    // and later tasks run through.
    if (calls++ == 0) latch.wait();
    return true;
  }
  std::int32_t score_texts(const std::u16string&, const std::vector<std::u16string>& texts, std::int32_t, std::int32_t,
                           std::vector<float>& logp) override {
    logp.assign(texts.size(), -1.0F);
    return static_cast<std::int32_t>(texts.size());
  }
  std::int32_t score_texts_next(const std::u16string& context, const std::vector<std::u16string>& texts, std::int32_t,
                                std::int32_t, const std::vector<std::int32_t>& next_texts, std::int32_t top_k,
                                std::vector<float>& logp, std::vector<std::u16string>& next_chars,
                                std::vector<float>& next_logp) override {
    if (context == u"boom") throw std::runtime_error("model failed");
    logp.assign(texts.size(), -1.0F);
    // The answers form one flat array with top_k places per requested text. Only the first place
    // of each row is filled; the others stay empty.
    next_chars.assign(next_texts.size() * static_cast<std::size_t>(top_k), std::u16string());
    next_logp.assign(next_chars.size(), 0.0F);
    for (std::size_t j = 0; j < next_texts.size(); ++j) {
      next_chars[j * static_cast<std::size_t>(top_k)] = u"们";
      next_logp[j * static_cast<std::size_t>(top_k)] = -0.1F;
    }
    return static_cast<std::int32_t>(texts.size());
  }
};

// Builds a task that enqueue accepts thanks to its id, prefix and anchor path. With sure_next_only
// and no partial letters, the computation goes straight to the next-character step.
TkxLocalCompletionTask completion_task(const std::u16string& id, const std::u16string& context) {
  TkxLocalCompletionTask task;
  task.session_id = id;
  task.request.query_prefix = u"wo";
  task.request.context_text = context;
  task.request.top1_text = u"我";
  task.request.top1_anchor_path = u"wo";
  task.request.sure_next_only = true;
  return task;
}

TEST(TkxLocalCompletionHostTest, OnlyTheLastOfQueuedTasksRunsAndFailuresDoNotStopTheWorker) {
  // The loop, the model and the list are declared outside the host's block, so they outlive the
  // host, whose worker and events use them.
  TkxTaskLoop loop;
  auto model = std::make_shared<TkxGatedCharLm>();
  std::vector<std::u16string> finished;
  {
    // There is no result event; the finished event also reports refused tasks, so the list does
    // not depend on any threshold.
    TkxLocalCompletionHost host(
        loop, nullptr,
        [&](const TkxLocalCompletionTask& task, bool, const TkxLongNeuralCompletionResult&) {
          EXPECT_TRUE(loop.is_loop_thread());
          finished.push_back(task.session_id);
        },
        true);
    host.set_char_lm(model);
    // Incomplete tasks are ignored.
    TkxLocalCompletionTask incomplete = completion_task(u"x", u"");
    incomplete.request.top1_anchor_path.clear();
    host.enqueue(incomplete);
    host.enqueue(completion_task(u"first", u""));
    // From here on the worker is known to be busy with "first". The three tasks that follow
    // therefore meet an empty slot and overwrite each other until only "fourth" is left.
    model->latch.wait_arrived(1);
    host.enqueue(completion_task(u"second", u""));
    host.enqueue(completion_task(u"third", u""));
    host.enqueue(completion_task(u"fourth", u""));
    model->latch.release();
    // The finished events run on this thread while it drains the loop; a plain wait would never
    // see the list grow.
    ASSERT_TRUE(loop.wait_draining([&] { return finished.size() >= 2; }, 20000));
    host.enqueue(completion_task(u"failing", u"boom"));
    host.enqueue(completion_task(u"after", u""));
    ASSERT_TRUE(loop.wait_draining([&] { return finished.size() >= 3; }, 20000));
  }
  // The failing task delivers nothing; the one after it still runs.
  EXPECT_EQ(finished, (std::vector<std::u16string>{u"first", u"fourth", u"after"}));
}

// A ready model whose next character after any text is 们 with probability 0.2.
class TkxNextCharLm : public IkxCharLm, public IkxCharLmNext {
 public:
  bool char_lm_ready() override { return true; }
  std::int32_t score_texts(const std::u16string&, const std::vector<std::u16string>& texts, std::int32_t, std::int32_t,
                           std::vector<float>& logp) override {
    logp.assign(texts.size(), -1.0F);
    return static_cast<std::int32_t>(texts.size());
  }
  std::int32_t score_texts_next(const std::u16string&, const std::vector<std::u16string>& texts, std::int32_t,
                                std::int32_t, const std::vector<std::int32_t>& next_texts, std::int32_t top_k,
                                std::vector<float>& logp, std::vector<std::u16string>& next_chars,
                                std::vector<float>& next_logp) override {
    logp.assign(texts.size(), -1.0F);
    next_chars.assign(next_texts.size() * static_cast<std::size_t>(top_k), std::u16string());
    next_logp.assign(next_chars.size(), 0.0F);
    for (std::size_t j = 0; j < next_texts.size(); ++j) {
      next_chars[j * static_cast<std::size_t>(top_k)] = u"们";
      // A probability of 0.2 lies between the two context thresholds of the test below, so the
      // context length alone decides.
      next_logp[j * static_cast<std::size_t>(top_k)] = std::log(0.2F);
    }
    return static_cast<std::int32_t>(texts.size());
  }
};

TEST(TkxLocalCompletionHostTest, ThirtyTwoUnitsOfContextTakeTheLongContextThreshold) {
  TkxTaskLoop loop;
  // The test does not advance this clock, so the 80 ms limit plays no part in the first two
  // checks.
  TkxManualClock clock;
  TkxLocalCompletionHost host(loop, nullptr, nullptr, false, clock);
  host.set_char_lm(std::make_shared<TkxNextCharLm>());
  TkxTabPartialTuning tuning = default_tab_partial_tuning();
  tuning[1] = 0.5;   // long context
  tuning[4] = 0.05;  // short context
  tuning[2] = 0.9;   // no extension
  host.set_tuning(tuning);
  TkxLongNeuralCompletionResult result;
  // 31 units take the short-context threshold: 0.2 is above 0.05 and the character is accepted.
  EXPECT_TRUE(host.compute_neural_completion(completion_task(u"s", std::u16string(31, u'文')), result));
  EXPECT_EQ(result.suffix_text, u"们");
  EXPECT_TRUE(result.lm_next);
  EXPECT_NEAR(result.confidence, 0.2F, 1e-5);
  // One unit more selects the long-context threshold, and 0.2 is below 0.5.
  EXPECT_FALSE(host.compute_neural_completion(completion_task(u"s", std::u16string(32, u'文')), result));
  // Computed past 80 ms: not accepted.
  tuning[1] = 0.05;
  host.set_tuning(tuning);
  TkxLongNeuralCompletionResult slow;
  class TkxSlowClock : public IkxClock {
   public:
    mutable std::uint64_t now = 0;
    // The computation looks at the clock at its start and at its end, which gives 100 and 200: 100
    // ms passed, more than the 80 allowed.
    std::uint64_t now_ms() const override { return now += 100; }  // 100 ms per look
  } slow_clock;
  TkxLocalCompletionHost timed(loop, nullptr, nullptr, false, slow_clock);
  timed.set_char_lm(std::make_shared<TkxNextCharLm>());
  timed.set_tuning(tuning);
  // The empty context takes the short threshold of 0.05, which 0.2 passes, so only the time can
  // cause the refusal.
  EXPECT_FALSE(timed.compute_neural_completion(completion_task(u"s", u""), slow));
  EXPECT_EQ(slow.suffix_text, u"们");  // left filled
  slow_clock.now = 0;
  // The same slow clock, but the benchmark flag sets the limit to 0 and the late result is
  // accepted.
  TkxLocalCompletionHost benchmark(loop, nullptr, nullptr, true, slow_clock);
  benchmark.set_char_lm(std::make_shared<TkxNextCharLm>());
  benchmark.set_tuning(tuning);
  EXPECT_TRUE(benchmark.compute_neural_completion(completion_task(u"s", u""), slow));
}

TEST(TkxLocalCompletionHostTest, SuffixRereadsTheTypedSyllables) {
  // The path literals are split after \x0003 because a hex escape takes in every hex digit that
  // follows, and the "d" and "e" of "de" are such digits. The row with MEN shows that case and the
  // kind of separator do not matter; the last row is refused because nothing is replaced.
  const struct {
    std::u16string typed, path, suffix;
    std::int32_t replace;
    bool rereads;
  } cases[] = {
      {u"wo'men'de",
       u"men\x0003"
       u"de",
       u"们的", 2, true},
      {u"wo'men'de", u"MEN'de", u"们的", 2, true},
      {u"wo'men'de",
       u"men\x0003"
       u"le",
       u"们了", 2, false},
      {u"wo'men'de",
       u"men\x0003"
       u"de",
       u"们的啊", 2, false},  // three characters, two syllables
      {u"de",
       u"men\x0003"
       u"de",
       u"们的", 2, false},  // fewer typed syllables than replaced
      {u"wo'men'de", u"de", u"的", 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TkxLocalCompletionHost::suffix_rereads_typed_tail(c.typed, c.path, c.suffix, c.replace), c.rereads)
        << c.path.size() << " " << c.replace;
}

}  // namespace
}  // namespace kx
