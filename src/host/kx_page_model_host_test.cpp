#include "host/kx_page_model_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/testing/kx_lm_program_folder.h"
#include "platform/testing/kx_test_wait.h"

namespace kx {
namespace {

using kx::testing::TkxLatch;

// A task of the session whose one question names its page.
TkxPageModelTask page_task(const std::u16string& session, const std::u16string& page) {
  TkxPageModelTask task;
  task.session_id = session;
  TkxPageModelQuestion question;
  question.draft_text = page;
  task.work.questions.push_back(question);
  return task;
}

// Answers a question with its page's text, held at the page "held" until
// the latch opens.
void answer_pages(TkxLatch& latch, TkxPageModelWork& work, const std::function<bool()>& stop) {
  for (const TkxPageModelQuestion& question : work.questions) {
    if (question.draft_text == u"held") latch.wait();
    if (stop()) return;
    TkxPageModelAnswer answer;
    answer.corrected_text = question.draft_text;
    work.answers.push_back(answer);
  }
}

// The latest task of a session wins; every session's task is answered, in
// the order the sessions asked; a session's newer task stops the answering
// of the one in progress, which is never delivered; answers reach the main
// thread.
TEST(PageModelHost, EachSessionsLatestTaskIsAnsweredOnTheMainThread) {
  TkxTaskLoop loop;
  TkxLatch latch;
  std::vector<std::pair<std::u16string, std::u16string>> answers;
  {
    TkxPageModelHost host(
        loop, [&](TkxPageModelWork& work, const std::function<bool()>& stop) { answer_pages(latch, work, stop); },
        [&](const TkxPageModelTask& task) {
          EXPECT_TRUE(loop.is_loop_thread());
          answers.emplace_back(task.session_id, task.work.answers.front().corrected_text);
        });
    EXPECT_FALSE(host.enqueue(TkxPageModelTask{}));
    TkxPageModelTask no_questions = page_task(u"a", u"x");
    no_questions.work.questions.clear();
    EXPECT_FALSE(host.enqueue(no_questions));
    ASSERT_TRUE(host.enqueue(page_task(u"a", u"held")));
    latch.wait_arrived(1);
    ASSERT_TRUE(host.enqueue(page_task(u"b", u"b1")));
    ASSERT_TRUE(host.enqueue(page_task(u"b", u"b2")));
    ASSERT_TRUE(host.enqueue(page_task(u"a", u"a2")));
    latch.release();
    ASSERT_TRUE(loop.wait_draining([&] { return answers.size() >= 2; }, 60000));
    EXPECT_EQ(host.delivered(), 2);
  }
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {{u"b", u"b2"}, {u"a", u"a2"}};
  EXPECT_EQ(answers, expected);
}

// Answers still queued when the worker goes are withdrawn.
TEST(PageModelHost, AnswersNotYetRunGoWithTheWorker) {
  TkxTaskLoop loop;
  TkxLatch latch;
  std::int32_t received = 0;
  {
    TkxPageModelHost host(
        loop, [&](TkxPageModelWork& work, const std::function<bool()>& stop) { answer_pages(latch, work, stop); },
        [&](const TkxPageModelTask&) { ++received; });
    ASSERT_TRUE(host.enqueue(page_task(u"a", u"a1")));
    // The answer is queued, not run.
    ASSERT_TRUE(testing::wait_until([&] { return loop.queued_count() == 1; }));
  }
  loop.process_pending();
  EXPECT_EQ(received, 0);
}

}  // namespace
}  // namespace kx
