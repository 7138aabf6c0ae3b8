#pragma once
// A private profile for tests that start the real host program: its own
// run-time folder (mode 0700), data folder and configuration (the default
// engine settings and a debug log in a file of its own), installed as the
// test process's environment for the lifetime of the object, so that the
// paths the test computes are the ones the child host uses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/kx_config.h"
#include "common/kx_ipc_common.h"
#include "common/kx_text.h"
#include "platform/kx_child_process.h"
#include "platform/kx_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_message_pipe.h"
#include "platform/kx_process.h"
#include "platform/testing/kx_test_environment.h"
#include "platform/testing/kx_test_wait.h"

namespace kx::testing {

// What a test allows the sanitized host program to start, answer one request
// or stop: generous, so that a loaded machine is not taken for a hung host.
inline constexpr int kx_host_wait_ms = 60000;

// The host program built beside the tests; empty when the tests run without it.
inline std::string host_program_path() {
  const auto dir = system_environment().get("VIRELUNE_TEST_BIN_DIR");
  return dir ? *dir + "/bin/virelune_ime_host" : std::string();
}

class TkxHostProgramProfile {
 public:
  explicit TkxHostProgramProfile(const std::string& prefix) : m_root(prefix) {
    m_run_dir = m_root.file("run");
    m_local_dir = m_root.file("local");
    std::filesystem::create_directories(m_run_dir);
    ::chmod(m_run_dir.c_str(), 0700);
    std::filesystem::create_directories(m_local_dir);
    m_env.values["XDG_RUNTIME_DIR"] = m_run_dir;
    m_env.values["LOCALAPPDATA"] = m_local_dir;
    m_env.values["XDG_SESSION_ID"] = std::to_string(current_session_id());
    set_current_environment(&m_env);

    // Logging to a file of our own, with debug lines.
    TkxLogConfig log;
    log.enabled = true;
    log.level = ll_debug;
    log.max_size_kb = 0;
    log.log_path = u16(log_path());
    TkxConfigManager manager(default_config_path(), clmRequired);
    manager.save_engine_config(default_engine_config());
    manager.save_log_config(log);
  }
  ~TkxHostProgramProfile() { set_current_environment(nullptr); }
  TkxHostProgramProfile(const TkxHostProgramProfile&) = delete;
  TkxHostProgramProfile& operator=(const TkxHostProgramProfile&) = delete;

  const std::string& run_dir() const { return m_run_dir; }
  // The profile's LOCALAPPDATA: its configuration, data and default logs.
  const std::string& local_dir() const { return m_local_dir; }
  std::string log_path() const { return m_root.file("host.log"); }
  std::string log() const { return read_file_bytes(log_path()).value_or(""); }
  std::string output() const { return read_file_bytes(m_root.file("output.txt")).value_or(""); }

  // Copies a base dictionary to where the host looks for one.
  bool install_base_dictionary(const std::u16string& base_path) const {
    return copy_file(u8(base_path), u8(user_data_dir()) + "/dict_sc.db", true);
  }

  // Starts the program on this profile, its output going to output().
  std::unique_ptr<TkxChildProcess> start(const std::string& program) const {
    TkxChildProcessOptions options;
    options.environment = {{"XDG_RUNTIME_DIR", m_run_dir},
                           {"LOCALAPPDATA", m_local_dir},
                           {"XDG_SESSION_ID", std::to_string(current_session_id())}};
    options.output_path = m_root.file("output.txt");
    std::uint32_t error = 0;
    auto host = TkxChildProcess::start(program, options, error);
    EXPECT_TRUE(host) << error;
    return host;
  }

 private:
  TkxTempFolder m_root;
  std::string m_run_dir;
  std::string m_local_dir;
  TkxMapEnvironment m_env;
};

// One raw request on a pipe name; "<connect N>" or "<io N>" when it fails.
inline std::string host_request(const std::u16string& text, const std::u16string& pipe, int timeout_ms) {
  std::uint32_t error = 0;
  auto connection = pipe_connect(u8(pipe), error);
  if (!connection) return "<connect " + std::to_string(error) + ">";
  std::string reply;
  const TkxPipeIoResult result = connection->transact(u8(text), reply, kx_ipc_max_message_bytes, timeout_ms);
  if (result.status != pio_done) return "<io " + std::to_string(result.error) + ">";
  return reply;
}

// Waits until a started host answers PING on the pipe name; false when it
// ended first or did not answer within kx_host_wait_ms.
inline bool wait_host_serving(TkxChildProcess& host, const std::u16string& pipe) {
  bool serving = false;
  wait_until(
      [&] {
        serving = host_request(u"PING", pipe, 2000) == "OK";
        return serving || !host.running();
      },
      std::chrono::milliseconds(kx_host_wait_ms), std::chrono::milliseconds(50));
  return serving;
}

}  // namespace kx::testing
