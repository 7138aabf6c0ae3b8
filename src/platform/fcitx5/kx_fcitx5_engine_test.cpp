// The addon inside a real fcitx5 instance (its test front end, user
// interface and input method), talking to a scripted host on a private
// socket.
#include <fcitx-utils/capabilityflags.h>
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
#include <stdlib.h>
#include <unistd.h>

#include <functional>

#include "common/kx_ipc_common.h"
#include "testfrontend_public.h"
#include "text_service/testing/kx_simulated_framework.h"

namespace kx {
namespace {

using ts_testing::ScriptedEngine;

// What the scripted host saw, shared between the host's handler and the test body. The handler
// holds the lock while it stores a request and lets the engine answer it.
struct Recorder {
  std::mutex lock;
  ScriptedEngine engine;
  std::vector<std::string> lines;
  // Returns a copy without the background requests, so that positions such as got[0] in the tests
  // depend on the keys sent and not on thread timing.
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
  // Forgets the requests but leaves the engine as it is, so a composition in progress survives a
  // clear.
  void clear() {
    std::lock_guard<std::mutex> guard(lock);
    lines.clear();
  }
};

// Field 0 is the command and field 1 the session, so field 2 of a TEST_KEY line is its key code.
// An index past the end gives an empty string, which then fails the caller's comparison instead of
// reading out of range.
std::string field(const std::string& line, std::size_t index) {
  const std::vector<std::u16string> f = split_text(u16(line), u'\t');
  return index < f.size() ? u8(f[index]) : std::string();
}

TEST(Fcitx5Addon, TypesNihaoIntoAnApplicationAndSendsNothingFromAPasswordField) {
  // Declared first and so destroyed last, after the host and the instance that run with their
  // directories pointing into it.
  TkxTempFolder home("kx_fcitx5");
  ::setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
  ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  ::setenv("LOCALAPPDATA", home.path().c_str(), 1);
  Recorder recorder;
  // The request is recorded before the reply is returned, so once the addon has its answer the
  // line is already there for the test to read.
  pipe_testing::FakeHost host(engine_pipe_name(), [&recorder](const std::string& r) {
    std::lock_guard<std::mutex> guard(recorder.lock);
    recorder.lines.push_back(r);
    return pipe_testing::FakeResponse{pipe_testing::FakeResponse::reply, recorder.engine.handle(r)};
  });

  fcitx::setupTestingEnvironment(KX_BUILD_DIR, {"bin"}, {"fcitx5-testing"});
  // Writable arrays are needed because argv takes char* and a string literal does not convert to
  // that.
  char arg0[] = "kx_fcitx5_tests";
  char arg1[] = "--disable=all";
  // With everything else disabled, just these four addons are allowed, whatever the machine has
  // installed.
  char arg2[] = "--enable=testim,testfrontend,testui,virelune_ime_fcitx5";
  char* argv[] = {arg0, arg1, arg2};
  fcitx::Instance instance(3, argv);
  instance.addonManager().registerDefaultLoader(nullptr);
  std::vector<std::string> commits;
  // The returned handle keeps the watcher registered, so it must stay in scope until the event
  // loop has ended. Commits are collected here for the whole life of the instance.
  auto watch = instance.watchEvent(fcitx::EventType::InputContextCommitString,
                                   fcitx::EventWatcherPhase::PreInputMethod, [&commits](fcitx::Event& e) {
                                     commits.push_back(static_cast<fcitx::CommitStringEvent&>(e).text());
                                   });
  fcitx::EventDispatcher dispatcher;
  dispatcher.attach(&instance.eventLoop());
  // Only queued here; it runs once exec() below starts the event loop. Capturing locals by
  // reference works because exec() does not return before the loop ends.
  dispatcher.schedule([&] {
    auto* frontend = instance.addonManager().addon("testfrontend");
    ASSERT_NE(frontend, nullptr);
    ASSERT_NE(instance.addonManager().addon("virelune_ime_fcitx5", true), nullptr);
    // The group is rebuilt with the keyboard layout first and the addon second, so the tests do
    // not depend on the default group and switching has exactly two places to go.
    fcitx::InputMethodGroup group = instance.inputMethodManager().currentGroup();
    group.inputMethodList().clear();
    group.inputMethodList().push_back(fcitx::InputMethodGroupItem("keyboard-us"));
    group.inputMethodList().push_back(fcitx::InputMethodGroupItem("virelune_ime"));
    group.setDefaultInputMethod("");
    instance.inputMethodManager().setGroup(group);

    const fcitx::ICUUID uuid = frontend->call<fcitx::ITestFrontend::createInputContext>("testapp");
    fcitx::InputContext* ic = instance.inputContextManager().findByUUID(uuid);
    ASSERT_NE(ic, nullptr);
    // Preedit lets the addon show its composition in the client, where the test reads it;
    // SurroundingText lets the text around the caret reach the host.
    ic->setCapabilityFlags(fcitx::CapabilityFlags{fcitx::CapabilityFlag::Preedit,
                                                   fcitx::CapabilityFlag::SurroundingText});
    ic->focusIn();
    ic->setCursorRect(fcitx::Rect(100, 200, 101, 220));
    // Cursor and anchor both sit at character 2, the end of the two-character text, so nothing is
    // selected.
    ic->surroundingText().setText("今天", 2, 2);
    ic->updateSurroundingText();
    instance.setCurrentInputMethod(ic, "virelune_ime", true);
    ASSERT_EQ(instance.inputMethod(ic), "virelune_ime");
    // Drops what focusing and switching sent, so that the first recorded line belongs to the first
    // key.
    recorder.clear();

    // The last argument tells a release (true) from a press (false); a full keystroke needs both.
    const auto key = [&](const char* name, const fcitx::ICUUID& id) {
      frontend->call<fcitx::ITestFrontend::keyEvent>(id, fcitx::Key(name), false);
      frontend->call<fcitx::ITestFrontend::keyEvent>(id, fcitx::Key(name), true);
    };
    key("n", uuid);
    EXPECT_EQ(ic->inputPanel().clientPreedit().toString(), "n");
    std::vector<std::string> got = recorder.work();
    // Asserted before the four lines are indexed.
    ASSERT_GE(got.size(), 4u);
    // The session id is not known beforehand, so it is taken from the first line and then required
    // in the other three.
    const std::string session = field(got[0], 1);
    EXPECT_EQ(got[0], "TEST_KEY\t" + session + "\t78\t0\t0\t0\t0");
    // Field 2 is copied from the line itself and so accepts whatever value it has; the encoded
    // text is what gets checked.
    EXPECT_EQ(got[1], "SET_SURROUNDING\t" + session + "\t" + field(got[1], 2) + "\t" + u8(encode_ipc_text(u"今天")) +
                          "\t" + u8(encode_ipc_text(u"今天")));
    // The addon runs inside the test program, so the process id it reports is the test's own.
    EXPECT_EQ(got[2], "PROCESS_KEY\t" + session + "\t78\t0\t0\t0\t0\t" + field(got[2], 7) + "\t" +
                          std::to_string(::getpid()));
    // The caret rectangle from (100, 200) to (101, 220) arrives as its left edge 100, its bottom
    // edge 220, width 1 and height 20.
    EXPECT_EQ(got[3], "SET_CARET\t" + session + "\t100\t220\t1\t20\t0\t375\t0\t0");
    for (const char* letter : {"i", "h", "a", "o"}) key(letter, uuid);
    EXPECT_EQ(ic->inputPanel().clientPreedit().toString(), "nihao");
    key("space", uuid);
    EXPECT_EQ(ic->inputPanel().clientPreedit().toString(), "");
    // Exactly one commit: a second copy of the text would fail here.
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0], "你好");

    // Shift alone, pressed and released, switches to English; the letters
    // then reach the application. (fcitx5 keeps the left Shift for its own
    // switch to the keyboard layout.)
    recorder.clear();
    frontend->call<fcitx::ITestFrontend::keyEvent>(uuid, fcitx::Key("Shift_R"), false);
    // A modifier still counts as held at the moment of its own release, so the release event
    // carries Shift while the press does not.
    frontend->call<fcitx::ITestFrontend::keyEvent>(uuid, fcitx::Key("Shift+Shift_R"), true);
    got = recorder.work();
    bool switched = false;
    // The last SET_STATE line decides, as later lines overwrite the result of earlier ones.
    for (const std::string& line : got)
      if (field(line, 0) == "SET_STATE") switched = field(line, 2) == "1";
    EXPECT_TRUE(switched) << (got.empty() ? "" : got[0] + " / " + got.back());
    key("n", uuid);
    EXPECT_EQ(ic->inputPanel().clientPreedit().toString(), "");
    // A second tap switches back, which the next letter proves by appearing in the preedit again.
    frontend->call<fcitx::ITestFrontend::keyEvent>(uuid, fcitx::Key("Shift_R"), false);
    frontend->call<fcitx::ITestFrontend::keyEvent>(uuid, fcitx::Key("Shift+Shift_R"), true);
    key("n", uuid);
    EXPECT_EQ(ic->inputPanel().clientPreedit().toString(), "n");
    key("Escape", uuid);
    EXPECT_EQ(ic->inputPanel().clientPreedit().toString(), "");

    // A password field and a sensitive one: the keys go to the application
    // untouched. fcitx5 itself keeps a password field on the keyboard layout;
    // the addon refuses both.
    for (const fcitx::CapabilityFlag flag : {fcitx::CapabilityFlag::Password, fcitx::CapabilityFlag::Sensitive}) {
      const fcitx::ICUUID secret = frontend->call<fcitx::ITestFrontend::createInputContext>("testapp");
      fcitx::InputContext* field_ic = instance.inputContextManager().findByUUID(secret);
      // The flag is set before the field gets text or focus, so the addon does not meet it as an
      // ordinary field first.
      field_ic->setCapabilityFlags(fcitx::CapabilityFlags{fcitx::CapabilityFlag::Preedit,
                                                           fcitx::CapabilityFlag::SurroundingText, flag});
      field_ic->surroundingText().setText("hunter", 6, 6);
      field_ic->updateSurroundingText();
      field_ic->focusIn();
      instance.setCurrentInputMethod(field_ic, "virelune_ime", true);
      if (flag == fcitx::CapabilityFlag::Sensitive) {
        EXPECT_EQ(instance.inputMethod(field_ic), "virelune_ime");
      }
      recorder.clear();
      // Space and period are included because they are not letters and could take another route
      // through the addon.
      for (const char* letter : {"n", "i", "space", "period"}) key(letter, secret);
      EXPECT_EQ(field_ic->inputPanel().clientPreedit().toString(), "");
      // Other requests may still be sent; the three refused here are those that would carry a key
      // or the field's text.
      for (const std::string& line : recorder.work()) {
        const std::string command = field(line, 0);
        EXPECT_TRUE(command != "TEST_KEY" && command != "PROCESS_KEY" && command != "SET_SURROUNDING") << line;
      }
      // Still the single commit from the first field: neither the Escape above nor the keys typed
      // here added one.
      EXPECT_EQ(commits.size(), 1u);
    }
    instance.exit();
  });
  instance.exec();
}

// The addon in a fresh fcitx5 instance with a scripted host: `body` runs on
// fcitx5's event loop with a focused context that uses the addon.
struct AddonHarness {
  // The pointers refer to objects owned by run_with_addon or by fcitx5 and must not be kept after
  // the body returns.
  fcitx::Instance* instance = nullptr;
  fcitx::AddonInstance* frontend = nullptr;
  fcitx::ICUUID uuid{};
  fcitx::InputContext* ic = nullptr;
  Recorder* recorder = nullptr;
  std::vector<std::string>* commits = nullptr;

  // Separate from key() for modifiers, whose press and release have different key names, such as
  // Shift_L and Shift+Shift_L.
  void press(const std::string& name) { frontend->call<fcitx::ITestFrontend::keyEvent>(uuid, fcitx::Key(name), false); }
  void release(const std::string& name) {
    frontend->call<fcitx::ITestFrontend::keyEvent>(uuid, fcitx::Key(name), true);
  }
  void key(const std::string& name) {
    press(name);
    release(name);
  }
  // Works for letters, whose key name is the character itself; other keys need their names, such
  // as "space", through key().
  void type(const std::string& letters) {
    for (const char c : letters) key(std::string(1, c));
  }
  std::string preedit() const { return ic->inputPanel().clientPreedit().toString(); }
  // The host's requests of one command since the recorder was cleared.
  std::vector<std::string> requests(const std::string& command) const {
    std::vector<std::string> out;
    // Goes through work(), so the background commands filtered there will not be found by this
    // search.
    for (const std::string& line : recorder->work())
      if (field(line, 0) == command) out.push_back(line);
    return out;
  }
};

// Each call builds its own folder, host, instance and commit list, so a body starts without a
// composition or commits left by an earlier one.
void run_with_addon(fcitx::CapabilityFlags caps, const std::function<void(AddonHarness&)>& body) {
  TkxTempFolder home("kx_fcitx5");
  ::setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
  ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  ::setenv("LOCALAPPDATA", home.path().c_str(), 1);
  // Declared before the host so that it outlives the handler that writes to it.
  Recorder recorder;
  pipe_testing::FakeHost host(engine_pipe_name(), [&recorder](const std::string& r) {
    std::lock_guard<std::mutex> guard(recorder.lock);
    recorder.lines.push_back(r);
    return pipe_testing::FakeResponse{pipe_testing::FakeResponse::reply, recorder.engine.handle(r)};
  });
  fcitx::setupTestingEnvironment(KX_BUILD_DIR, {"bin"}, {"fcitx5-testing"});
  char arg0[] = "kx_fcitx5_tests";
  char arg1[] = "--disable=all";
  char arg2[] = "--enable=testim,testfrontend,testui,virelune_ime_fcitx5";
  char* argv[] = {arg0, arg1, arg2};
  fcitx::Instance instance(3, argv);
  instance.addonManager().registerDefaultLoader(nullptr);
  std::vector<std::string> commits;
  auto watch = instance.watchEvent(fcitx::EventType::InputContextCommitString,
                                   fcitx::EventWatcherPhase::PreInputMethod, [&commits](fcitx::Event& e) {
                                     commits.push_back(static_cast<fcitx::CommitStringEvent&>(e).text());
                                   });
  fcitx::EventDispatcher dispatcher;
  dispatcher.attach(&instance.eventLoop());
  // The body runs on the event loop's thread, and the instance is told to exit when it is done;
  // without that, exec() below would not return.
  dispatcher.schedule([&] {
    AddonHarness h;
    h.instance = &instance;
    h.recorder = &recorder;
    h.commits = &commits;
    h.frontend = instance.addonManager().addon("testfrontend");
    ASSERT_NE(h.frontend, nullptr);
    ASSERT_NE(instance.addonManager().addon("virelune_ime_fcitx5", true), nullptr);
    fcitx::InputMethodGroup group = instance.inputMethodManager().currentGroup();
    group.inputMethodList().clear();
    group.inputMethodList().push_back(fcitx::InputMethodGroupItem("keyboard-us"));
    group.inputMethodList().push_back(fcitx::InputMethodGroupItem("virelune_ime"));
    group.setDefaultInputMethod("");
    instance.inputMethodManager().setGroup(group);
    h.uuid = h.frontend->call<fcitx::ITestFrontend::createInputContext>("testapp");
    h.ic = instance.inputContextManager().findByUUID(h.uuid);
    ASSERT_NE(h.ic, nullptr);
    // Capabilities are set before the focus arrives, so the addon sees the right ones from its
    // first event.
    h.ic->setCapabilityFlags(caps);
    h.ic->focusIn();
    h.ic->setCursorRect(fcitx::Rect(100, 200, 101, 220));
    instance.setCurrentInputMethod(h.ic, "virelune_ime", true);
    ASSERT_EQ(instance.inputMethod(h.ic), "virelune_ime");
    // Setup traffic is dropped, so the body's searches see just what its own keys caused.
    recorder.clear();
    // A failed assertion in the body returns from the body alone, so the exit below still ends the
    // loop.
    body(h);
    instance.exit();
  });
  instance.exec();
}

// The ordinary client; tests that need another kind of client add flags to a copy.
const fcitx::CapabilityFlags kPreeditCaps{fcitx::CapabilityFlag::Preedit, fcitx::CapabilityFlag::SurroundingText};

TEST(Fcitx5Addon, ShiftedPunctuationReachesTheHostWithShiftDown) {
  // fcitx5 hands the engine a key without Shift for shifted symbols; the
  // host must see the Shift the user held to choose ？ over ／.
  const struct {
    const char* key;
    // The code names the physical key, not the symbol: question and slash are both 191, colon and
    // semicolon both 186, underscore and minus both 189. The Shift field is all that tells such
    // pairs apart.
    int vk;
    const char* shift;
  } cases[] = {
      {"Shift+question", 191, "1"},  {"Shift+colon", 186, "1"},      {"Shift+quotedbl", 222, "1"},
      {"Shift+less", 188, "1"},      {"Shift+greater", 190, "1"},    {"Shift+underscore", 189, "1"},
      {"Shift+exclam", 49, "1"},     {"Shift+dollar", 52, "1"},      {"Shift+parenleft", 57, "1"},
      {"slash", 191, "0"},           {"semicolon", 186, "0"},        {"minus", 189, "0"},
  };
  run_with_addon(kPreeditCaps, [&](AddonHarness& h) {
    for (const auto& c : cases) {
      // Without this, tests[0] would still be the first key's request in later rounds.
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
  // A fresh instance per way keeps a switch made by one from affecting the next.
  for (const char* way : ways) {
    run_with_addon(kPreeditCaps, [&](AddonHarness& h) {
      h.type("nihao");
      ASSERT_EQ(h.preedit(), "nihao") << way;
      if (std::string(way) == "set current") {
        // The program asks for the switch directly, with no key involved, while the other two ways
        // go through fcitx5's own key handling.
        h.instance->setCurrentInputMethod(h.ic, "keyboard-us", true);
      } else if (std::string(way) == "trigger key") {
        h.key("Control+space");
      } else {
        h.press("Shift_L");
        h.release("Shift+Shift_L");
      }
      // Confirms that the way really left the addon; otherwise the checks below would say nothing
      // about switching.
      EXPECT_EQ(h.instance->inputMethod(h.ic), "keyboard-us") << way;
      EXPECT_EQ(h.preedit(), "") << way;
      ASSERT_EQ(h.commits->size(), 1u) << way;
      // The letters as shown, not the 你好 that space would have chosen: leaving does not convert.
      EXPECT_EQ(h.commits->at(0), "nihao") << way;
      // Either reset command is accepted; the check fails when neither was sent.
      EXPECT_FALSE(h.requests("RESET").empty() && h.requests("RESET_KEEP_DOCUMENT").empty()) << way;
      // The host's side must be empty too, or its old letters would be joined by the next ones
      // typed.
      EXPECT_TRUE(h.recorder->engine.composition.empty()) << way;

      h.instance->setCurrentInputMethod(h.ic, "virelune_ime", true);
      h.type("ni");
      EXPECT_EQ(h.preedit(), "ni") << way;
      h.key("space");
      // The count goes from one to two, so nothing was committed between switching back and
      // pressing space.
      ASSERT_EQ(h.commits->size(), 2u) << way;
      EXPECT_EQ(h.commits->at(1), "ni") << way;
    });
  }
}

TEST(Fcitx5Addon, SwitchingWithoutACompositionCommitsNothing) {
  run_with_addon(kPreeditCaps, [&](AddonHarness& h) {
    h.type("ni");
    // Escape empties the composition before the switch, so a commit here could only be text the
    // user had already given up.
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
    // Expected number of commits from the input method: 1 when it must keep the text itself, 0
    // when the client does so and a commit would double it.
    std::size_t commits;
  } cases[] = {
      {"reset", false, false, 1},
      {"reset, client commits", true, false, 0},
      {"focus out", false, true, 1},
      {"focus out, client commits", true, true, 0},
  };
  for (const auto& c : cases) {
    fcitx::CapabilityFlags caps = kPreeditCaps;
    // Marks a client that commits its own preedit, the one difference between the paired cases.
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
      // Holds in all four cases: the host drops its composition even when the addon commits
      // nothing.
      EXPECT_TRUE(h.recorder->engine.composition.empty()) << c.name;
      // Typing goes on afresh.
      if (c.focus_out) h.ic->focusIn();
      // A focus-out case needs the focus back before its keys count. The preedit must then be "ni"
      // alone, with nothing left over from "nihao".
      h.type("ni");
      EXPECT_EQ(h.preedit(), "ni") << c.name;
    });
  }
}

}  // namespace
}  // namespace kx
