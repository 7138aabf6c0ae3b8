// Starts the real host program with a private run-time folder, data folder
// and configuration, and talks to it over its socket.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/kx_config.h"
#include "common/kx_ipc_common.h"
#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "host/testing/kx_host_program_profile.h"
#include "host/testing/kx_host_test_helpers.h"
#include "platform/kx_child_process.h"
#include "platform/kx_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_message_pipe.h"
#include "platform/kx_process.h"
#include "platform/testing/kx_test_environment.h"
#include "platform/testing/kx_test_wait.h"

namespace kx {
namespace {

using testing::count_of;

class HostProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_program = testing::host_program_path();
    if (m_program.empty() || !file_exists(m_program)) GTEST_SKIP() << "host program not built";
    m_profile.emplace("kx_host_program");
    // A small base dictionary where the host looks for one.
    m_dictionary.write_base({{{u"nihao", u"你好", 900, {u"nh"}},
                              {u"ni", u"你", 800},
                              {u"ni", u"泥", 300},
                              {u"hao", u"好", 700},
                              {u"zhongguo", u"中国", 900}}});
    ASSERT_TRUE(m_profile->install_base_dictionary(m_dictionary.base_path()));
  }

  void TearDown() override {
    for (auto& host : m_hosts) {
      if (!host->running()) continue;
      host->request_stop();
      int code = -1;
      EXPECT_TRUE(host->wait_for_exit(testing::kx_host_wait_ms, code)) << "host did not stop";
      EXPECT_EQ(code, 0) << read_output();
    }
    m_hosts.clear();
    m_profile.reset();
  }

  std::string log() const { return m_profile->log(); }
  std::string read_output() const { return m_profile->output(); }

  TkxChildProcess* start_host() {
    auto host = m_profile->start(m_program);
    if (!host) return nullptr;
    m_hosts.push_back(std::move(host));
    return m_hosts.back().get();
  }

  // Starts the host and waits until it answers.
  bool start_serving_host() {
    TkxChildProcess* host = start_host();
    if (!host) return false;
    bool answered = false;
    testing::wait_until([&] { return !host->running() || (answered = request(u"PING") == "OK"); });
    return answered;
  }

  // Waits until the name is served (each name has its own threads, which may
  // start listening after the main name answers), then sends the request.
  std::string request_when_served(const std::u16string& text, const std::u16string& pipe) {
    std::string reply;
    testing::wait_until([&] { return (reply = request(text, pipe)).rfind("<connect", 0) != 0; });
    return reply;
  }

  // One raw request on the clients' pipe name.
  std::string request(const std::u16string& text, const std::u16string& pipe = engine_pipe_name()) {
    return testing::host_request(text, pipe, testing::kx_host_wait_ms);
  }

  std::vector<std::u16string> key(const std::u16string& session, int virtual_key, std::uint64_t epoch) {
    const std::string reply = request(u"PROCESS_KEY\t" + session + u"\t" + u16(std::to_string(virtual_key)) +
                                      u"\t0\t0\t0\t0\t" + u16(std::to_string(epoch)));
    return split_text(u16(reply), u'\t');
  }

  bool log_gets(const std::string& text) {
    return testing::wait_until([&] { return log().find(text) != std::string::npos; });
  }

  // Waits until the log holds the text at least that many times.
  bool log_count_reaches(const std::string& text, std::size_t count) {
    return testing::wait_until([&] { return count_of(log(), text) >= count; });
  }

  std::string m_program;
  TkxFixtureDictionary m_dictionary;
  std::optional<testing::TkxHostProgramProfile> m_profile;
  std::vector<std::unique_ptr<TkxChildProcess>> m_hosts;
};

TEST_F(HostProgramTest, AnswersProtocolErrorsAndServesEveryName) {
  ASSERT_TRUE(start_serving_host()) << read_output();
  EXPECT_EQ(request(u"PING"), "OK");
  EXPECT_EQ(request(u"ping\tclient\textra"), "OK");
  EXPECT_EQ(request(u"TEST_KEY\ts1\t65\t0\t0\t0"), "ERROR\tbad_args");
  EXPECT_EQ(request(u"NO_SUCH_COMMAND\ts1"), "ERROR\tbad_request");
  for (const std::u16string& name : {engine_pipe_bare_name(), engine_pipe_user_name(), engine_pipe_admin_name()})
    EXPECT_EQ(request_when_served(u"PING", name), "OK") << u8(name);

  // Serving one client on a name says nothing of the other threads on it.
  EXPECT_TRUE(log_count_reaches(" pipe thread start name=", 7)) << log();
  const std::string text = log();
  EXPECT_NE(text.find(" host start\r\n"), std::string::npos);
  // The tray program is built beside the host; without a display it says so
  // in its own log and exits.
  EXPECT_NE(text.find(" tray host start requested\r\n"), std::string::npos);
  EXPECT_NE(text.find(" host form created\r\n"), std::string::npos);
  EXPECT_EQ(count_of(text, " pipe thread start name="), 7u);
  EXPECT_NE(text.find(" request cmd=NO_SUCH_COMMAND session=s1\r\n"), std::string::npos);
}

TEST_F(HostProgramTest, TypedSyllablesCommitOnSpace) {
  ASSERT_TRUE(start_serving_host()) << read_output();
  const int letters[] = {'N', 'I', 'H', 'A', 'O'};
  std::vector<std::u16string> reply;
  for (int letter : letters) {
    reply = key(u"app1", letter, 1);
    ASSERT_EQ(reply.size(), 9u) << u8(join_text(reply, u"|"));  // the last field: the host's own time of the key
    EXPECT_EQ(reply[0], u"OK");
    EXPECT_EQ(reply[1], u"1");                  // handled
    EXPECT_EQ(decode_ipc_text(reply[2]), u"");  // nothing committed yet
    EXPECT_FALSE(decode_ipc_text(reply[3]).empty());
  }
  reply = key(u"app1", 32, 1);
  ASSERT_EQ(reply.size(), 9u) << u8(join_text(reply, u"|"));
  EXPECT_EQ(reply[0], u"OK");
  EXPECT_EQ(reply[1], u"1");
  EXPECT_EQ(decode_ipc_text(reply[2]), u"你好");
  EXPECT_EQ(decode_ipc_text(reply[3]), u"");
  EXPECT_EQ(reply[4], u"0");  // Chinese mode
  EXPECT_EQ(reply[5], u"0");
  EXPECT_TRUE(reply[6] == u"0" || reply[6] == u"1");
}

TEST_F(HostProgramTest, LateKeyOfAnOlderEpochIsDropped) {
  ASSERT_TRUE(start_serving_host()) << read_output();
  EXPECT_EQ(key(u"app2", 'N', 5)[0], u"OK");
  const std::vector<std::u16string> late = key(u"app2", 'I', 4);
  EXPECT_EQ(join_text(late, u"\t"), u"ERROR\tfailed");
  EXPECT_TRUE(log_gets(" [WARN] dropped late PROCESS_KEY session=app2 epoch=4 floor=5\r\n")) << log();
  // Unstamped and current keys still go through.
  EXPECT_EQ(key(u"app2", 'I', 0)[0], u"OK");
  EXPECT_EQ(key(u"app2", 'H', 5)[0], u"OK");
}

TEST_F(HostProgramTest, SecondHostExitsBecauseTheMutexIsTaken) {
  ASSERT_TRUE(start_serving_host()) << read_output();
  TkxChildProcess* second = start_host();
  ASSERT_NE(second, nullptr);
  int code = -1;
  ASSERT_TRUE(second->wait_for_exit(testing::kx_host_wait_ms, code));
  EXPECT_EQ(code, 0);
  const std::string text = log();
  EXPECT_NE(text.find(" mutex already exists, abort start\r\n"), std::string::npos);
  EXPECT_NE(text.find(" host already running\r\n"), std::string::npos);
  EXPECT_EQ(count_of(text, " host start\r\n"), 1u);
  // The first host keeps serving.
  EXPECT_EQ(request(u"PING"), "OK");
}

TEST_F(HostProgramTest, StopRequestEndsEveryPipeThreadAndExitsCleanly) {
  ASSERT_TRUE(start_serving_host()) << read_output();
  EXPECT_EQ(key(u"app3", 'N', 0)[0], u"OK");  // a session with an engine exists
  TkxChildProcess* host = m_hosts.back().get();
  ASSERT_TRUE(host->request_stop());
  int code = -1;
  ASSERT_TRUE(host->wait_for_exit(testing::kx_host_wait_ms, code));
  EXPECT_EQ(code, 0) << read_output();
  const std::string text = log();
  EXPECT_EQ(count_of(text, " pipe thread end name="), 7u);
  EXPECT_NE(text.find(" host run ended\r\n"), std::string::npos);
  // The pipe is gone with the host, and a new host can start at once.
  EXPECT_NE(request(u"PING"), "OK");
  ASSERT_TRUE(start_serving_host()) << read_output();
  EXPECT_EQ(request(u"PING"), "OK");
}

// Every folder and file under root whose group or others bits are set, with
// its mode; a link counts as its own entry.
std::vector<std::string> entries_open_to_others(const std::string& root) {
  std::vector<std::string> open;
  auto check = [&open](const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if ((st.st_mode & 077) != 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      open.push_back(path.string() + " " + mode);
    }
  };
  check(root);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) check(entry.path());
  return open;
}

TEST_F(HostProgramTest, AProfileUnderTheUsualUmaskIsTheUsersAlone) {
  // Debian's home folders are open to every local user: the learned
  // dictionary, the configuration and the logs must not be.
  const mode_t old_umask = ::umask(022);
  const std::string profile = m_profile->local_dir() + "/VireluneIme";
  // A profile made by an older build: its folders and files open to others.
  std::filesystem::permissions(profile, std::filesystem::perms(0755));
  std::filesystem::permissions(profile + "/data", std::filesystem::perms(0755));
  std::filesystem::permissions(profile + "/virelune_ime.ini", std::filesystem::perms(0644));
  std::filesystem::permissions(profile + "/data/dict_sc.db", std::filesystem::perms(0644));
  // The logs in the user's own folder this time, with the level that writes.
  {
    TkxLogConfig log;
    log.enabled = true;
    log.level = ll_debug;
    log.max_size_kb = 0;
    TkxConfigManager manager(default_config_path(), clmRequired);
    manager.save_log_config(log);
  }
  ASSERT_TRUE(start_serving_host()) << read_output();
  for (int letter : {int('N'), int('I'), int('H'), int('A'), int('O'), 32})
    ASSERT_EQ(key(u"app1", letter, 1)[0], u"OK");
  // The commit is learned: the user dictionary and its journal exist.
  const std::string user_dict = profile + "/data/user_dict.db";
  ASSERT_TRUE(testing::wait_until([&] { return file_exists(user_dict) && file_exists(user_dict + "-wal"); }));
  ASSERT_TRUE(file_exists(user_dict + "-shm"));
  ASSERT_TRUE(file_exists(profile + "/logs/virelune_ime.log"));
  EXPECT_EQ(entries_open_to_others(profile), std::vector<std::string>{});
  EXPECT_EQ(file_mode_bits(profile), 0700u);
  EXPECT_EQ(file_mode_bits(user_dict), 0600u);
  ::umask(old_umask);
}

TEST_F(HostProgramTest, RefusedRunTimeFolderIsReportedAndTheHostFails) {
  // The host's own folder in the run-time folder is a symlink, as one planted
  // by someone else would be.
  const std::string own = m_profile->run_dir() + "/virelune";
  std::filesystem::remove_all(own);
  std::filesystem::create_directories(m_profile->run_dir() + "/elsewhere");
  std::filesystem::create_directory_symlink(m_profile->run_dir() + "/elsewhere", own);
  TkxChildProcess* host = start_host();
  ASSERT_NE(host, nullptr);
  int code = 0;
  ASSERT_TRUE(host->wait_for_exit(testing::kx_host_wait_ms, code));
  EXPECT_NE(code, 0);
  const std::string expected = "run-time folder refused: run-time folder is not a folder: " + own;
  EXPECT_NE(read_output().find(expected), std::string::npos) << read_output();
  // The common default log, in the user's own folder: not beside the
  // program, where every user's host would write it.
  const std::string default_log_path = m_profile->local_dir() + "/VireluneIme/logs/virelune_ime.log";
  const std::string default_log = read_file_bytes(default_log_path).value_or("");
  EXPECT_NE(default_log.find(expected + "; host not started"), std::string::npos) << default_log_path;
  const std::string beside_program =
      read_file_bytes(std::filesystem::path(m_program).parent_path().string() + "/logs/virelune_ime.log").value_or("");
  EXPECT_EQ(beside_program.find(expected), std::string::npos);
}

TEST_F(HostProgramTest, ARunTimeFolderOpenToOthersIsRefusedNotTrusted) {
  const std::string own = m_profile->run_dir() + "/virelune";
  std::filesystem::create_directories(own);
  std::filesystem::permissions(own, std::filesystem::perms(0777));
  TkxChildProcess* host = start_host();
  ASSERT_NE(host, nullptr);
  int code = 0;
  ASSERT_TRUE(host->wait_for_exit(testing::kx_host_wait_ms, code));
  EXPECT_EQ(code, 2);
  EXPECT_NE(read_output().find("run-time folder refused: run-time folder is open to others: " + own), std::string::npos)
      << read_output();
  EXPECT_EQ(std::filesystem::status(own).permissions(), std::filesystem::perms(0777));
}

}  // namespace
}  // namespace kx
