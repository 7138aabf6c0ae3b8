// End to end: the real host, the stock fcitx5 daemon with the addon (built
// without sanitizers, which the daemon cannot load), and an application
// typing over a private D-Bus session bus; then real GTK 3 and Qt 6 editors
// on a virtual X display, typed into with xdotool.
#include <filesystem>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "dictionary/testing/kx_fixture_dictionary.h"
#include "host/testing/kx_host_program_profile.h"
#include "platform/kx_child_process.h"
#include "platform/kx_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_message_pipe.h"
#include "common/kx_text.h"
#include "platform/testing/kx_test_session_bus.h"

namespace kx {
namespace {

void write_text(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

constexpr const char* kProfile = R"([Groups/0]
Name=Default
Default Layout=us
DefaultIM=virelune_ime

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=virelune_ime
Layout=

[GroupOrder]
0=Default
)";

// The first program the session tests need that is not there; empty when all are.
std::string missing_session_program(const std::string& host_program) {
  for (const std::string& needed :
       {host_program, std::string("/usr/bin/fcitx5"), std::string("/usr/bin/dbus-run-session"),
        std::string(KX_FCITX5_DAEMON_ADDON) + ".so"})
    if (needed.empty() || !file_exists(needed)) return needed.empty() ? std::string("the host program") : needed;
  return {};
}

// The addon's and the input method's description files and fcitx5's profile
// in the session's data and configuration folders, and the bus configuration.
void write_session_files(const TkxTempFolder& root) {
  const std::string data = root.file("data"), config = root.file("config");
  write_text(data + "/fcitx5/addon/virelune_ime_fcitx5.conf", read_file_bytes(KX_FCITX5_DAEMON_CONF).value_or(""));
  write_text(data + "/fcitx5/inputmethod/virelune_ime.conf", read_file_bytes(KX_FCITX5_IM_CONF).value_or(""));
  write_text(config + "/fcitx5/profile", kProfile);
  write_text(root.file("bus.conf"), testing::kx_private_session_bus_config);
}

// The session's programs see the profile's host and the session's folders,
// and nothing of the desktop the tests run in.
void set_session_environment(TkxChildProcessOptions& options, const testing::TkxHostProgramProfile& profile,
                             const TkxTempFolder& root) {
  options.environment = {{"XDG_RUNTIME_DIR", profile.run_dir()},
                         {"LOCALAPPDATA", current_environment().get("LOCALAPPDATA").value_or("")},
                         {"XDG_DATA_HOME", root.file("data")},
                         {"XDG_CONFIG_HOME", root.file("config")},
                         {"HOME", root.path()},
                         {"XDG_SESSION_ID", std::to_string(current_session_id())}};
  options.unset_environment = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY",        "WAYLAND_DISPLAY", "LD_PRELOAD",
                               "FCITX_ADDON_DIRS",         "FCITX_DATA_DIRS"};
}

// The host program on the profile over a base dictionary of these rows,
// answering on the engine pipe.
void start_serving_host(testing::TkxHostProgramProfile& profile, const std::string& host_program,
                        const TkxFixtureBase& base, std::unique_ptr<TkxChildProcess>& host) {
  TkxFixtureDictionary dictionary;
  dictionary.write_base(base);
  ASSERT_TRUE(profile.install_base_dictionary(dictionary.base_path()));
  host = profile.start(host_program);
  ASSERT_TRUE(host);
  ASSERT_TRUE(testing::wait_host_serving(*host, engine_pipe_name())) << profile.output();
}

TEST(Fcitx5Daemon, AnApplicationTypesNihaoAndSpaceAndReceivesNihao) {
  const std::string host_program = testing::host_program_path();
  const std::string missing = missing_session_program(host_program);
  if (!missing.empty()) GTEST_SKIP() << "missing " << missing;

  testing::TkxHostProgramProfile profile("kx_fcitx5_daemon");
  std::unique_ptr<TkxChildProcess> host;
  ASSERT_NO_FATAL_FAILURE(start_serving_host(
      profile, host_program, {{{u"nihao", u"你好", 900, {u"nh"}}, {u"ni", u"你", 800}, {u"hao", u"好", 700}}}, host));

  TkxTempFolder root("kx_fcitx5_daemon_desktop");
  write_session_files(root);

  TkxChildProcessOptions options;
  options.arguments = {"--config-file=" + root.file("bus.conf"),
                       "--",
                       "/usr/bin/python3",
                       KX_FCITX5_DBUS_CLIENT,
                       "/usr/bin/fcitx5",
                       "virelune_ime_fcitx5",
                       root.file("fcitx5.log"),
                       "nihao ",
                       "你好"};
  set_session_environment(options, profile, root);
  options.output_path = root.file("client.txt");
  std::uint32_t error = 0;
  std::unique_ptr<TkxChildProcess> client = TkxChildProcess::start("/usr/bin/dbus-run-session", options, error);
  ASSERT_TRUE(client) << error;
  int code = -1;
  ASSERT_TRUE(client->wait_for_exit(180000, code));
  const std::string transcript = read_file_bytes(root.file("client.txt")).value_or("");
  EXPECT_EQ(code, 0) << transcript << "\n--- fcitx5 ---\n" << read_file_bytes(root.file("fcitx5.log")).value_or("");
  EXPECT_NE(transcript.find("你好"), std::string::npos) << transcript;
  // The composition (the host's display text) reached the application as
  // formatted preedit before the commit.
  const std::size_t preedits = transcript.find("preedits:");
  ASSERT_NE(preedits, std::string::npos) << transcript;
  EXPECT_NE(transcript.find("'你好'", preedits), std::string::npos) << transcript;

  host->request_stop();
  int host_code = -1;
  EXPECT_TRUE(host->wait_for_exit(20000, host_code));
}

// fcitx5's own settings for the desktop test: a new input context starts on
// the addon, as a user who made it the default input method has it.
constexpr const char* kFcitxConfig = R"([Behavior]
ActiveByDefault=True
ShareInputState=No
)";

// The rows the desktop test converts with where the build made no base
// dictionaries.
TkxFixtureBase desktop_fixture_rows() {
  return {{{u"nihao", u"你好", 900, {u"nh"}},
           {u"ni", u"你", 800},
           {u"hao", u"好", 700},
           {u"wo", u"我", 900},
           {u"shi", u"是", 900},
           // Two rows only: which of three the shipped character model puts
           // second after this sentence is the model's to say, not the test's.
           {u"shi", u"十", 800},
           {u"xuesheng", u"学生", 900, {u"xs"}},
           {u"xue", u"学", 700},
           {u"sheng", u"生", 700},
           {u"shiyan", u"实验", 900, {u"sy"}},
           {u"shiyan", u"试验", 800},
           {u"yan", u"验", 700}}};
}

TEST(Fcitx5Desktop, GtkAndQtEditorsReceiveWhatIsTyped) {
  const std::string host_program = testing::host_program_path();
  const std::string missing = missing_session_program(host_program);
  if (!missing.empty()) GTEST_SKIP() << "missing " << missing;

  testing::TkxHostProgramProfile profile("kx_fcitx5_desktop");
  // The base dictionaries when the build made them, as a user has them;
  // else the few rows above, whose every candidate the steps know.
  // The installed programs' folder holds them, where the host's link in the
  // prefix's bin/ leads.
  std::error_code resolve_error;
  const std::filesystem::path installed_host = std::filesystem::canonical(host_program, resolve_error);
  const std::string base =
      resolve_error ? std::string() : (installed_host.parent_path() / "base_dict" / "dict_sc.db").string();
  const bool with_base = !base.empty() && file_exists(base);
  if (with_base) {
    ASSERT_TRUE(profile.install_base_dictionary(u16(base)));
  } else {
    TkxFixtureDictionary dictionary;
    dictionary.write_base(desktop_fixture_rows());
    ASSERT_TRUE(profile.install_base_dictionary(dictionary.base_path()));
  }

  TkxTempFolder root("kx_fcitx5_desktop_session");
  write_session_files(root);
  write_text(root.file("config") + "/fcitx5/config", kFcitxConfig);

  // The driver starts the host on its virtual display, where the host's
  // windows and the editors are.
  TkxChildProcessOptions options;
  options.arguments = {"--config-file=" + root.file("bus.conf"),
                       "--",
                       "/usr/bin/python3",
                       KX_FCITX5_DESKTOP_DRIVER,
                       "drive",
                       "/usr/bin/fcitx5",
                       "virelune_ime_fcitx5",
                       root.path(),
                       host_program,
                       pipe_socket_path(u8(engine_pipe_name())),
                       profile.log_path(),
                       with_base ? "base" : "fixture"};
  set_session_environment(options, profile, root);
  options.environment["XDG_CACHE_HOME"] = root.file("cache");
  for (const char* name : {"GTK_IM_MODULE", "QT_IM_MODULE", "XMODIFIERS", "QT_QPA_PLATFORM"})
    options.unset_environment.push_back(name);
  options.output_path = root.file("driver.txt");
  std::uint32_t error = 0;
  std::unique_ptr<TkxChildProcess> driver = TkxChildProcess::start("/usr/bin/dbus-run-session", options, error);
  ASSERT_TRUE(driver) << error;
  int code = -1;
  const auto logs = [&] {
    return read_file_bytes(root.file("driver.txt")).value_or("") + "\n--- desktop ---\n" +
           read_file_bytes(root.file("desktop.log")).value_or("") + "\n--- host ---\n" +
           read_file_bytes(root.file("host.txt")).value_or("");
  };
  // A driver still running says in its transcript where it waits.
  ASSERT_TRUE(driver->wait_for_exit(620000, code)) << logs();
  const std::string transcript = read_file_bytes(root.file("driver.txt")).value_or("");
  if (code == 77) GTEST_SKIP() << transcript;
  EXPECT_EQ(code, 0) << logs();
  std::printf("%s", transcript.c_str());
}

}  // namespace
}  // namespace kx
