// A key's first page through the host: shown at once, finished by the page
// model worker on the main thread, and what Space commits.
#include "host/kx_engine_host_page_models.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/kx_config.h"
#include "common/kx_ipc_keys.h"
#include "common/kx_long_ablation.h"
#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/models/testing/kx_fake_char_lm.h"
#include "engine/page/testing/kx_page_model_fixture.h"
#include "engine/roads/kx_roads_pipeline.h"
#include "host/kx_host_session.h"
#include "host/kx_recording_candidate_window.h"
#include "host/testing/kx_host_service_fixture.h"
#include "platform/testing/kx_test_wait.h"

namespace kx {
namespace {

const std::u16string kx_page_key = u"wangxiaomingqushangxue";
const std::u16string kx_page_draft = u"王小明去上学";
const std::u16string kx_page_repaired = u"汪晓明去上学";

// The repair model of the page: rewrites the draft into the repaired
// sentence, after the test lets it go on when it holds.
class TkxHeldCorrector : public testing::TkxFakeCorrectingRepair {
 public:
  std::int32_t correct_long(const std::u16string& query_text, const std::u16string& draft_text,
                            const std::u16string& preceding_text, const std::vector<std::u16string>& candidates,
                            std::int32_t keep, float floor, std::u16string& corrected_text,
                            std::u16string& aligned_pinyin, float& gain, std::vector<float>& gains) override {
    std::unique_lock<std::mutex> hold(m_lock);
    m_wake.wait(hold, [this] { return !m_held; });
    return TkxFakeCorrectingRepair::correct_long(query_text, draft_text, preceding_text, candidates, keep, floor,
                                                 corrected_text, aligned_pinyin, gain, gains);
  }
  // What the next corrections answer.
  void answer_with(std::int32_t result, const std::u16string& corrected) {
    std::lock_guard<std::mutex> lock(m_lock);
    long_result = result;
    long_corrected = corrected;
  }
  void hold() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_held = true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_held = false;
    }
    m_wake.notify_all();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_held = false;
};

// The scripted character model for the engines' threads and the worker's,
// one call at a time.
class TkxLockedCharLm final : public IkxCharLm {
 public:
  explicit TkxLockedCharLm(std::shared_ptr<testing::TkxFakeCharLm> model) : m_model(std::move(model)) {}
  // Changes the model between calls.
  void set_scored_limit(std::int32_t limit) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_model->scored_limit = limit;
  }
  bool char_lm_ready() override { return true; }
  std::int32_t score_texts(const std::u16string& context, const std::vector<std::u16string>& texts,
                           std::int32_t min_count, std::int32_t max_nodes, std::vector<float>& logp) override {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_model->score_texts(context, texts, min_count, max_nodes, logp);
  }

 private:
  std::mutex m_lock;
  std::shared_ptr<testing::TkxFakeCharLm> m_model;
};

// A clock the test moves while a key waits on another thread.
class TkxMovingClock final : public IkxClock {
 public:
  std::uint64_t now_ms() const override { return m_now.load(); }
  void advance(std::uint64_t ms) { m_now += ms; }

 private:
  std::atomic<std::uint64_t> m_now{5000000};
};

// A host whose engines type over a base that spells the draft and the
// repaired sentence, with a character model and a repair model that rewrites
// the draft (the repair's gate the threshold of its combined gain), and the
// page model worker answering for both.
class HostPageModels : public ::testing::Test {
 protected:
  HostPageModels() : m_fx(false) {
    m_files.write_base(TkxFixtureBase{{{u"wang", u"王", 900},
                                       {u"wang", u"汪", 300},
                                       {u"xiao'ming", u"小明", 900},
                                       {u"xiao'ming", u"晓明", 400},
                                       {u"qu", u"去", 900},
                                       {u"shang'xue", u"上学", 900},
                                       {u"xiao", u"小", 800},
                                       {u"xiao", u"晓", 300},
                                       {u"ming", u"明", 800},
                                       {u"shang", u"上", 800},
                                       {u"xue", u"学", 800}}});
    // The repair's gate is the threshold of its combined gain.
    m_fx.runtime.env.values["VIRELUNE_LONG_ABLATE"] = "repair_gate";
    load_long_ablation_switches();
    m_fx.start();
    // Each engine learns into a user dictionary of its own: a commit of one
    // case's session must not put its sentence on another's page.
    m_fx.host->m_engine_factory = [this](const TkxEngineConfig& config, bool defer) {
      const std::u16string user = m_files.path(u"user_" + u16(std::to_string(++m_engines)) + u".db");
      auto store = std::make_unique<TkxSqliteDictionary>(m_files.base_path(), user, false);
      EXPECT_TRUE(store->open());
      return std::make_unique<TkxEngine>(candidate_pipeline(), config, defer, true, std::move(store));
    };
    m_lm = std::make_shared<testing::TkxFakeCharLm>();
    m_lm->logp_of[kx_page_repaired] = -2.0f;
    m_lm->logp_of[kx_page_draft] = -9.0f;
    m_repair = std::make_shared<TkxHeldCorrector>();
    m_repair->long_corrected = kx_page_repaired;
    m_repair->long_aligned = testing::aligned_of({u"wang", u"xiao", u"ming", u"qu", u"shang", u"xue"});
    m_repair->long_gain = 3.0f;
    m_locked_lm = std::make_shared<TkxLockedCharLm>(m_lm);
    m_fx.host->m_char_lm = m_locked_lm;
    m_fx.host->m_long_local_repair = m_repair;
    m_fx.host->start_page_model_worker();
    m_fx.host->m_post_composition_update = [this](const TkxCompositionUpdate& update) {
      m_updates.push_back(update);
      return true;
    };
  }
  ~HostPageModels() override {
    m_repair->release();
    set_current_clock(&m_fx.clock);
    m_fx.runtime.env.values.erase("VIRELUNE_LONG_ABLATE");
    load_long_ablation_switches();
  }

  // Each case types into a session of its own: an engine answers a question
  // it was answered before from its memory.
  void use_session(const std::u16string& id) { m_session_id = id; }
  TkxKeyReply key(std::uint16_t code) {
    TkxKeyRequest request;
    request.session_id = m_session_id;
    request.key_code = code;
    request.input_epoch = kx_page_epoch;
    request.selection_window = kx_page_window;
    TkxKeyReply reply;
    EXPECT_TRUE(m_fx.host->process_key(request, reply));
    return reply;
  }
  // The reply of the last letter.
  TkxKeyReply type_key() {
    TkxKeyReply last;
    for (char16_t c : kx_page_key) last = key(static_cast<std::uint16_t>(c - u'a' + VK_A));
    return last;
  }
  TkxHostSession& session() { return *m_fx.session(m_session_id); }
  std::u16string shown_top() {
    std::lock_guard lock(m_fx.host->m_lock);
    return session().m_candidates.empty() ? std::u16string() : session().m_candidates.front().text;
  }
  bool page_waits() {
    std::lock_guard lock(m_fx.host->m_lock);
    return session().m_page_work_generation != 0;
  }
  // The window's fills so far and the top of the last.
  std::size_t fills() {
    m_fx.loop.process_pending();
    return m_fx.windows.empty() ? 0 : m_fx.windows.back()->m_fills.size();
  }
  std::u16string window_top() {
    m_fx.loop.process_pending();
    if (m_fx.windows.empty() || m_fx.windows.back()->m_fills.empty()) return {};
    const TkxCandidateList& rows = m_fx.windows.back()->m_fills.back().candidates;
    return rows.empty() ? std::u16string() : rows.front().text;
  }

  static constexpr std::uint64_t kx_page_epoch = 3;
  static constexpr std::uint64_t kx_page_window = 0x4242;
  std::u16string m_session_id = u"s1";
  // The composition updates posted to the text service, on the main thread.
  std::vector<TkxCompositionUpdate> m_updates;
  int m_engines = 0;
  TkxFixtureDictionary m_files;
  testing::TkxHostServiceFixture m_fx;
  std::shared_ptr<testing::TkxFakeCharLm> m_lm;
  std::shared_ptr<TkxLockedCharLm> m_locked_lm;
  std::shared_ptr<TkxHeldCorrector> m_repair;
};

// The key shows the draft at once; the worker's answers finish the page on
// the main thread, the window shows it, and Space commits its top. Models
// that change nothing leave the window as it was.
TEST_F(HostPageModels, TheFinishedPageReachesTheWindowAndSpaceCommitsItsTop) {
  struct Case {
    const char* note;
    std::int32_t repair_result;
    std::u16string rewrite;
    // -1: the model scores every text; 1: it scores none (a failed call).
    std::int32_t scored_limit;
    std::u16string final_top;
  };
  const Case cases[] = {{"the models change the top", 1, kx_page_repaired, -1, kx_page_repaired},
                        {"the models answer nothing new", 0, u"", 1, kx_page_draft}};
  for (const Case& c : cases) {
    use_session(u16(c.note));
    m_repair->answer_with(c.repair_result, c.rewrite);
    m_locked_lm->set_scored_limit(c.scored_limit);
    m_repair->hold();
    m_updates.clear();
    const TkxKeyReply first = type_key();
    EXPECT_EQ(shown_top(), kx_page_draft) << c.note;
    EXPECT_TRUE(page_waits()) << c.note;
    EXPECT_EQ(window_top(), kx_page_draft) << c.note;
    const std::size_t first_fills = fills();
    m_repair->release();
    EXPECT_TRUE(testing::wait_until([&] {
      m_fx.loop.process_pending();
      return !page_waits();
    })) << c.note;
    EXPECT_EQ(shown_top(), c.final_top) << c.note;
    EXPECT_EQ(window_top(), c.final_top) << c.note;
    EXPECT_EQ(fills(), first_fills + (c.final_top == kx_page_draft ? 0 : 1)) << c.note;
    // The composition the key's reply showed gets the finished page's text,
    // which is what Space commits.
    const TkxKeyReply space = key(VK_SPACE);
    EXPECT_EQ(space.commit_text, c.final_top) << c.note;
    if (c.final_top == kx_page_draft) {
      EXPECT_TRUE(m_updates.empty()) << c.note;
    } else {
      ASSERT_EQ(m_updates.size(), 1u) << c.note;
      EXPECT_EQ(m_updates[0].window, kx_page_window) << c.note;
      EXPECT_EQ(m_updates[0].input_epoch, kx_page_epoch) << c.note;
      EXPECT_EQ(m_updates[0].shown_text, first.display_text) << c.note;
      EXPECT_NE(m_updates[0].final_text, first.display_text) << c.note;
      EXPECT_EQ(m_updates[0].final_text, space.commit_text) << c.note;
    }
  }
}

// A key that comes while the window draws the finished page runs at once:
// the window is refilled with the host's locks let go, and the key's page
// is what the window shows after it.
TEST_F(HostPageModels, AKeyWhileTheFinishedPageIsDrawnDoesNotWaitForTheDrawing) {
  use_session(u"drawn");
  m_repair->answer_with(1, kx_page_repaired);
  m_repair->hold();
  type_key();
  ASSERT_TRUE(page_waits());
  ASSERT_EQ(window_top(), kx_page_draft);
  TkxRecordingCandidateWindow& window = *m_fx.windows.back();
  bool armed = true;
  std::atomic<bool> key_done{false};
  bool key_ran_during_drawing = false;
  std::thread pipe;
  window.m_on_fill = [&](const TkxCandidateWindowContent& content) {
    if (!armed || content.candidates.empty() || content.candidates.front().text != kx_page_repaired) return;
    armed = false;
    // Joined once the drawing is over: a key that waits for it would
    // otherwise never end.
    pipe = std::thread([&] {
      key(VK_BACK);
      key_done = true;
    });
    key_ran_during_drawing = testing::wait_until([&] { return key_done.load(); });
  };
  m_repair->release();
  EXPECT_TRUE(testing::wait_until([&] {
    m_fx.loop.process_pending();
    return !armed;
  }));
  if (pipe.joinable()) pipe.join();
  window.m_on_fill = nullptr;
  EXPECT_TRUE(key_ran_during_drawing);
  // The key's own window work came after the drawing: the window ends on
  // the page of the composition less its last letter.
  EXPECT_TRUE(testing::wait_until([&] {
    m_fx.loop.process_pending();
    return !page_waits();
  }));
  m_fx.loop.process_pending();
  EXPECT_EQ(window_top(), shown_top());
}

// Space while the page waits: it commits the finished page's top when the
// answers come within its wait, and the page shown once the wait is over.
TEST_F(HostPageModels, SpaceWaitsForThePageWithinItsBound) {
  TkxMovingClock clock;
  set_current_clock(&clock);
  struct Case {
    const char* note;
    bool answers_in_time;
    std::u16string committed;
  };
  const Case cases[] = {{"answered in time", true, kx_page_repaired}, {"not in time", false, kx_page_draft}};
  for (const Case& c : cases) {
    use_session(u16(c.note));
    m_repair->hold();
    type_key();
    ASSERT_TRUE(page_waits()) << c.note;
    std::atomic<bool> done{false};
    TkxKeyReply space;
    std::thread pipe([&] {
      space = key(VK_SPACE);
      done = true;
    });
    if (c.answers_in_time) m_repair->release();
    testing::wait_until([&] {
      m_fx.loop.process_pending();
      // The wait is over only on the host's clock.
      if (!c.answers_in_time) clock.advance(10);
      return done.load();
    });
    pipe.join();
    EXPECT_EQ(space.commit_text, c.committed) << c.note;
    m_repair->release();
    // Late answers find nothing to finish, and tell the text service
    // nothing.
    m_updates.clear();
    testing::wait_until([&] {
      m_fx.loop.process_pending();
      return !page_waits();
    });
    m_fx.loop.process_pending();
    EXPECT_TRUE(shown_top().empty()) << c.note;
    EXPECT_TRUE(m_updates.empty()) << c.note;
  }
}

}  // namespace
}  // namespace kx
