/*
 * Runs the engine host on a folder with a fixture model, the shipped model or no model files, and
 * checks its log, its scores and that typing still works. These cases poll, because the load ends
 * in the background, and read only what the default log gained after the start. The last case
 * hands answers straight to a settler of its own and checks that mismatched ones are counted but
 * leave the session alone.
 */
#include "host/kx_tab_settler.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/kx_log.h"
#include "host/kx_char_lm_host.h"
#include "host/kx_host_session.h"
#include "host/testing/kx_host_service_fixture.h"
#include "host/testing/kx_lm_program_folder.h"

namespace kx {
namespace {

using namespace kx::testing;

// A started host whose models come from the program folder, and what the
// default log got after it started.
struct TModelHost : TkxHostServiceFixture {
  // The base gets false because start() copies model_program_dir into the host's options; started
  // by the base constructor, the host would get an empty folder.
  explicit TModelHost(const std::string& program_dir) : TkxHostServiceFixture(false) {
    model_program_dir = utf8_to_utf16(program_dir);
    start();
    default_log = utf16_to_utf8(default_log_path());
    default_log_mark = read_all(default_log).size();
  }
  std::string default_log_since_start() const { return read_all(default_log).substr(default_log_mark); }

  std::string default_log;
  std::size_t default_log_mark = 0;
};

TEST(TkxEngineHostModelsTest, HostWithAModelFolderLoadsItAndAnswersForItsSessions) {
  TkxProgramFolder program(TkxLmFixtureModels::get().uniform());
  TModelHost fx(program.dir());
  ASSERT_NE(fx.host->m_char_lm_host, nullptr);
  ASSERT_NE(fx.host->m_tab_settler, nullptr);
  fx.type(u"s1", u"ni");
  const std::shared_ptr<IkxCharLm> model = fx.host->m_char_lm;
  // Asking for readiness also starts the load, so polling both sets it off and waits for it.
  ASSERT_TRUE(wait_for([&] { return model->char_lm_ready(); })) << utf16_to_utf8(fx.host->m_char_lm_host->last_error());
  std::vector<float> logp;
  EXPECT_EQ(model->score_texts(u"一", {u"二三"}, 1, 0, logp), 1);
  // The loader publishes the model before it writes its line.
  std::string log;
  EXPECT_TRUE(wait_for([&] {
    log = fx.default_log_since_start();
    return log.find("[INFO] char-lm ready; quantization=int8_static; threads=") != std::string::npos;
  })) << log;
  // The fixture starts the host with char_lm_timeout_ms 0, which the line is expected to show.
  EXPECT_NE(log.find("; deadline_ms=0"), std::string::npos) << log;
}

TEST(TkxEngineHostModelsTest, HostLoadsTheShippedModelFromItsProgramFolder) {
  TkxShippedProgramFolder program;
  TModelHost fx(program.dir());
  fx.type(u"s1", u"an");
  const std::shared_ptr<IkxCharLm> model = fx.host->m_char_lm;
  ASSERT_TRUE(wait_for([&] { return model->char_lm_ready(); })) << utf16_to_utf8(fx.host->m_char_lm_host->last_error());
  std::vector<float> logp;
  ASSERT_EQ(model->score_texts(u"", {u"安装系统", u"统系装安"}, 2, 0, logp), 2);
  // The second text is the first one reversed, so both have the same four characters and only
  // their order can make the difference.
  EXPECT_GT(logp[0], logp[1]);
  std::string log;
  EXPECT_TRUE(wait_for([&] {
    log = fx.default_log_since_start();
    return log.find("[INFO] char-lm ready; quantization=") != std::string::npos;
  })) << log;
}

TEST(TkxEngineHostModelsTest, HostWithoutTheModelFilesKeepsItsBaseline) {
  TkxShippedProgramFolder program(false);
  TModelHost fx(program.dir());
  fx.type(u"s1", u"ni");
  EXPECT_FALSE(fx.host->m_char_lm->char_lm_ready());  // starts the load, which fails
  // A filled last_error marks the end of the failed load; before that, a model that is not ready
  // could simply be still loading.
  ASSERT_TRUE(wait_for([&] { return !fx.host->m_char_lm_host->last_error().empty(); }));
  EXPECT_FALSE(fx.host->m_char_lm->char_lm_ready());
  EXPECT_NE(fx.composition(u"s1"), u"<none>");
  std::vector<float> logp;
  EXPECT_EQ(fx.host->m_char_lm->score_texts(u"", {u"你"}, 1, 0, logp), -1);
  const auto logged = [&] {
    return fx.default_log_since_start().find("[INFO] char-lm unavailable; keeping baseline: ") != std::string::npos;
  };
  EXPECT_TRUE(wait_for(logged)) << fx.default_log_since_start();
}

TEST(TkxEngineHostModelsTest, AnswersReachOnlyTheSameLiveSessionAndGeneration) {
  kx::testing::TkxHostServiceFixture fx;
  TkxTabSettler settler(
      fx.host->m_lock,
      [&](const std::u16string& id, std::uint64_t instance) { return fx.host->find_live_session_locked(id, instance); },
      fx.loop);
  fx.type(u"s1", u"jia");
  TkxHostSession* session = fx.session(u"s1");
  ASSERT_NE(session, nullptr);
  TkxOneKeyRerankTask task;
  task.session_id = u"s1";
  task.session_instance_id = session->m_instance_id;
  task.candidate_generation = session->candidate_generation();
  // The answers below choose 1, which differs from this incumbent, so a wrongly accepted one would
  // reach the session's apply instead of being dropped as no change.
  task.request.incumbent = 0;
  // Not active: no live session to answer.
  settler.on_rerank_answer(task, 1);
  EXPECT_EQ(settler.reranks_answered(), 1);
  EXPECT_EQ(fx.host->find_live_session_locked(u"s1", task.session_instance_id), nullptr);
  ASSERT_TRUE(fx.host->set_active(u"s1", true));
  EXPECT_EQ(fx.host->find_live_session_locked(u"s1", task.session_instance_id).get(), session);
  EXPECT_EQ(fx.host->find_live_session_locked(u"s1", task.session_instance_id + 1), nullptr);
  const std::uint64_t generation = session->candidate_generation();
  TkxOneKeyRerankTask stale = task;
  // This answer names another instance and fails the lookup; the next has the right instance but a
  // generation one too high, and is turned away after the session is found.
  stale.session_instance_id += 1;
  settler.on_rerank_answer(stale, 1);
  stale = task;
  stale.candidate_generation = generation + 1;
  settler.on_rerank_answer(stale, 1);
  TkxLocalCompletionTask neural;
  neural.session_id = u"s1";
  neural.session_instance_id = task.session_instance_id + 1;
  neural.candidate_generation = generation;
  TkxLongNeuralCompletionResult result;
  result.suffix_text = u"乙";
  settler.on_completion_answer(neural, result);
  // One answer before activation and two stale ones make 3, since an answer is counted before its
  // session is looked up.
  EXPECT_EQ(settler.reranks_answered(), 3);
  EXPECT_EQ(settler.continuations_answered(), 1);
  EXPECT_EQ(session->candidate_generation(), generation);
  EXPECT_EQ(session->m_one_key_completion.text, u"");
}

}  // namespace
}  // namespace kx
