// The one-key completion through the host: a client typing over the pipe
// sees the proposal with the page, Tab commits it and the acceptance reaches
// the dictionary; the tab settler's answers change a live session's proposal;
// with the shipped character model, a half-typed sentence is continued by the
// background completion worker.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/kx_ipc_common.h"
#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "engine/completion/testing/kx_completion_provider.h"
#include "engine/core/kx_engine_state.h"
#include "host/kx_char_lm_host.h"
#include "host/kx_host_session.h"
#include "host/kx_host_windows.h"
#include "host/kx_pinyin_readings.h"
#include "host/kx_pipe_server.h"
#include "host/kx_recording_candidate_window.h"
#include "host/kx_tab_settler.h"
#include "host/testing/kx_host_program_profile.h"
#include "host/testing/kx_host_service_fixture.h"
#include "host/testing/kx_host_test_helpers.h"
#include "host/testing/kx_lm_program_folder.h"
#include "platform/testing/kx_test_wait.h"

namespace kx {
namespace {

using testing::completion_item;
using testing::TkxCompletionProvider;
using testing::TkxHostServiceFixture;

using testing::fake_candidate;

// A client of a host's pipe: one request at a time from another thread while
// this one runs the main loop, as the host's main thread does.
class TkxPipeClient {
 public:
  TkxPipeClient(TkxTaskLoop& loop, std::u16string pipe, std::u16string session)
      : m_loop(loop), m_pipe(std::move(pipe)), m_session(std::move(session)) {}

  std::vector<std::u16string> request(const std::u16string& text) {
    auto reply = std::async(std::launch::async, [&] {
      std::string r;
      testing::wait_until([&] { return (r = testing::host_request(text, m_pipe, 20000)).rfind("<connect", 0) != 0; });
      return r;
    });
    testing::wait_until([&] {
      m_loop.process_pending();
      return reply.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    });
    return split_text(u16(reply.get()), u'\t');
  }
  std::vector<std::u16string> key(std::uint16_t code) {
    return request(u"PROCESS_KEY\t" + m_session + u"\t" + u16(std::to_string(code)) + u"\t0\t0\t0\t0");
  }
  // Types lowercase letters, each answered OK.
  void type(std::u16string_view letters) {
    for (char16_t c : letters) {
      const auto reply = key(static_cast<std::uint16_t>(c - u'a' + VK_A));
      ASSERT_EQ(reply.at(0), u"OK") << u8(join_text(reply, u"|"));
    }
  }

 private:
  TkxTaskLoop& m_loop;
  std::u16string m_pipe;
  std::u16string m_session;
};

// A host whose engines answer ni/nihao with 你好 and offer 你好吗 and 你好啊
// as completions of nihao.
class HostCompletion : public ::testing::Test {
 protected:
  HostCompletion() : m_fx(false) {
    m_fx.make_provider = [this](testing::TkxProviderProbe* probe) -> std::unique_ptr<testing::TkxRecordingProvider> {
      auto p = std::make_unique<TkxCompletionProvider>();
      (void)probe;
      const TkxCandidateList nihao = {fake_candidate(u"你好", 900)};
      p->m_lookup[u"nihao"] = nihao;
      p->m_exact[u"nihao"] = nihao;
      p->m_lookup[u"ni"] = {fake_candidate(u"你", 900)};
      p->m_exact[u"ni"] = {fake_candidate(u"你", 900)};
      TkxOneKeyCompletion first = completion_item(u"你好吗", u"nihaoma", 500);
      TkxOneKeyCompletion second = completion_item(u"你好啊", u"nihaoa", 400);
      first.feedback_count = second.feedback_count = 1;
      p->completions[u"nihao"] = {first, second};
      m_providers.push_back(p.get());
      return p;
    };
    m_fx.start();
  }
  ~HostCompletion() override { testing::release_host_then_display(m_fx, m_display); }

  TkxHostServiceFixture m_fx;
  std::unique_ptr<TkxHostDisplay> m_display;
  std::vector<TkxCompletionProvider*> m_providers;  // owned by the engines
};

TEST_F(HostCompletion, TabOverThePipeCommitsTheOfferedCompletionAndRecordsTheAcceptance) {
  m_display = testing::attach_text_display(m_fx);
  const std::u16string name = u"\\\\.\\pipe\\kx_host_completion_test";
  TkxPipeServerThread server(*m_fx.host, name);
  TkxPipeClient client(m_fx.loop, name, u"client");
  const auto request = [&](const std::u16string& text) { return client.request(text); };
  const auto key = [&](std::uint16_t code) { return client.key(code); };
  ASSERT_NO_FATAL_FAILURE(client.type(u"nihao"));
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
      [&](const std::u16string& id, std::uint64_t instance) {
        return m_fx.host->find_live_session_locked(id, instance);
      },
      m_fx.loop);
  // Keys as the pipe threads run them.
  auto key = [&](char16_t c) {
    EXPECT_TRUE(m_fx.process_letter(u"s1", c));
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

// A key that comes while the window draws a settler's answer runs at once:
// the answer's redraw happens with the host's locks let go.
TEST_F(HostCompletion, AKeyWhileASettlersAnswerIsDrawnDoesNotWaitForTheDrawing) {
  TkxTabSettler settler(
      m_fx.host->m_lock,
      [&](const std::u16string& id, std::uint64_t instance) {
        return m_fx.host->find_live_session_locked(id, instance);
      },
      m_fx.loop);
  // As the settler's own test types: an active session whose engine has a
  // model asks for the rerank of its proposals.
  ASSERT_TRUE(m_fx.process_letter(u"s1", u'n'));
  m_fx.loop.process_pending();
  ASSERT_TRUE(m_fx.host->set_active(u"s1", true));
  TkxHostSession* session = m_fx.session(u"s1");
  ASSERT_NE(session, nullptr);
  {
    std::unique_lock<std::recursive_mutex> engine_lock;
    const TkxHostSessionPtr held = m_fx.host->lock_session_engine(u"s1", engine_lock);
    ASSERT_NE(held, nullptr);
    held->m_engine->set_char_lm(std::make_shared<testing::TkxFakeCharLm>(), true, true);
  }
  for (char16_t c : std::u16string_view(u"ihao")) {
    ASSERT_TRUE(m_fx.process_letter(u"s1", c));
    m_fx.loop.process_pending();
  }
  ASSERT_FALSE(m_fx.windows.empty());
  TkxOneKeyRerankTask rerank;
  {
    std::lock_guard lock(m_fx.host->m_lock);
    ASSERT_TRUE(session->m_engine->get_one_key_rerank_request(rerank.request));
  }
  rerank.session_id = u"s1";
  rerank.session_instance_id = session->m_instance_id;
  rerank.candidate_generation = session->candidate_generation();
  bool armed = true;
  std::atomic<bool> key_done{false};
  bool key_ran_during_drawing = false;
  std::thread pipe;
  TkxRecordingCandidateWindow& window = *m_fx.windows.back();
  window.m_on_fill = [&](const TkxCandidateWindowContent&) {
    if (!armed) return;
    armed = false;
    // Joined once the drawing is over: a key that waits for it would
    // otherwise never end.
    pipe = std::thread([&] {
      EXPECT_TRUE(m_fx.process_letter(u"s1", u'm'));
      key_done = true;
    });
    key_ran_during_drawing = testing::wait_until([&] { return key_done.load(); });
  };
  settler.on_rerank_answer(rerank, 1);
  if (pipe.joinable()) pipe.join();
  window.m_on_fill = nullptr;
  EXPECT_FALSE(armed);
  EXPECT_TRUE(key_ran_during_drawing);
}

// A dictionary for the sentence 我想去北京: its lookup spells each typed prefix
// that ends on a syllable, as a store's sentence lookup does, and it knows the
// sentence's words, the characters that follow 北京, a few words starting with
// them or continuing its last syllables, and every character of the shipped
// readings table (so that whatever character the model adds has a reading).
class TkxSentenceProvider : public TkxCompletionProvider {
 public:
  TkxSentenceProvider() {
    const std::vector<std::pair<std::u16string, std::u16string>> prefixes = {{u"wo", u"我"},
                                                                             {u"woxiang", u"我想"},
                                                                             {u"woxiangqu", u"我想去"},
                                                                             {u"woxiangqubei", u"我想去北"},
                                                                             {u"woxiangqubeijing", u"我想去北京"}};
    for (const auto& [key, text] : prefixes) m_lookup[key] = m_exact[key] = {fake_candidate(text, 900)};
    for (const auto& [key, text] : std::vector<std::pair<std::u16string, std::u16string>>{{u"xiang", u"想"},
                                                                                          {u"qu", u"去"},
                                                                                          {u"bei", u"北"},
                                                                                          {u"jing", u"京"},
                                                                                          {u"beijing", u"北京"},
                                                                                          {u"qubeijing", u"去北京"}})
      m_lookup[key] = m_exact[key] = {fake_candidate(text, 800)};
    for (const auto& [text, pinyin] :
         std::vector<std::pair<std::u16string, std::u16string>>{{u"北京", u"beijing"},
                                                                {u"北京市", u"beijingshi"},
                                                                {u"北京大学", u"beijingdaxue"},
                                                                {u"市场", u"shichang"},
                                                                {u"的话", u"dehua"},
                                                                {u"玩耍", u"wanshua"},
                                                                {u"我", u"wo"},
                                                                {u"想", u"xiang"},
                                                                {u"去", u"qu"},
                                                                {u"北", u"bei"},
                                                                {u"京", u"jing"},
                                                                {u"市", u"shi"},
                                                                {u"的", u"de"},
                                                                {u"玩", u"wan"}})
      add_lexicon_word(text, pinyin);
    next_characters[u"北京"] = {u"市", u"的", u"玩"};
    word_completions[u"bei'jing"] = {completion_item(u"北京市", u"beijingshi", 600),
                                     completion_item(u"北京大学", u"beijingdaxue", 500)};
    const TkxPinyinReadings table = read_pinyin_readings(std::string(KX_CHAR_LM_DIR) + "/pinyin_readings.json");
    for (std::size_t i = 0; i < table.readings.size(); ++i) {
      const std::u16string unit(table.readings.character(i));
      std::vector<std::u16string> list;
      for (std::size_t k = 0; k < table.readings.reading_count(i); ++k) list.emplace_back(table.readings.reading(i, k));
      if (list.empty()) continue;
      readings[unit] = list;
      for (const std::u16string& reading : list) base_entries.insert({reading, unit});
      if (!words.count(unit)) add_lexicon_word(unit, list.front());
    }
  }

  // Words that start with prefix and have min_length to max_length units, the
  // listed words first.
  bool lookup_words_starting_with(const std::u16string& prefix, std::int32_t min_length, std::int32_t max_length,
                                  std::int32_t limit, TkxOneKeyCompletionList& out) override {
    out.clear();
    for (const auto& [text, pinyin] : m_lexicon) {
      const auto n = static_cast<std::int32_t>(text.size());
      if (static_cast<std::int32_t>(out.size()) >= limit) break;
      if (n >= min_length && n <= max_length && starts_with(text, prefix))
        out.push_back(completion_item(text, pinyin, 500));
    }
    return !out.empty();
  }

 private:
  void add_lexicon_word(const std::u16string& text, const std::u16string& pinyin) {
    add_word(text, pinyin);
    m_lexicon.emplace_back(text, pinyin);
  }
  std::vector<std::pair<std::u16string, std::u16string>> m_lexicon;
};

// A host whose program folder holds the shipped character model, over the
// sentence dictionary.
class HostNeuralCompletion : public ::testing::Test {
 protected:
  HostNeuralCompletion() : m_fx(false) {
    m_fx.model_program_dir = utf8_to_utf16(m_program.dir());
    m_fx.make_provider = [this](testing::TkxProviderProbe*) -> std::unique_ptr<testing::TkxRecordingProvider> {
      auto p = std::make_unique<TkxSentenceProvider>();
      m_providers.push_back(p.get());
      return p;
    };
    m_fx.start();
  }
  ~HostNeuralCompletion() override { testing::release_host_then_display(m_fx, m_display); }

  testing::TkxShippedProgramFolder m_program;
  TkxHostServiceFixture m_fx;
  std::unique_ptr<TkxHostDisplay> m_display;
  std::vector<TkxSentenceProvider*> m_providers;  // owned by the engines
};

// A half-typed sentence: after the fully typed key the engine asks for the
// character that follows the page's top, the worker answers with the shipped
// model, and the answer becomes the session's proposal. The model's
// characters are not asserted, only the shape: the typed conversion
// continued, from the neural source. (The answers for the keys typed before
// it arrive for an older candidate state and are dropped.)
TEST_F(HostNeuralCompletion, AHalfTypedSentenceIsContinuedByTheModelAndTabCommitsIt) {
  m_display = testing::attach_text_display(m_fx);
  const std::u16string name = u"\\\\.\\pipe\\kx_host_neural_completion_test";
  TkxPipeServerThread server(*m_fx.host, name);
  TkxPipeClient client(m_fx.loop, name, u"client");
  ASSERT_EQ(client.request(u"SET_ACTIVE\tclient\t1").at(0), u"OK");
  ASSERT_NO_FATAL_FAILURE(client.type(u"wo"));
  const std::shared_ptr<IkxCharLm> model = m_fx.host->m_char_lm;
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(testing::wait_until([&] { return model->char_lm_ready(); }))
      << utf16_to_utf8(m_fx.host->m_char_lm_host->last_error());
  ASSERT_NO_FATAL_FAILURE(client.type(u"xiang"));

  const std::u16string typed = u"我想";
  TkxHostSession* session = m_fx.session(u"client");
  ASSERT_NE(session, nullptr);
  TkxOneKeyCompletion offered;
  TkxLongNeuralCompletionRequest asked;
  std::u16string stored;
  const auto answered = [&] {
    m_fx.loop.process_pending();
    std::lock_guard lock(m_fx.host->m_lock);
    const TkxOneKeyCompletionState& c = engine_state(*session->m_engine).completion;
    offered = c.m_one_key_completion;
    asked = c.m_long_neural_completion_request;
    stored = session->m_one_key_completion.text;
    return offered.source == okcs_long_neural;
  };
  // The fixture's clock stands still, so the worker's 80 ms acceptance holds
  // however slowly the model runs here; the wait itself is generous.
  const bool arrived = testing::wait_until(answered);
  const TkxTabSettler& settler = *m_fx.host->m_tab_settler;
  ASSERT_TRUE(arrived) << "proposal " << u8(offered.text) << " source " << static_cast<int>(offered.source)
                       << "; request top " << u8(asked.top1_text) << " anchor " << u8(asked.top1_anchor_path)
                       << " tails " << asked.tail_candidates.size() << "; asked " << settler.continuations_asked()
                       << " answered " << settler.continuations_answered();
  // The request the worker answered was made for the whole typed text.
  EXPECT_EQ(asked.query_prefix, u"woxiang");
  EXPECT_EQ(asked.query_syllables, u"wo'xiang");
  EXPECT_EQ(asked.top1_text, typed);
  EXPECT_TRUE(asked.sure_next_only);
  EXPECT_GE(settler.continuations_answered(), 1);
  EXPECT_EQ(stored, offered.text);
  // Longer than the typed conversion and beginning with it; its pinyin goes
  // on from the typed letters.
  EXPECT_GT(offered.text.size(), typed.size());
  EXPECT_TRUE(starts_with(offered.text, typed)) << u8(offered.text);
  EXPECT_EQ(offered.anchor_text + offered.suffix_text, offered.text);
  EXPECT_TRUE(starts_with(typed, offered.anchor_text)) << u8(offered.anchor_text);
  EXPECT_GT(offered.full_pinyin.size(), asked.query_prefix.size());
  EXPECT_TRUE(starts_with(offered.full_pinyin, asked.query_prefix)) << u8(offered.full_pinyin);

  m_fx.host->update_caret(u"client", {300, 400}, true, 20, false, false, casCursor, 0, 0, false);
  m_fx.loop.process_pending();
  const auto page = client.request(u"GET_CANDIDATE_PAGE\tclient");
  ASSERT_GE(page.size(), 8u) << u8(join_text(page, u"|"));
  EXPECT_NE(decode_ipc_text(page[7]).find(typed), std::u16string::npos) << u8(join_text(page, u"|"));
  EXPECT_EQ(decode_ipc_text(page[6]), offered.text);

  const auto tab = client.key(VK_TAB);
  ASSERT_GE(tab.size(), 3u) << u8(join_text(tab, u"|"));
  EXPECT_EQ(tab[1], u"1");
  EXPECT_EQ(decode_ipc_text(tab[2]), offered.text);
  std::string calls;
  for (const TkxCompletionProvider* p : m_providers)
    for (const std::string& call : p->feedback) calls += call + "\n";
  EXPECT_NE(calls.find("long_accept " + u8(offered.anchor_path) + " " + u8(offered.suffix_text) + "\n"),
            std::string::npos)
      << calls;
}

}  // namespace
}  // namespace kx
