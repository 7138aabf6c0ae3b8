#include "host/kx_reply_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "platform/kx_task_loop.h"

namespace kx {
namespace {

using namespace std::chrono_literals;

// A task loop running on a thread of its own, as the host's main thread. The
// loop is made on that thread (it is the loop's thread) but outlives it: run()
// may return, and the thread end, while quit() is still waking the loop, so
// the loop goes only once the thread is joined.
class TkxLoopThread {
 public:
  TkxLoopThread() {
    std::promise<void> made;
    std::future<void> ready = made.get_future();
    m_thread = std::thread([this, &made] {
      m_loop = std::make_unique<TkxTaskLoop>();
      made.set_value();
      m_loop->run();
    });
    ready.get();
  }
  ~TkxLoopThread() {
    m_loop->quit();
    m_thread.join();
  }
  TkxTaskLoop& loop() { return *m_loop; }

 private:
  std::unique_ptr<TkxTaskLoop> m_loop;
  std::thread m_thread;
};

// Generous: a gate in these tests is opened by the test, never outwaited.
constexpr std::chrono::milliseconds k_test_limit = 60s;

TEST(ReplyGate, WorkARequestQueuesRunsOnlyOnceItsReplyIsWritten) {
  TkxLoopThread main_thread;
  std::atomic<bool> reply_written{false};
  std::promise<bool> ran;
  {
    TkxReplyGateScope request;
    main_thread.loop().post(nullptr, behind_reply_gate([&] { ran.set_value(reply_written.load()); }, k_test_limit));
    // The main thread is idle and would take the task at once.
    std::this_thread::sleep_for(20ms);
    reply_written = true;
  }
  EXPECT_TRUE(ran.get_future().get());
}

TEST(ReplyGate, AGateOpenedEarlyLetsTheWorkRunWhileTheRequestGoesOn) {
  // A request that waits for the main thread itself opens its gate first:
  // its own queued work must not wait for a reply that waits for the main
  // thread.
  TkxLoopThread main_thread;
  TkxReplyGateScope request;
  std::promise<void> ran;
  main_thread.loop().post(nullptr, behind_reply_gate([&] { ran.set_value(); }, k_test_limit));
  request.open();
  EXPECT_EQ(ran.get_future().wait_for(k_test_limit), std::future_status::ready);
  bool waited = false;
  EXPECT_TRUE(main_thread.loop().run_and_wait([&] { waited = true; }));
  EXPECT_TRUE(waited);
}

TEST(ReplyGate, OutsideARequestWorkIsNotHeldAndScopesNest) {
  EXPECT_EQ(current_reply_gate(), nullptr);
  bool ran = false;
  behind_reply_gate([&] { ran = true; }, k_test_limit)();
  EXPECT_TRUE(ran);
  {
    TkxReplyGateScope outer;
    const std::shared_ptr<TkxReplyGate> outer_gate = current_reply_gate();
    ASSERT_NE(outer_gate, nullptr);
    {
      TkxReplyGateScope inner;
      EXPECT_NE(current_reply_gate(), outer_gate);
    }
    EXPECT_EQ(current_reply_gate(), outer_gate);
    EXPECT_FALSE(outer_gate->is_open());
  }
  EXPECT_EQ(current_reply_gate(), nullptr);
}

}  // namespace
}  // namespace kx
