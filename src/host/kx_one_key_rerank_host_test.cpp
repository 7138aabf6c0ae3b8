/*
 * Runs the rerank host against a real task loop: tasks go in through enqueue, the chooser runs on
 * the host's worker, and answers arrive only while the test drains the loop. The first test holds
 * the worker inside the chooser with a latch, so that replacing a pending task does not depend on
 * timing. The second gives neither chooser nor model and destroys the host with an answer still
 * queued. Both tests declare the loop and the answers before the host, since its callback uses
 * them.
 */
#include "host/kx_one_key_rerank_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>

#include "host/testing/kx_lm_program_folder.h"

namespace kx {
namespace {

using kx::testing::TkxLatch;

TkxOneKeyRerankTask rerank_task(const std::u16string& id, std::int32_t incumbent = 0, int candidates = 2) {
  TkxOneKeyRerankTask task;
  task.session_id = id;
  task.request.incumbent = incumbent;
  task.request.candidates.resize(static_cast<std::size_t>(candidates));
  return task;
}

TEST(TkxOneKeyRerankHostTest, LatestPendingTaskWinsAndAnswersReachTheMainThread) {
  TkxTaskLoop loop;
  TkxLatch latch;
  std::vector<std::pair<std::u16string, std::int32_t>> answers;
  {
    TkxOneKeyRerankHost host(
        loop,
        [&](const TkxOneKeyRerankTask& task, std::int32_t chosen) {
          EXPECT_TRUE(loop.is_loop_thread());
          answers.emplace_back(task.session_id, chosen);
        },
        [&](const std::shared_ptr<IkxCharLm>&, const TkxOneKeyRerankRequest& request, std::int32_t& chosen) {
          if (request.incumbent == 0) latch.wait();
          if (request.incumbent == 3) throw std::runtime_error("chooser failed");
          chosen = request.incumbent + 10;
          return true;
        });
    EXPECT_FALSE(host.enqueue(rerank_task(u"")));
    EXPECT_FALSE(host.enqueue(rerank_task(u"s", 0, 1)));
    ASSERT_TRUE(host.enqueue(rerank_task(u"first", 0)));
    // Until the worker is inside the chooser, the first task could still be the pending one, and
    // the second would replace it.
    latch.wait_arrived(1);
    ASSERT_TRUE(host.enqueue(rerank_task(u"second", 1)));
    ASSERT_TRUE(host.enqueue(rerank_task(u"third", 2)));
    latch.release();
    ASSERT_TRUE(loop.wait_draining([&] { return answers.size() >= 2; }, 20000));
    // A chooser that throws leaves the incumbent, and the worker goes on.
    ASSERT_TRUE(host.enqueue(rerank_task(u"fourth", 3)));
    ASSERT_TRUE(loop.wait_draining([&] { return answers.size() >= 3; }, 20000));
    ASSERT_TRUE(host.enqueue(rerank_task(u"fifth", 4)));
    ASSERT_TRUE(loop.wait_draining([&] { return answers.size() >= 4; }, 20000));
  }
  // The second task is absent because the third replaced it while the worker was held. The chooser
  // adds 10, so 12 is a choice made for incumbent 2, while the fourth task's bare 3 is its
  // incumbent kept after the exception.
  const std::vector<std::pair<std::u16string, std::int32_t>> expected = {
      {u"first", 10}, {u"third", 12}, {u"fourth", 3}, {u"fifth", 14}};
  EXPECT_EQ(answers, expected);
}

TEST(TkxOneKeyRerankHostTest, WithoutModelTheIncumbentAndDestroyWithdrawsAnswers) {
  TkxTaskLoop loop;
  std::vector<std::int32_t> answers;
  {
    TkxOneKeyRerankHost host(loop, [&](const TkxOneKeyRerankTask&, std::int32_t chosen) { answers.push_back(chosen); });
    ASSERT_TRUE(host.enqueue(rerank_task(u"s", 1)));
    ASSERT_TRUE(loop.wait_draining([&] { return answers.size() == 1; }, 20000));
    ASSERT_TRUE(host.enqueue(rerank_task(u"s", 2)));
    // Wait for the answer to be queued, but do not run it.
    for (int i = 0; i < 2000 && loop.queued_count() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(loop.queued_count(), 1U);
  }
  // The host is gone by now; a 2 among the answers would mean that its queued answer had outlived
  // it.
  loop.process_pending();
  EXPECT_EQ(answers, std::vector<std::int32_t>{1});
}

}  // namespace
}  // namespace kx
