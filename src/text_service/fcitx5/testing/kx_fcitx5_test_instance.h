#pragma once
// Test support of the fcitx5 addon: an fcitx5 instance that loads only
// fcitx5's test front end, test input method and test user interface and the
// addon (from the folders fcitx::setupTestingEnvironment names), and the test
// front end's input context switched to the addon's input method. The
// addon's tests and the whole-key-path benchmark share it.
#include <fcitx-utils/capabilityflags.h>
#include <fcitx-utils/rect.h>
#include <fcitx/addoninstance.h>
#include <fcitx/addonmanager.h>
#include <fcitx/inputcontext.h>
#include <fcitx/inputcontextmanager.h>
#include <fcitx/inputmethodgroup.h>
#include <fcitx/inputmethodmanager.h>
#include <fcitx/instance.h>

#include <memory>
#include <string>

#include "testfrontend_public.h"

namespace kx::fcitx5_testing {

// The addon's input method, as its description file names it.
inline constexpr const char* k_addon_input_method = "virelune_ime";

// A fresh instance (one at a time) whose program name is `program`, with
// fcitx5's default addon loader.
inline std::unique_ptr<fcitx::Instance> make_addon_instance(const std::string& program) {
  // The arguments stay for the instance's life: fcitx5 is not told it may
  // drop them.
  static std::string arg0;
  static char arg1[] = "--disable=all";
  static char arg2[] = "--enable=testim,testfrontend,testui,virelune_ime_fcitx5";
  static char* argv[3];
  arg0 = program;
  argv[0] = arg0.data();
  argv[1] = arg1;
  argv[2] = arg2;
  auto instance = std::make_unique<fcitx::Instance>(3, argv);
  instance->addonManager().registerDefaultLoader(nullptr);
  return instance;
}

// Makes the US keyboard and the addon's input method the current group,
// opens the front end's input context for `program` with the capabilities,
// focuses it with its caret at `caret` and switches it to the addon's input
// method. Runs on fcitx5's event loop, once the addons are loaded; nullptr
// (with `uuid` set) when the front end found no context by its id.
inline fcitx::InputContext* open_addon_input_context(fcitx::Instance& instance, fcitx::AddonInstance& frontend,
                                                     const std::string& program, fcitx::CapabilityFlags caps,
                                                     const fcitx::Rect& caret, fcitx::ICUUID& uuid) {
  fcitx::InputMethodGroup group = instance.inputMethodManager().currentGroup();
  group.inputMethodList().clear();
  group.inputMethodList().push_back(fcitx::InputMethodGroupItem("keyboard-us"));
  group.inputMethodList().push_back(fcitx::InputMethodGroupItem(k_addon_input_method));
  group.setDefaultInputMethod("");
  instance.inputMethodManager().setGroup(group);
  uuid = frontend.call<fcitx::ITestFrontend::createInputContext>(program);
  fcitx::InputContext* ic = instance.inputContextManager().findByUUID(uuid);
  if (ic == nullptr) return nullptr;
  ic->setCapabilityFlags(caps);
  ic->focusIn();
  ic->setCursorRect(caret);
  instance.setCurrentInputMethod(ic, k_addon_input_method, true);
  return ic;
}

}  // namespace kx::fcitx5_testing
