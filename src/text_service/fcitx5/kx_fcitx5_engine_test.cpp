// The addon inside a real fcitx5 instance (its test front end, user
// interface and input method), talking to a scripted host on a private
// socket, or to the real host service running in this process.
#include <fcitx-utils/capabilityflags.h>
#include <fcitx-utils/event.h>
#include <fcitx-utils/eventdispatcher.h>
#include <fcitx-utils/key.h>
#include <fcitx-utils/testing.h>
#include <fcitx/addonmanager.h>
#include <fcitx/event.h>
#include <fcitx/inputcontext.h>
#include <fcitx/inputcontextmanager.h>
#include <fcitx/inputmethodgroup.h>
#include <fcitx/inputmethodmanager.h>
#include <fcitx/inputpanel.h>
#include <fcitx/instance.h>
#include <gtest/gtest.h>
#include <fcitx/action.h>
#include <fcitx/statusarea.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <future>

#include "candidate_window/kx_candidate_window.h"
#include "common/kx_candidate_click_channel.h"
#include "common/kx_ipc_common.h"
#include "common/kx_long_ablation.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/models/testing/kx_fake_char_lm.h"
#include "engine/page/testing/kx_page_model_fixture.h"
#include "engine/roads/kx_roads_pipeline.h"
#include "host/kx_engine_host.h"
#include "host/kx_engine_host_app.h"
#include "host/kx_host_session.h"
#include "host/kx_host_windows.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_task_loop.h"
#include "platform/testing/kx_test_wait.h"
#include "testfrontend_public.h"
#include "text_service/fcitx5/testing/kx_fcitx5_test_instance.h"
#include "text_service/testing/kx_simulated_framework.h"
#include "tray/app/kx_tray_program.h"

namespace kx {
namespace {

using ts_testing::ScriptedEngine;

struct Recorder {
  std::mutex lock;
  ScriptedEngine engine;
  std::vector<std::string> lines;
  std::vector<std::string> work() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> out;
    // The active-state worker's reports come from its own thread, at any time.
    for (const std::string& l : lines)
      if (l != "PING" && l.rfind("SET_ACTIVE", 0) != 0 && l.rfind("MODE_HINT", 0) != 0 &&
          l.rfind("HIDE_MODE_HINT", 0) != 0)
        out.push_back(l);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> guard(lock);
    lines.clear();
  }
  // The scripted host's handler: each request is recorded, then answered by the engine.
  pipe_testing::FakeHost::Handler record_and_answer() {
    return [this](const std::string& r) {
      std::lock_guard<std::mutex> guard(lock);
      lines.push_back(r);
      return pipe_testing::FakeResponse{pipe_testing::FakeResponse::reply, engine.handle(r)};
    };
  }
};

std::string field(const std::string& line, std::size_t index) {
  const std::vector<std::u16string> f = split_text(u16(line), u'\t');
  return index < f.size() ? u8(f[index]) : std::string();
}

// The addon in a fresh fcitx5 instance with a scripted host: `body` runs on
// fcitx5's event loop with a focused context that uses the addon.
struct AddonHarness {
  fcitx::Instance* instance = nullptr;
  fcitx::AddonInstance* frontend = nullptr;
  fcitx::ICUUID uuid{};
  fcitx::InputContext* ic = nullptr;
  Recorder* recorder = nullptr;
  std::vector<std::string>* commits = nullptr;

  void press(const std::string& name) { frontend->call<fcitx::ITestFrontend::keyEvent>(uuid, fcitx::Key(name), false); }
  void release(const std::string& name) {
    frontend->call<fcitx::ITestFrontend::keyEvent>(uuid, fcitx::Key(name), true);
  }
  void key(const std::string& name) {
    press(name);
    release(name);
  }
  void type(const std::string& letters) {
    for (const char c : letters) key(std::string(1, c));
  }
  std::string preedit() const { return ic->inputPanel().clientPreedit().toString(); }
  // The host's requests of one command since the recorder was cleared.
  std::vector<std::string> requests(const std::string& command) const {
    std::vector<std::string> out;
    for (const std::string& line : recorder->work())
      if (field(line, 0) == command) out.push_back(line);
    return out;
  }
};

void run_with_addon(fcitx::CapabilityFlags caps, const std::function<void(AddonHarness&)>& body) {
  TkxTempFolder home("kx_fcitx5");
  ::setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
  ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  ::setenv("LOCALAPPDATA", home.path().c_str(), 1);
  Recorder recorder;
  pipe_testing::FakeHost host(engine_pipe_name(), recorder.record_and_answer());
  fcitx::setupTestingEnvironment(KX_BUILD_DIR, {"bin"}, {"fcitx5-testing"});
  const std::unique_ptr<fcitx::Instance> owned = fcitx5_testing::make_addon_instance("kx_fcitx5_tests");
  fcitx::Instance& instance = *owned;
  std::vector<std::string> commits;
  auto watch = instance.watchEvent(
      fcitx::EventType::InputContextCommitString, fcitx::EventWatcherPhase::PreInputMethod,
      [&commits](fcitx::Event& e) { commits.push_back(static_cast<fcitx::CommitStringEvent&>(e).text()); });
  fcitx::EventDispatcher dispatcher;
  dispatcher.attach(&instance.eventLoop());
  dispatcher.schedule([&] {
    AddonHarness h;
    h.instance = &instance;
    h.recorder = &recorder;
    h.commits = &commits;
    h.frontend = instance.addonManager().addon("testfrontend");
    ASSERT_NE(h.frontend, nullptr);
    ASSERT_NE(instance.addonManager().addon("virelune_ime_fcitx5", true), nullptr);
    h.ic = fcitx5_testing::open_addon_input_context(instance, *h.frontend, "testapp", caps,
                                                    fcitx::Rect(100, 200, 101, 220), h.uuid);
    ASSERT_NE(h.ic, nullptr);
    ASSERT_EQ(instance.inputMethod(h.ic), "virelune_ime");
    recorder.clear();
    body(h);
    instance.exit();
  });
  instance.exec();
}

const fcitx::CapabilityFlags kPreeditCaps{fcitx::CapabilityFlag::Preedit, fcitx::CapabilityFlag::SurroundingText};

TEST(Fcitx5Addon, TypesNihaoIntoAnApplicationAndSendsNothingFromAPasswordField) {
  run_with_addon(kPreeditCaps, [&](AddonHarness& h) {
    h.ic->surroundingText().setText("今天", 2, 2);
    h.ic->updateSurroundingText();
    h.recorder->clear();

    const auto key = [&](const char* name, const fcitx::ICUUID& id) {
      h.frontend->call<fcitx::ITestFrontend::keyEvent>(id, fcitx::Key(name), false);
      h.frontend->call<fcitx::ITestFrontend::keyEvent>(id, fcitx::Key(name), true);
    };
    key("n", h.uuid);
    EXPECT_EQ(h.ic->inputPanel().clientPreedit().toString(), "n");
    std::vector<std::string> got = h.recorder->work();
    ASSERT_GE(got.size(), 4u);
    const std::string session = field(got[0], 1);
    EXPECT_EQ(got[0], "TEST_KEY\t" + session + "\t78\t0\t0\t0\t0");
    EXPECT_EQ(got[1], "SET_SURROUNDING\t" + session + "\t" + field(got[1], 2) + "\t" + u8(encode_ipc_text(u"今天")) +
                          "\t" + u8(encode_ipc_text(u"今天")));
    EXPECT_EQ(got[2], "PROCESS_KEY\t" + session + "\t78\t0\t0\t0\t0\t" + field(got[2], 7) + "\t" +
                          std::to_string(candidate_click_window(static_cast<std::uint32_t>(::getpid()), 1)));
    EXPECT_EQ(got[3], "SET_CARET\t" + session + "\t100\t220\t1\t20\t0\t375\t0\t0");
    for (const char* letter : {"i", "h", "a", "o"}) key(letter, h.uuid);
    EXPECT_EQ(h.ic->inputPanel().clientPreedit().toString(), "nihao");
    key("space", h.uuid);
    EXPECT_EQ(h.ic->inputPanel().clientPreedit().toString(), "");
    ASSERT_EQ(h.commits->size(), 1u);
    EXPECT_EQ((*h.commits)[0], "你好");

    // Shift alone, pressed and released, switches to English; the letters
    // then reach the application. (fcitx5 keeps the left Shift for its own
    // switch to the keyboard layout.)
    h.recorder->clear();
    h.frontend->call<fcitx::ITestFrontend::keyEvent>(h.uuid, fcitx::Key("Shift_R"), false);
    h.frontend->call<fcitx::ITestFrontend::keyEvent>(h.uuid, fcitx::Key("Shift+Shift_R"), true);
    got = h.recorder->work();
    bool switched = false;
    for (const std::string& line : got)
      if (field(line, 0) == "SET_STATE") switched = field(line, 2) == "1";
    EXPECT_TRUE(switched) << (got.empty() ? "" : got[0] + " / " + got.back());
    key("n", h.uuid);
    EXPECT_EQ(h.ic->inputPanel().clientPreedit().toString(), "");
    h.frontend->call<fcitx::ITestFrontend::keyEvent>(h.uuid, fcitx::Key("Shift_R"), false);
    h.frontend->call<fcitx::ITestFrontend::keyEvent>(h.uuid, fcitx::Key("Shift+Shift_R"), true);
    key("n", h.uuid);
    EXPECT_EQ(h.ic->inputPanel().clientPreedit().toString(), "n");
    key("Escape", h.uuid);
    EXPECT_EQ(h.ic->inputPanel().clientPreedit().toString(), "");

    // A password field and a sensitive one: the keys go to the application
    // untouched. fcitx5 itself keeps a password field on the keyboard layout;
    // the addon refuses both.
    for (const fcitx::CapabilityFlag flag : {fcitx::CapabilityFlag::Password, fcitx::CapabilityFlag::Sensitive}) {
      const fcitx::ICUUID secret = h.frontend->call<fcitx::ITestFrontend::createInputContext>("testapp");
      fcitx::InputContext* field_ic = h.instance->inputContextManager().findByUUID(secret);
      field_ic->setCapabilityFlags(
          fcitx::CapabilityFlags{fcitx::CapabilityFlag::Preedit, fcitx::CapabilityFlag::SurroundingText, flag});
      field_ic->surroundingText().setText("hunter", 6, 6);
      field_ic->updateSurroundingText();
      field_ic->focusIn();
      h.instance->setCurrentInputMethod(field_ic, "virelune_ime", true);
      if (flag == fcitx::CapabilityFlag::Sensitive) {
        EXPECT_EQ(h.instance->inputMethod(field_ic), "virelune_ime");
      }
      h.recorder->clear();
      for (const char* letter : {"n", "i", "space", "period"}) key(letter, secret);
      EXPECT_EQ(field_ic->inputPanel().clientPreedit().toString(), "");
      for (const std::string& line : h.recorder->work()) {
        const std::string command = field(line, 0);
        EXPECT_TRUE(command != "TEST_KEY" && command != "PROCESS_KEY" && command != "SET_SURROUNDING") << line;
      }
      EXPECT_EQ(h.commits->size(), 1u);
    }
  });
}

TEST(Fcitx5Addon, ShiftedPunctuationReachesTheHostWithShiftDown) {
  // fcitx5 hands the engine a key without Shift for shifted symbols; the
  // host must see the Shift the user held to choose ？ over ／.
  const struct {
    const char* key;
    int vk;
    const char* shift;
  } cases[] = {
      {"Shift+question", 191, "1"}, {"Shift+colon", 186, "1"},   {"Shift+quotedbl", 222, "1"},
      {"Shift+less", 188, "1"},     {"Shift+greater", 190, "1"}, {"Shift+underscore", 189, "1"},
      {"Shift+exclam", 49, "1"},    {"Shift+dollar", 52, "1"},   {"Shift+parenleft", 57, "1"},
      {"slash", 191, "0"},          {"semicolon", 186, "0"},     {"minus", 189, "0"},
  };
  run_with_addon(kPreeditCaps, [&](AddonHarness& h) {
    for (const auto& c : cases) {
      h.recorder->clear();
      h.key(c.key);
      const std::vector<std::string> tests = h.requests("TEST_KEY");
      ASSERT_FALSE(tests.empty()) << c.key;
      EXPECT_EQ(field(tests[0], 2), std::to_string(c.vk)) << c.key;
      EXPECT_EQ(field(tests[0], 3), c.shift) << c.key;
    }
    // A shifted letter keeps its Shift too (the host decides what it means).
    h.recorder->clear();
    h.key("Shift+A");
    const std::vector<std::string> tests = h.requests("TEST_KEY");
    ASSERT_FALSE(tests.empty());
    EXPECT_EQ(field(tests[0], 2), "65");
    EXPECT_EQ(field(tests[0], 3), "1");
  });
}

TEST(Fcitx5Addon, SwitchingTheInputMethodCommitsTheCompositionAsShown) {
  // Each way of leaving the input method mid-composition: the text shown
  // goes into the document once, the host drops its composition, and the
  // input method works again after switching back.
  const char* const ways[] = {"set current", "trigger key", "left shift"};
  for (const char* way : ways) {
    run_with_addon(kPreeditCaps, [&](AddonHarness& h) {
      h.type("nihao");
      ASSERT_EQ(h.preedit(), "nihao") << way;
      if (std::string(way) == "set current") {
        h.instance->setCurrentInputMethod(h.ic, "keyboard-us", true);
      } else if (std::string(way) == "trigger key") {
        h.key("Control+space");
      } else {
        h.press("Shift_L");
        h.release("Shift+Shift_L");
      }
      EXPECT_EQ(h.instance->inputMethod(h.ic), "keyboard-us") << way;
      EXPECT_EQ(h.preedit(), "") << way;
      ASSERT_EQ(h.commits->size(), 1u) << way;
      EXPECT_EQ(h.commits->at(0), "nihao") << way;
      EXPECT_FALSE(h.requests("RESET").empty() && h.requests("RESET_KEEP_DOCUMENT").empty()) << way;
      EXPECT_TRUE(h.recorder->engine.composition.empty()) << way;

      h.instance->setCurrentInputMethod(h.ic, "virelune_ime", true);
      h.type("ni");
      EXPECT_EQ(h.preedit(), "ni") << way;
      h.key("space");
      ASSERT_EQ(h.commits->size(), 2u) << way;
      EXPECT_EQ(h.commits->at(1), "ni") << way;
    });
  }
}

TEST(Fcitx5Addon, SwitchingWithoutACompositionCommitsNothing) {
  run_with_addon(kPreeditCaps, [&](AddonHarness& h) {
    h.type("ni");
    h.key("Escape");
    h.instance->setCurrentInputMethod(h.ic, "keyboard-us", true);
    EXPECT_TRUE(h.commits->empty());
  });
}

TEST(Fcitx5Addon, AResetOrFocusLossKeepsTheCompositionTextOnce) {
  // The application ending the composition (a reset, or the focus leaving
  // it) keeps its text, as a composition the application ends keeps it. A
  // client that commits its own preedit on such events gets nothing extra.
  const struct {
    const char* name;
    bool client_commits;
    bool focus_out;
    std::size_t commits;
  } cases[] = {
      {"reset", false, false, 1},
      {"reset, client commits", true, false, 0},
      {"focus out", false, true, 1},
      {"focus out, client commits", true, true, 0},
  };
  for (const auto& c : cases) {
    fcitx::CapabilityFlags caps = kPreeditCaps;
    if (c.client_commits) caps |= fcitx::CapabilityFlag::ClientUnfocusCommit;
    run_with_addon(caps, [&](AddonHarness& h) {
      h.type("nihao");
      ASSERT_EQ(h.preedit(), "nihao") << c.name;
      if (c.focus_out) {
        h.ic->focusOut();
      } else {
        h.ic->reset();
      }
      EXPECT_EQ(h.preedit(), "") << c.name;
      ASSERT_EQ(h.commits->size(), c.commits) << c.name;
      if (c.commits) {
        EXPECT_EQ(h.commits->at(0), "nihao") << c.name;
      }
      EXPECT_TRUE(h.recorder->engine.composition.empty()) << c.name;
      // Typing goes on afresh.
      if (c.focus_out) h.ic->focusIn();
      h.type("ni");
      EXPECT_EQ(h.preedit(), "ni") << c.name;
    });
  }
}

// ---- clicks, caret moves and the mode button ----

// fcitx5 with the addon and one input context of a test application that
// has the focus and the addon's input method. The test's steps run on
// fcitx5's thread; a step that waits for something the loop must deliver
// first hands the rest to after().
// The test's own run-time, data and configuration folders, for this
// process and the addon's copy of the project's code alike. Set before any
// host listens, so that the addon never misses its host (and starts one).
void use_home(const std::string& home) {
  ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  ::setenv("LOCALAPPDATA", home.c_str(), 1);
}

class TkxAddonDesktop {
 public:
  // The host the addon talks to must outlive the desktop: the addon resets
  // its session when fcitx5 goes.
  explicit TkxAddonDesktop(const std::string& home) {
    use_home(home);
    fcitx::setupTestingEnvironment(KX_BUILD_DIR, {"bin"}, {"fcitx5-testing"});
    instance = fcitx5_testing::make_addon_instance("kx_fcitx5_tests");
    m_watch = instance->watchEvent(
        fcitx::EventType::InputContextCommitString, fcitx::EventWatcherPhase::PreInputMethod,
        [this](fcitx::Event& e) { commits.push_back(static_cast<fcitx::CommitStringEvent&>(e).text()); });
    m_dispatcher.attach(&instance->eventLoop());
  }
  ~TkxAddonDesktop() {
    m_guard.reset();
    m_waits.clear();
    m_watch.reset();
    instance.reset();
  }

  // Runs the steps on fcitx5's thread until one calls done(), a fatal
  // failure ends them, or they take longer than any machine needs.
  void run(std::function<void()> steps) {
    m_guard =
        instance->eventLoop().addTimeEvent(CLOCK_MONOTONIC, fcitx::now(CLOCK_MONOTONIC) + 4 * std::uint64_t{60000000},
                                           0, [this](fcitx::EventSourceTime*, std::uint64_t) {
                                             ADD_FAILURE() << "the steps did not finish";
                                             done();
                                             return true;
                                           });
    m_dispatcher.schedule([this, steps = std::move(steps)] {
      set_up();
      if (!::testing::Test::HasFatalFailure()) steps();
      if (::testing::Test::HasFatalFailure()) done();
    });
    instance->exec();
  }
  void done() { instance->exit(); }

  void key(const char* name) {
    frontend->call<fcitx::ITestFrontend::keyEvent>(uuid, fcitx::Key(name), false);
    frontend->call<fcitx::ITestFrontend::keyEvent>(uuid, fcitx::Key(name), true);
  }
  std::string preedit() const { return ic->inputPanel().clientPreedit().toString(); }
  // Looks every 10 ms whether ready() holds, giving the loop its turn in
  // between; then (or, failing the test, after the generous wait) next.
  void after(std::function<bool()> ready, std::function<void()> next) {
    const auto deadline = std::chrono::steady_clock::now() + testing::kx_generous_wait;
    m_waits.push_back(instance->eventLoop().addTimeEvent(
        CLOCK_MONOTONIC, fcitx::now(CLOCK_MONOTONIC) + 10000, 0,
        [this, ready, next, deadline](fcitx::EventSourceTime* source, std::uint64_t) {
          const bool met = ready();
          if (!met && std::chrono::steady_clock::now() < deadline) {
            source->setNextInterval(10000);
            source->setOneShot();
            return true;
          }
          EXPECT_TRUE(met) << "waited in vain";
          m_dispatcher.schedule([this, next] {
            next();
            if (::testing::Test::HasFatalFailure()) done();
          });
          return true;
        }));
  }

  std::unique_ptr<fcitx::Instance> instance;
  fcitx::AddonInstance* frontend = nullptr;
  fcitx::ICUUID uuid{};
  fcitx::InputContext* ic = nullptr;
  std::vector<std::string> commits;

 private:
  // fcitx5 ready with the test application's input context focused in the
  // addon's input method.
  void set_up() {
    frontend = instance->addonManager().addon("testfrontend");
    ASSERT_NE(frontend, nullptr);
    ASSERT_NE(instance->addonManager().addon("virelune_ime_fcitx5", true), nullptr);
    ic = fcitx5_testing::open_addon_input_context(*instance, *frontend, "testapp",
                                                  fcitx::CapabilityFlags{fcitx::CapabilityFlag::Preedit},
                                                  fcitx::Rect(100, 200, 101, 220), uuid);
    ASSERT_NE(ic, nullptr);
    ASSERT_EQ(instance->inputMethod(ic), "virelune_ime");
  }

  fcitx::EventDispatcher m_dispatcher;
  std::unique_ptr<fcitx::HandlerTableEntry<fcitx::EventHandler>> m_watch;
  std::vector<std::unique_ptr<fcitx::EventSourceTime>> m_waits;
  std::unique_ptr<fcitx::EventSourceTime> m_guard;
};

TEST(Fcitx5Addon, AClickPostedToTheNamedWindowSelectsAndOneForAnotherFocusIsDropped) {
  TkxTempFolder home("kx_fcitx5");
  use_home(home.path());
  Recorder recorder;
  pipe_testing::FakeHost host(engine_pipe_name(), recorder.record_and_answer());
  TkxAddonDesktop desktop(home.path());
  const auto lines_of = [&recorder](const std::string& command) {
    std::vector<std::string> out;
    for (const std::string& l : recorder.work())
      if (field(l, 0) == command) out.push_back(l);
    return out;
  };
  std::uint64_t window = 0;
  desktop.run([&] {
    desktop.key("n");
    desktop.key("i");
    ASSERT_EQ(desktop.preedit(), "ni");
    const std::vector<std::string> keys = lines_of("PROCESS_KEY");
    ASSERT_FALSE(keys.empty());
    window = std::stoull(field(keys.back(), 8));
    EXPECT_EQ(candidate_click_window_process(window), static_cast<std::uint32_t>(::getpid()));
    recorder.clear();
    // The host posts what the window message carries: the token and the
    // window in front. A click that no longer matches the focus comes first
    // and changes nothing; the next one selects.
    std::uint32_t error = 0;
    ASSERT_TRUE(post_candidate_click(window, 6, window + 1, error)) << error;
    ASSERT_TRUE(post_candidate_click(window, 0, window, error)) << error;
    ASSERT_TRUE(post_candidate_click(window, 7, window, error)) << error;
    desktop.after([&] { return !lines_of("SELECT_CANDIDATE").empty(); },
                  [&] {
                    const std::vector<std::string> clicks = lines_of("SELECT_CANDIDATE");
                    ASSERT_EQ(clicks.size(), 1u);
                    const std::string session = field(clicks[0], 1);
                    EXPECT_EQ(clicks[0], "SELECT_CANDIDATE\t" + session + "\t32\t0\t0\t0\t0\t" + field(clicks[0], 7) +
                                             "\t" + std::to_string(window) + "\t7");
                    // The scripted host commits the composition on the selecting Space.
                    EXPECT_EQ(desktop.commits, std::vector<std::string>{"ni"});
                    EXPECT_EQ(desktop.preedit(), "");
                    desktop.done();
                  });
  });
}

// The host finished the page of the last key after its reply: the update
// shows the final text inline, on fcitx5's thread, only while the
// composition is the one that key's reply showed.
TEST(Fcitx5Addon, AFinishedPagesCompositionUpdateShowsItsTextUnlessTheCompositionMovedOn) {
  TkxTempFolder home("kx_fcitx5");
  use_home(home.path());
  Recorder recorder;
  pipe_testing::FakeHost host(engine_pipe_name(), recorder.record_and_answer());
  TkxAddonDesktop desktop(home.path());
  desktop.run([&] {
    desktop.key("n");
    desktop.key("i");
    ASSERT_EQ(desktop.preedit(), "ni");
    std::vector<std::string> keys;
    for (const std::string& l : recorder.work())
      if (field(l, 0) == "PROCESS_KEY") keys.push_back(l);
    ASSERT_FALSE(keys.empty());
    const std::uint64_t epoch = std::stoull(field(keys.back(), 7));
    const std::uint64_t window = std::stoull(field(keys.back(), 8));
    struct Case {
      const char* note;
      TkxCompositionUpdate update;
    };
    // Each names a composition the addon does not show; they come before
    // the one that does, on the one pipe the listener reads in turn.
    const Case stale[] = {{"another focus", {window + 1, epoch, u"ni", u"泥"}},
                          {"an older stretch of input", {window, epoch - 1, u"ni", u"泥"}},
                          {"an earlier key's page", {window, epoch, u"n", u"泥"}},
                          {"no text", {window, epoch, u"ni", u""}}};
    std::uint32_t error = 0;
    for (const Case& c : stale) ASSERT_TRUE(post_composition_update(c.update, error)) << c.note << " " << error;
    ASSERT_TRUE(post_composition_update({window, epoch, u"ni", u"你"}, error)) << error;
    desktop.after([&] { return desktop.preedit() != "ni"; },
                  [&, window, epoch] {
                    EXPECT_EQ(desktop.preedit(), "你");
                    // The next key's reply shows its own text; the update for the page
                    // before it changes nothing, one for this key's page shows its text.
                    desktop.key("n");
                    ASSERT_EQ(desktop.preedit(), "nin");
                    std::uint32_t error = 0;
                    ASSERT_TRUE(post_composition_update({window, epoch, u"ni", u"你"}, error)) << error;
                    ASSERT_TRUE(post_composition_update({window, epoch, u"nin", u"您"}, error)) << error;
                    desktop.after([&] { return desktop.preedit() != "nin"; },
                                  [&] {
                                    EXPECT_EQ(desktop.preedit(), "您");
                                    EXPECT_TRUE(desktop.commits.empty());
                                    desktop.key("Escape");
                                    desktop.done();
                                  });
                  });
  });
}

TEST(Fcitx5Addon, ACaretMovedByTheApplicationIsSentWhileComposing) {
  TkxTempFolder home("kx_fcitx5");
  use_home(home.path());
  Recorder recorder;
  pipe_testing::FakeHost host(engine_pipe_name(), recorder.record_and_answer());
  TkxAddonDesktop desktop(home.path());
  const auto carets = [&recorder] {
    std::vector<std::string> out;
    for (const std::string& l : recorder.work())
      if (field(l, 0) == "SET_CARET") out.push_back(field(l, 2) + "," + field(l, 3));
    return out;
  };
  desktop.run([&] {
    // Without a composition a move has nothing to follow.
    recorder.clear();
    desktop.ic->setCursorRect(fcitx::Rect(150, 250, 151, 270));
    EXPECT_TRUE(carets().empty());
    desktop.key("n");
    ASSERT_EQ(carets(), std::vector<std::string>{"150,270"});
    // The application scrolls: the caret moves without a key.
    recorder.clear();
    desktop.ic->setCursorRect(fcitx::Rect(300, 400, 301, 420));
    EXPECT_EQ(carets(), std::vector<std::string>{"300,420"});
    // Another context's caret is not the focused one's.
    const fcitx::ICUUID other_id = desktop.frontend->call<fcitx::ITestFrontend::createInputContext>("other");
    fcitx::InputContext* other = desktop.instance->inputContextManager().findByUUID(other_id);
    recorder.clear();
    other->setCursorRect(fcitx::Rect(10, 10, 11, 30));
    EXPECT_TRUE(carets().empty());
    desktop.done();
  });
}

TEST(Fcitx5Addon, TheModeButtonShowsTheModeAndAClickTogglesIt) {
  TkxTempFolder home("kx_fcitx5");
  // A dark desktop theme picks the icons drawn for a dark panel.
  std::filesystem::create_directories(home.path() + "/config/gtk-3.0");
  std::ofstream(home.path() + "/config/gtk-3.0/settings.ini") << "[Settings]\ngtk-application-prefer-dark-theme=1\n";
  use_home(home.path());
  Recorder recorder;
  pipe_testing::FakeHost host(engine_pipe_name(), recorder.record_and_answer());
  TkxAddonDesktop desktop(home.path());
  desktop.run([&] {
    const std::vector<fcitx::Action*> actions = desktop.ic->statusArea().actions(fcitx::StatusGroup::InputMethod);
    ASSERT_EQ(actions.size(), 1u);
    fcitx::Action* button = actions[0];
    EXPECT_EQ(button->shortText(desktop.ic), "中");
    EXPECT_EQ(button->longText(desktop.ic), "中文模式，单击切换到英文");
    EXPECT_EQ(button->icon(desktop.ic), "virelune-ime-mode-zh-dark");
    EXPECT_EQ(desktop.instance->inputMethodIcon(desktop.ic), "virelune-ime-mode-zh-dark");
    desktop.key("n");
    ASSERT_EQ(desktop.preedit(), "n");
    recorder.clear();

    button->activate(desktop.ic);
    bool english = false;
    for (const std::string& line : recorder.work())
      if (field(line, 0) == "SET_STATE") english = field(line, 2) == "1";
    EXPECT_TRUE(english);
    EXPECT_EQ(button->shortText(desktop.ic), "英");
    EXPECT_EQ(button->longText(desktop.ic), "英文模式，单击切换到中文");
    EXPECT_EQ(button->icon(desktop.ic), "virelune-ime-mode-en-dark");
    EXPECT_EQ(desktop.instance->inputMethodLabel(desktop.ic), "英");
    // The composition was committed raw before the switch.
    EXPECT_EQ(desktop.commits, std::vector<std::string>{"n"});
    button->activate(desktop.ic);
    EXPECT_EQ(button->shortText(desktop.ic), "中");
    desktop.done();
  });
}

TEST(Fcitx5Addon, TheOpenSettingsShortcutStartsTheTrayProgramBesideTheAddonWithSettings) {
  TkxTempFolder home("kx_fcitx5");
  use_home(home.path());
  const std::string tray_program = std::string(KX_BUILD_DIR) + "/bin/" + kx_tray_program_file_name;
  if (!file_exists(tray_program)) GTEST_SKIP() << "no tray program at " << tray_program;
  // This test is the running tray program: the one the shortcut starts
  // hands its settings request on to it.
  TkxTrayInstance tray;
  ASSERT_TRUE(tray.first());
  std::mutex tray_lock;
  std::vector<std::string> tray_requests;
  TkxTrayRequestListener tray_listener([&](const std::string& message) {
    std::lock_guard<std::mutex> guard(tray_lock);
    tray_requests.push_back(message);
  });
  ASSERT_TRUE(tray_listener.listening());
  Recorder recorder;
  pipe_testing::FakeHost host(engine_pipe_name(), recorder.record_and_answer());
  TkxAddonDesktop desktop(home.path());
  const auto requests = [&] {
    std::lock_guard<std::mutex> guard(tray_lock);
    return tray_requests;
  };
  desktop.run([&] {
    desktop.key("n");
    ASSERT_EQ(desktop.preedit(), "n");
    desktop.key("Control+Shift+F10");
    // Opening the settings ends the composition.
    EXPECT_EQ(desktop.preedit(), "");
    desktop.after([&] { return !requests().empty(); },
                  [&] {
                    EXPECT_EQ(requests(), std::vector<std::string>{kx_open_settings_message_name});
                    desktop.done();
                  });
  });
}

TEST(Fcitx5Addon, TheModeButtonFollowsAThemeChangedWhileRunning) {
  TkxTempFolder home("kx_fcitx5");
  use_home(home.path());
  Recorder recorder;
  pipe_testing::FakeHost host(engine_pipe_name(), recorder.record_and_answer());
  TkxAddonDesktop desktop(home.path());
  int status_updates = 0;
  const auto watch = desktop.instance->watchEvent(
      fcitx::EventType::InputContextUpdateUI, fcitx::EventWatcherPhase::Default, [&](fcitx::Event& e) {
        if (static_cast<fcitx::InputContextUpdateUIEvent&>(e).component() == fcitx::UserInterfaceComponent::StatusArea)
          ++status_updates;
      });
  desktop.run([&] {
    const std::vector<fcitx::Action*> actions = desktop.ic->statusArea().actions(fcitx::StatusGroup::InputMethod);
    ASSERT_EQ(actions.size(), 1u);
    fcitx::Action* button = actions[0];
    EXPECT_EQ(button->icon(desktop.ic), "virelune-ime-mode-zh-light");
    // The user picks a dark theme: the panel is told to draw the button
    // again, with the icon for a dark panel.
    std::filesystem::create_directories(home.path() + "/config/gtk-3.0");
    std::ofstream(home.path() + "/config/gtk-3.0/settings.ini") << "[Settings]\ngtk-theme-name=Adwaita-dark\n";
    const int before = status_updates;
    desktop.after([&status_updates, before] { return status_updates > before; },
                  [&desktop, button] {
                    EXPECT_EQ(button->icon(desktop.ic), "virelune-ime-mode-zh-dark");
                    desktop.done();
                  });
  });
}

// The real host service in this process, its pipe threads serving the
// engine pipe and its main thread of its own, with engines over a small
// recorded dictionary.
class TkxInProcessHost {
 public:
  // prepare: runs on the host's main thread once the host is made.
  explicit TkxInProcessHost(const std::u16string& config_path, std::function<void(TkxEngineHost&)> prepare = {}) {
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    m_thread = std::thread([this, config_path, &ready, prepare] {
      TkxTaskLoop loop;
      TkxEngineHostOptions options;
      options.config_path = config_path;
      options.start_maintenance_thread = false;
      options.engine_factory = [](const TkxEngineConfig& config, bool defer) {
        auto provider = std::make_unique<testing::TkxRecordingProvider>(nullptr);
        const TkxCandidateList ni = {testing::fake_candidate(u"你", 900), testing::fake_candidate(u"泥", 800),
                                     testing::fake_candidate(u"尼", 700)};
        provider->m_lookup[u"n"] = ni;
        provider->m_lookup[u"ni"] = ni;
        provider->m_exact[u"ni"] = ni;
        return std::make_unique<TkxEngine>(candidate_pipeline(), config, defer, true, std::move(provider));
      };
      m_app = std::make_unique<TkxEngineHostApp>(loop, options);
      if (prepare) prepare(m_app->host());
      m_loop = &loop;
      ready.set_value();
      loop.run();
      m_app.reset();
    });
    started.wait();
  }
  ~TkxInProcessHost() {
    m_loop->quit();
    m_thread.join();
  }
  // Runs the task on the host's main thread, where its windows live.
  void on_main_thread(const std::function<void()>& task) { ASSERT_TRUE(m_loop->run_and_wait(task)); }
  // The drawn candidate window of the session that shows one.
  TkxCandidateWindow* shown_window() {
    TkxEngineHost& host = m_app->host();
    std::lock_guard lock(host.m_lock);
    for (const auto& [id, session] : host.m_sessions)
      if (session->m_candidate_window) return drawn_candidate_window(*session->m_candidate_window);
    return nullptr;
  }

 private:
  std::thread m_thread;
  TkxTaskLoop* m_loop = nullptr;
  std::unique_ptr<TkxEngineHostApp> m_app;
};

// A mouse button pressed and released over the row that shows the text.
bool click_row(TkxCandidateWindow& window, const std::u16string& text, TkxMouseButton button) {
  for (std::size_t i = 0; i < window.m_candidate_offsets.size(); ++i) {
    if (window.shown_candidate_text(static_cast<std::int32_t>(i)) != text) continue;
    const TkxPoint at{window.m_list_rect.left + window.m_list_padding + window.m_candidate_offsets[i] + 2,
                      window.m_list_rect.top + window.m_candidate_rows[i] * window.m_list_item_height + 2};
    if (window.candidate_at_point(at) != static_cast<std::int32_t>(i)) return false;
    IkxPopupWindow* popup = window.popup();
    if (!popup || !popup->m_on_mouse) return false;
    popup->m_on_mouse({button, ma_press, at});
    popup->m_on_mouse({button, ma_release, at});
    return true;
  }
  return false;
}

TEST(Fcitx5Addon, AClickOnTheHostsCandidateWindowCommitsTheRowAndARightClickAsksTheTray) {
  TkxTempFolder home("kx_fcitx5");
  std::filesystem::create_directories(home.path() + "/VireluneIme");
  std::ofstream(home.path() + "/VireluneIme/virelune_ime.ini") << "[engine]\ndebug=0\n";
  use_home(home.path());
  // The tray program's end: its instance lock (so the host starts none) and
  // its request socket.
  TkxTrayInstance tray;
  ASSERT_TRUE(tray.first());
  std::mutex tray_lock;
  std::vector<std::string> tray_requests;
  TkxTrayRequestListener tray_listener([&](const std::string& message) {
    std::lock_guard<std::mutex> guard(tray_lock);
    tray_requests.push_back(message);
  });
  ASSERT_TRUE(tray_listener.listening());
  TkxInProcessHost host(u16(home.path() + "/VireluneIme/virelune_ime.ini"));
  TkxAddonDesktop desktop(home.path());

  desktop.run([&] {
    desktop.key("n");
    desktop.key("i");
    // The composition shows the host's display text.
    ASSERT_FALSE(desktop.preedit().empty());
    host.on_main_thread([&] {
      TkxCandidateWindow* window = host.shown_window();
      ASSERT_NE(window, nullptr);
      ASSERT_TRUE(window->visible());
      EXPECT_TRUE(click_row(*window, u"泥", mb_left));
    });
    // The click travels to the addon and back to the host, which commits
    // the row as its digit key would.
    desktop.after([&] { return !desktop.commits.empty(); },
                  [&] {
                    EXPECT_EQ(desktop.commits, std::vector<std::string>{"泥"});
                    EXPECT_EQ(desktop.preedit(), "");

                    desktop.key("n");
                    desktop.key("i");
                    host.on_main_thread([&] {
                      TkxCandidateWindow* window = host.shown_window();
                      ASSERT_NE(window, nullptr);
                      EXPECT_TRUE(click_row(*window, u"尼", mb_right));
                    });
                    EXPECT_TRUE(testing::wait_until([&] {
                      std::lock_guard<std::mutex> guard(tray_lock);
                      return !tray_requests.empty();
                    }));
                    {
                      std::lock_guard<std::mutex> guard(tray_lock);
                      EXPECT_EQ(tray_requests, std::vector<std::string>{"VireluneIme.ShowTrayMenu.v1"});
                    }
                    // The menu changed nothing: the composition is still there.
                    EXPECT_FALSE(desktop.preedit().empty());
                    EXPECT_EQ(desktop.commits.size(), 1u);
                    desktop.key("Escape");
                    desktop.done();
                  });
  });
}

// The character model for the engines' threads and the page model
// worker's, one call at a time.
class TkxSerialCharLm final : public IkxCharLm {
 public:
  explicit TkxSerialCharLm(std::shared_ptr<testing::TkxFakeCharLm> model) : m_model(std::move(model)) {}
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

// The repair model: rewrites a draft once the test lets it go on.
class TkxGatedRepair final : public testing::TkxFakeCorrectingRepair {
 public:
  std::int32_t correct_long(const std::u16string& query_text, const std::u16string& draft_text,
                            const std::u16string& preceding_text, const std::vector<std::u16string>& candidates,
                            std::int32_t keep, float floor, std::u16string& corrected_text,
                            std::u16string& aligned_pinyin, float& gain, std::vector<float>& gains) override {
    std::unique_lock<std::mutex> hold(m_lock);
    m_wake.wait(hold, [this] { return m_open; });
    return TkxFakeCorrectingRepair::correct_long(query_text, draft_text, preceding_text, candidates, keep, floor,
                                                 corrected_text, aligned_pinyin, gain, gains);
  }
  void open() {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_open = true;
    }
    m_wake.notify_all();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_open = false;
};

// The repair's gate is the threshold of its combined gain while it lives.
struct TkxRepairGateSwitch {
  TkxRepairGateSwitch() {
    ::setenv("VIRELUNE_LONG_ABLATE", "repair_gate", 1);
    load_long_ablation_switches();
  }
  ~TkxRepairGateSwitch() {
    ::unsetenv("VIRELUNE_LONG_ABLATE");
    load_long_ablation_switches();
  }
};

// The real host finishes the typed sentence's page after the key's reply:
// its repair model rewrites the sentence the reply showed. The preedit
// follows the finished page, whose text Space commits.
TEST(Fcitx5Addon, ThePreeditFollowsThePageTheHostFinishedAfterTheKey) {
  TkxTempFolder home("kx_fcitx5");
  std::filesystem::create_directories(home.path() + "/VireluneIme");
  std::ofstream(home.path() + "/VireluneIme/virelune_ime.ini") << "[engine]\ndebug=0\n";
  use_home(home.path());
  TkxTrayInstance tray;
  ASSERT_TRUE(tray.first());
  const TkxRepairGateSwitch gate;
  const std::string draft = "王小明去上学", repaired = "汪晓明去上学";
  TkxFixtureDictionary files;
  files.write_base(TkxFixtureBase{{{u"wang", u"王", 900},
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
  auto lm = std::make_shared<testing::TkxFakeCharLm>();
  lm->logp_of[u16(repaired)] = -2.0f;
  lm->logp_of[u16(draft)] = -9.0f;
  auto repair = std::make_shared<TkxGatedRepair>();
  repair->long_corrected = u16(repaired);
  repair->long_aligned = testing::aligned_of({u"wang", u"xiao", u"ming", u"qu", u"shang", u"xue"});
  repair->long_gain = 3.0f;
  TkxInProcessHost host(u16(home.path() + "/VireluneIme/virelune_ime.ini"), [&](TkxEngineHost& h) {
    h.m_engine_factory = [&files](const TkxEngineConfig& config, bool defer) {
      auto store = std::make_unique<TkxSqliteDictionary>(files.base_path(), files.path(u"user.db"), false);
      EXPECT_TRUE(store->open());
      return std::make_unique<TkxEngine>(candidate_pipeline(), config, defer, true, std::move(store));
    };
    h.m_char_lm = std::make_shared<TkxSerialCharLm>(lm);
    h.m_long_local_repair = repair;
    h.start_page_model_worker();
  });
  TkxAddonDesktop desktop(home.path());

  desktop.run([&] {
    for (const char c : std::string("wangxiaomingqushangxue")) desktop.key(std::string(1, c).c_str());
    // The key's reply shows the sentence before the repair has answered.
    ASSERT_EQ(desktop.preedit(), draft);
    repair->open();
    desktop.after([&] { return desktop.preedit() != draft; },
                  [&] {
                    EXPECT_EQ(desktop.preedit(), repaired);
                    desktop.key("space");
                    EXPECT_EQ(desktop.commits, std::vector<std::string>{repaired});
                    EXPECT_EQ(desktop.preedit(), "");
                    desktop.done();
                  });
  });
  repair->open();
}

}  // namespace
}  // namespace kx
