/*
 * Runs display_available against substituted variables, so the result does not depend on the
 * desktop the tests run on.
 */
#include "platform/kx_display.h"

#include <gtest/gtest.h>

#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

TEST(Display, ADisplayServerOrANamedPlatformCounts) {
  struct Case {
    const char* name;
    const char* value;
    bool available;
  };
  for (const Case& c :
       {Case{"DISPLAY", ":0", true}, Case{"WAYLAND_DISPLAY", "wayland-0", true},
        Case{"QT_QPA_PLATFORM", "offscreen", true}, Case{"DISPLAY", "", false}, Case{"TERM", "xterm", false}}) {
    // A fresh map for each case keeps one variable from leaking into the next. It is declared
    // before scoped and therefore outlives it.
    TkxMapEnvironment env;
    env.values[c.name] = c.value;
    TkxScopedEnvironment scoped(env);
    EXPECT_EQ(display_available(), c.available) << c.name << "=" << c.value;
  }
  TkxMapEnvironment none;
  TkxScopedEnvironment scoped(none);
  EXPECT_FALSE(display_available());
}

}  // namespace
}  // namespace kx
