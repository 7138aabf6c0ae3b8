// The registration as the input framework sees it: after register_tsf a
// private fcitx5 daemon (on a private session bus, with private data
// folders) lists the input method, and after unregister_tsf it does not.
// Skipped where fcitx5 or the D-Bus tools are not installed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/kx_child_process.h"
#include "platform/kx_file_ops.h"
#include "platform/testing/kx_test_environment.h"
#include "platform/testing/kx_test_session_bus.h"
#include "profile_reg/kx_runtime_process_policy.h"

namespace kx {
namespace {

// Starts the daemon, waits until it answers, prints its input methods, asks
// it to exit and makes sure it has.
const char* const kx_list_script = R"(fcitx5 --disable=all --enable=keyboard,dbus > "$KX_DIR/fcitx5.log" 2>&1 &
daemon=$!
for i in $(seq 1 150); do
  out=$(dbus-send --session --print-reply --dest=org.fcitx.Fcitx5 /controller org.fcitx.Fcitx.Controller1.AvailableInputMethods 2>/dev/null)
  [ -n "$out" ] && break
  sleep 0.2
done
echo "$out"
dbus-send --session --print-reply --dest=org.fcitx.Fcitx5 /controller org.fcitx.Fcitx.Controller1.Exit > /dev/null 2>&1
(sleep 20; kill -9 $daemon) > /dev/null 2>&1 &
killer=$!
wait $daemon
kill $killer 2>/dev/null
)";

struct TkxFrameworkFixture : ::testing::Test {
  TkxTempFolder folder{"kx_fcitx5"};
  std::string console;

  void SetUp() override {
    for (const char* tool : {"/usr/bin/fcitx5", "/usr/bin/dbus-run-session", "/usr/bin/dbus-send"})
      if (!file_exists(tool)) GTEST_SKIP() << tool << " is not installed";
    const char* bin = std::getenv("VIRELUNE_TEST_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    console = std::string(bin) + "/bin/virelune_ime_profile_reg";
    for (const char* dir : {"data", "config", "run", "lib"}) ASSERT_TRUE(force_directories(folder.file(dir)));
    ASSERT_TRUE(atomic_write_file(folder.file("bus.conf"), testing::kx_private_session_bus_config));
    ASSERT_TRUE(atomic_write_file(folder.file("list.sh"), kx_list_script));
    // An ELF shared object stands in for the library: listing does not load it.
    std::string elf =
        "\x7f"
        "ELF\x02\x01\x01";
    elf.resize(16, '\0');
    elf += std::string("\x03\x00\x3e\x00", 4);
    elf.resize(64, '\0');
    ASSERT_TRUE(atomic_write_file(library(), elf));
  }
  std::string library() const { return folder.file("lib/" + std::string(kx_front_end_library_name)); }

  // Runs a program with the private folders; its output, or "<failed>".
  std::string run(const std::string& program, std::vector<std::string> arguments, int& code) {
    TkxChildProcessOptions options;
    options.arguments = std::move(arguments);
    options.environment = {{"XDG_DATA_HOME", folder.file("data")},
                           {"XDG_CONFIG_HOME", folder.file("config")},
                           {"XDG_RUNTIME_DIR", folder.file("run")},
                           {"HOME", folder.path()},
                           {"KX_DIR", folder.path()}};
    options.unset_environment = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"};
    options.output_path = folder.file("out.txt");
    options.working_dir = folder.path();
    delete_file(options.output_path);
    std::uint32_t error = 0;
    auto child = TkxChildProcess::start(program, options, error);
    if (!child) return "<failed>";
    if (!child->wait_for_exit(120000, code)) return "<failed>";
    return read_file_bytes(options.output_path).value_or("");
  }
  std::string available_input_methods() {
    int code = -1;
    const std::string out =
        run("/usr/bin/dbus-run-session",
            {"--config-file=" + folder.file("bus.conf"), "--", "/bin/sh", folder.file("list.sh")}, code);
    EXPECT_NE(out.find("string \"keyboard-us\""), std::string::npos) << out;
    return out;
  }
};

TEST_F(TkxFrameworkFixture, TheDaemonListsTheRegisteredInputMethod) {
  int code = -1;
  const std::string registered = run(console, {"register_tsf", "-dll_path", library()}, code);
  EXPECT_EQ(code, 0) << registered;
  EXPECT_NE(registered.find("fcitx5 addon registered: " + library()), std::string::npos) << registered;
  const std::string listed = available_input_methods();
  EXPECT_NE(listed.find("string \"virelune_ime\"\n         string \"Virelune IME\""), std::string::npos) << listed;

  const std::string removed = run(console, {"unregister_tsf", "-dll_path", library()}, code);
  EXPECT_EQ(code, 0) << removed;
  EXPECT_EQ(available_input_methods().find("string \"virelune_ime\""), std::string::npos);
}

}  // namespace
}  // namespace kx
