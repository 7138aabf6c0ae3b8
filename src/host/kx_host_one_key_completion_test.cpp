// The one-key completion through the host: a client typing over the pipe
// sees the proposal with the page, Tab commits it and the acceptance reaches
// the dictionary; the tab settler's answers change a live session's proposal.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "common/kx_ipc_common.h"
#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "engine/completion/testing/kx_completion_provider.h"
#include "engine/core/kx_engine_state.h"
#include "host/kx_host_session.h"
#include "host/kx_host_windows.h"
#include "host/kx_pipe_server.h"
#include "host/kx_tab_settler.h"
#include "host/testing/kx_host_program_profile.h"
#include "host/testing/kx_host_service_fixture.h"
#include "platform/testing/kx_test_wait.h"

namespace kx {
namespace {

using testing::completion_item;
using testing::TkxCompletionProvider;
using testing::TkxHostServiceFixture;

TkxCandidate row(const std::u16string& text, std::int32_t weight) {
  TkxCandidate c;
  c.text = text;
  c.score = weight;
  c.has_dict_weight = true;
  c.dict_weight = weight;
  return c;
}

// A host whose engines answer ni/nihao with 你好 and offer 你好吗 and 你好啊
// as completions of nihao.
class HostCompletion : public ::testing::Test {
 protected:
  HostCompletion() : m_fx(false) {
    m_fx.make_provider = [this](testing::TkxProviderProbe* probe) -> std::unique_ptr<testing::TkxRecordingProvider> {
      auto p = std::make_unique<TkxCompletionProvider>();
      (void)probe;
      const TkxCandidateList nihao = {row(u"你好", 900)};
      p->m_lookup[u"nihao"] = nihao;
      p->m_exact[u"nihao"] = nihao;
      p->m_lookup[u"ni"] = {row(u"你", 900)};
      p->m_exact[u"ni"] = {row(u"你", 900)};
      TkxOneKeyCompletion first = completion_item(u"你好吗", u"nihaoma", 500);
      TkxOneKeyCompletion second = completion_item(u"你好啊", u"nihaoa", 400);
      first.feedback_count = second.feedback_count = 1;
      p->completions[u"nihao"] = {first, second};
      m_providers.push_back(p.get());
      return p;
    };
    m_fx.start();
  }
  ~HostCompletion() override {
    m_fx.host.reset();
    m_fx.loop.process_pending();
    m_display.reset();
  }

  TkxHostServiceFixture m_fx;
  std::unique_ptr<TkxHostDisplay> m_display;
  std::vector<TkxCompletionProvider*> m_providers;  // owned by the engines
};

TEST_F(HostCompletion, TabOverThePipeCommitsTheOfferedCompletionAndRecordsTheAcceptance) {
  m_display = std::make_unique<TkxHostDisplay>(&m_fx.loop, TkxHostDisplay::hdb_text);
  m_display->attach(*m_fx.host);
  const std::u16string name = u"\\\\.\\pipe\\kx_host_completion_test";
  TkxPipeServerThread server(*m_fx.host, name);
  // One request from another thread while this one runs the main loop, as
  // the host's main thread does.
  auto request = [&](const std::u16string& text) {
    auto reply = std::async(std::launch::async, [&] {
      std::string r;
      testing::wait_until([&] { return (r = testing::host_request(text, name, 20000)).rfind("<connect", 0) != 0; });
      return r;
    });
    testing::wait_until([&] {
      m_fx.loop.process_pending();
      return reply.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    });
    return split_text(u16(reply.get()), u'\t');
  };
  auto key = [&](std::uint16_t code) {
    return request(u"PROCESS_KEY\tclient\t" + u16(std::to_string(code)) + u"\t0\t0\t0\t0");
  };
  for (char16_t c : std::u16string_view(u"nihao")) {
    const auto reply = key(static_cast<std::uint16_t>(c - u'a' + VK_A));
    ASSERT_EQ(reply.at(0), u"OK") << u8(join_text(reply, u"|"));
  }
  m_fx.host->update_caret(u"client", {300, 400}, true, 20, false, false, casCursor, 0, 0, false);
  m_fx.loop.process_pending();
  const auto page = request(u"GET_CANDIDATE_PAGE\tclient");
  ASSERT_GE(page.size(), 7u) << u8(join_text(page, u"|"));
  EXPECT_EQ(page[0], u"OK");
  EXPECT_EQ(decode_ipc_text(page[6]), u"你好吗");

  const auto tab = key(VK_TAB);
  ASSERT_GE(tab.size(), 3u) << u8(join_text(tab, u"|"));
  EXPECT_EQ(tab[1], u"1");
  EXPECT_EQ(decode_ipc_text(tab[2]), u"你好吗");
  std::string calls;
  for (const TkxCompletionProvider* p : m_providers)
    for (const std::string& call : p->feedback) calls += call + "\n";
  EXPECT_NE(calls.find("accept nihao nihaoma 你好吗\n"), std::string::npos) << calls;
}

TEST_F(HostCompletion, TheSettlersAnswersChangeTheLiveSessionsProposal) {
  TkxTabSettler settler(
      m_fx.host->m_lock,
      [&](const std::u16string& id, std::uint64_t instance) { return m_fx.host->find_live_session_locked(id, instance); },
      m_fx.loop);
  // Keys as the pipe threads run them.
  auto key = [&](char16_t c) {
    TkxKeyRequest request;
    request.session_id = u"s1";
    request.key_code = static_cast<std::uint16_t>(c - u'a' + VK_A);
    TkxKeyReply reply;
    EXPECT_TRUE(m_fx.host->process_key(request, reply));
    m_fx.loop.process_pending();
  };
  key(u'n');
  ASSERT_TRUE(m_fx.host->set_active(u"s1", true));
  TkxHostSession* session = m_fx.session(u"s1");
  ASSERT_NE(session, nullptr);
  auto lm = std::make_shared<testing::TkxFakeCharLm>();
  {
    std::unique_lock<std::recursive_mutex> engine_lock;
    const TkxHostSessionPtr held = m_fx.host->lock_session_engine(u"s1", engine_lock);
    ASSERT_NE(held, nullptr);
    held->m_engine->set_char_lm(lm, true, true);
  }
  for (char16_t c : std::u16string_view(u"ihao")) key(c);
  ASSERT_EQ(session->m_one_key_completion.text, u"你好吗");
  {
    // With a model the engine asks for the character after the page's top.
    std::lock_guard lock(m_fx.host->m_lock);
    TkxLongNeuralCompletionRequest own;
    ASSERT_TRUE(session->m_engine->get_long_neural_completion_request(own));
    EXPECT_EQ(own.top1_text, u"你好");
    EXPECT_TRUE(own.sure_next_only);
  }

  // The rerank worker names the second entry.
  TkxOneKeyRerankTask rerank;
  {
    std::lock_guard lock(m_fx.host->m_lock);
    ASSERT_TRUE(session->m_engine->get_one_key_rerank_request(rerank.request));
  }
  rerank.session_id = u"s1";
  rerank.session_instance_id = session->m_instance_id;
  rerank.candidate_generation = session->candidate_generation();
  const std::uint64_t generation = session->candidate_generation();
  settler.on_rerank_answer(rerank, 1);
  EXPECT_EQ(session->m_one_key_completion.text, u"你好啊");
  EXPECT_GT(session->candidate_generation(), generation);

  // A neural answer for the pending request replaces it in turn.
  TkxLocalCompletionTask neural;
  {
    std::lock_guard lock(m_fx.host->m_lock);
    TkxEngineState& e = engine_state(*session->m_engine);
    TkxLongNeuralCompletionRequest r;
    r.query_prefix = u"nihao";
    r.query_syllables = u"ni'hao";
    r.top1_text = u"你好";
    r.top1_path = u"你好";
    r.top1_anchor_path = u"你好";
    r.sure_next_only = true;
    e.completion.m_long_neural_completion_request = r;
    e.completion.m_has_long_neural_completion_request = true;
    m_providers.back()->words[u"吗"] = {completion_item(u"吗", u"ma", 1)};
    ASSERT_TRUE(session->m_engine->get_long_neural_completion_request(neural.request));
  }
  neural.session_id = u"s1";
  neural.session_instance_id = session->m_instance_id;
  neural.candidate_generation = session->candidate_generation();
  TkxLongNeuralCompletionResult result;
  result.suffix_text = u"吗";
  result.lm_next = true;
  result.base_rank = 1;
  result.confidence = 0.95f;
  settler.on_completion_answer(neural, result);
  EXPECT_EQ(session->m_one_key_completion.text, u"你好吗");
  {
    std::lock_guard lock(m_fx.host->m_lock);
    EXPECT_EQ(engine_state(*session->m_engine).completion.m_one_key_completion.source, okcs_long_neural);
  }
}

}  // namespace
}  // namespace kx
