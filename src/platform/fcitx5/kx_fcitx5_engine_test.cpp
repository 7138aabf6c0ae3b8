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

#include "common/kx_ipc_common.h"
#include "testfrontend_public.h"
#include "text_service/testing/kx_simulated_framework.h"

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
};

std::string field(const std::string& line, std::size_t index) {
  const std::vector<std::u16string> f = split_text(u16(line), u'\t');
  return index < f.size() ? u8(f[index]) : std::string();
}

TEST(Fcitx5Addon, TypesNihaoIntoAnApplicationAndSendsNothingFromAPasswordField) {
  TkxTempFolder home("kx_fcitx5");
  ::setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
  ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  ::setenv("LOCALAPPDATA", home.path().c_str(), 1);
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
  dispatcher.schedule([&] {
    auto* frontend = instance.addonManager().addon("testfrontend");
    ASSERT_NE(frontend, nullptr);
    ASSERT_NE(instance.addonManager().addon("virelune_ime_fcitx5", true), nullptr);
    fcitx::InputMethodGroup group = instance.inputMethodManager().currentGroup();
    group.inputMethodList().clear();
    group.inputMethodList().push_back(fcitx::InputMethodGroupItem("keyboard-us"));
    group.inputMethodList().push_back(fcitx::InputMethodGroupItem("virelune_ime"));
    group.setDefaultInputMethod("");
    instance.inputMethodManager().setGroup(group);

    const fcitx::ICUUID uuid = frontend->call<fcitx::ITestFrontend::createInputContext>("testapp");
    fcitx::InputContext* ic = instance.inputContextManager().findByUUID(uuid);
    ASSERT_NE(ic, nullptr);
    ic->setCapabilityFlags(fcitx::CapabilityFlags{fcitx::CapabilityFlag::Preedit,
                                                   fcitx::CapabilityFlag::SurroundingText});
    ic->focusIn();
    ic->setCursorRect(fcitx::Rect(100, 200, 101, 220));
    ic->surroundingText().setText("今天", 2, 2);
    ic->updateSurroundingText();
    instance.setCurrentInputMethod(ic, "virelune_ime", true);
    ASSERT_EQ(instance.inputMethod(ic), "virelune_ime");
    recorder.clear();

    const auto key = [&](const char* name, const fcitx::ICUUID& id) {
      frontend->call<fcitx::ITestFrontend::keyEvent>(id, fcitx::Key(name), false);
      frontend->call<fcitx::ITestFrontend::keyEvent>(id, fcitx::Key(name), true);
    };
    key("n", uuid);
    EXPECT_EQ(ic->inputPanel().clientPreedit().toString(), "n");
    std::vector<std::string> got = recorder.work();
    ASSERT_GE(got.size(), 4u);
    const std::string session = field(got[0], 1);
    EXPECT_EQ(got[0], "TEST_KEY\t" + session + "\t78\t0\t0\t0\t0");
    EXPECT_EQ(got[1], "SET_SURROUNDING\t" + session + "\t" + field(got[1], 2) + "\t" + u8(encode_ipc_text(u"今天")) +
                          "\t" + u8(encode_ipc_text(u"今天")));
    EXPECT_EQ(got[2], "PROCESS_KEY\t" + session + "\t78\t0\t0\t0\t0\t" + field(got[2], 7) + "\t" +
                          std::to_string(::getpid()));
    EXPECT_EQ(got[3], "SET_CARET\t" + session + "\t100\t220\t1\t20\t0\t375\t0\t0");
    for (const char* letter : {"i", "h", "a", "o"}) key(letter, uuid);
    EXPECT_EQ(ic->inputPanel().clientPreedit().toString(), "nihao");
    key("space", uuid);
    EXPECT_EQ(ic->inputPanel().clientPreedit().toString(), "");
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0], "你好");

    // Shift alone, pressed and released, switches to English; the letters
    // then reach the application. (fcitx5 keeps the left Shift for its own
    // switch to the keyboard layout.)
    recorder.clear();
    frontend->call<fcitx::ITestFrontend::keyEvent>(uuid, fcitx::Key("Shift_R"), false);
    frontend->call<fcitx::ITestFrontend::keyEvent>(uuid, fcitx::Key("Shift+Shift_R"), true);
    got = recorder.work();
    bool switched = false;
    for (const std::string& line : got)
      if (field(line, 0) == "SET_STATE") switched = field(line, 2) == "1";
    EXPECT_TRUE(switched) << (got.empty() ? "" : got[0] + " / " + got.back());
    key("n", uuid);
    EXPECT_EQ(ic->inputPanel().clientPreedit().toString(), "");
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
      for (const char* letter : {"n", "i", "space", "period"}) key(letter, secret);
      EXPECT_EQ(field_ic->inputPanel().clientPreedit().toString(), "");
      for (const std::string& line : recorder.work()) {
        const std::string command = field(line, 0);
        EXPECT_TRUE(command != "TEST_KEY" && command != "PROCESS_KEY" && command != "SET_SURROUNDING") << line;
      }
      EXPECT_EQ(commits.size(), 1u);
    }
    instance.exit();
  });
  instance.exec();
}

}  // namespace
}  // namespace kx
