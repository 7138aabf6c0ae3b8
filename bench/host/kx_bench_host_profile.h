#pragma once
// The private profile a host benchmark runs the engine host program in: its
// run-time folder (the pipe), its local data folder with links to the base
// dictionaries, and the user dictionary it learns into. Shared by the
// benchmarks that drive the host program through its pipe.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <sys/un.h>

#include <stdexcept>
#include <string_view>

#include "common/kx_ipc_common.h"
#include "common/kx_text.h"
#include "console/kx_console_client.h"
#include "platform/kx_child_process.h"
#include "platform/kx_environment.h"
#include "platform/kx_guid.h"
#include "platform/kx_known_folders.h"
#include "platform/kx_message_pipe.h"
#include "platform/kx_process.h"

namespace kx {

// The private profile the host runs in: its run-time folder (the pipe), its
// local data folder with links to the base dictionaries, and the user
// dictionary it learns into. This process takes the same run-time folder, so
// its pipe client finds the host. Removed at the end.
//
// The pipes are local sockets in the run-time folder, whose addresses hold
// at most 107 bytes of path: under a long TMPDIR the host could listen on
// none of them and the benchmark only saw it not answer. The profile then
// lies in /tmp, and where even that is too long it says so and stops.
class TkxHostProfile final : public IkxEnvironment {
 public:
  TkxHostProfile() {
    std::string longest;
    for (const std::filesystem::path& base : {std::filesystem::temp_directory_path(), std::filesystem::path("/tmp")}) {
      longest.clear();
      // A GUID's first eight digits: the path's bytes go to the socket's.
      m_folder = base / ("kx_host_bench_" + new_guid_string().substr(1, 8));
      std::filesystem::create_directories(m_folder / "run");
      std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
      std::filesystem::permissions(m_folder / "run", std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace);
      std::filesystem::create_directories(data_dir());
      set_current_environment(this);
      if (socket_paths_fit(longest)) return;
      set_current_environment(nullptr);
      std::error_code ignored;
      std::filesystem::remove_all(m_folder, ignored);
    }
    throw std::runtime_error("the pipe's socket path " + longest + " is longer than a local socket's address holds (" +
                             std::to_string(k_socket_path_bytes - 1) +
                             " bytes), also under /tmp: set TMPDIR to a shorter folder");
  }
  ~TkxHostProfile() override {
    set_current_environment(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  TkxHostProfile(const TkxHostProfile&) = delete;
  TkxHostProfile& operator=(const TkxHostProfile&) = delete;

  std::optional<std::string> get(const std::string& name) const override {
    if (name == "LOCALAPPDATA") return local_dir();
    if (name == "XDG_RUNTIME_DIR") return run_dir();
    return system_environment().get(name);
  }

  std::string local_dir() const { return (m_folder / "local").string(); }
  std::string run_dir() const { return (m_folder / "run").string(); }
  std::filesystem::path data_dir() const { return m_folder / "local" / "VireluneIme" / "data"; }
  std::string output_path() const { return (m_folder / "host_output.txt").string(); }
  std::filesystem::path folder() const { return m_folder; }
  // The run-time folder of kx_addon_key_bench's relay beside run/.
  static constexpr const char* k_relay_run_folder = "addon_run";

  // Links the base dictionaries into the data folder, where the host looks
  // for them when none lie beside it.
  bool link_dictionaries(const std::filesystem::path& dir, std::string& error) const {
    for (const char* name : {"dict_sc.db", "dict_tc.db", "wubi86_table.txt"}) {
      const std::filesystem::path source = std::filesystem::absolute(dir / name);
      if (!std::filesystem::exists(source)) {
        if (std::string(name) == "dict_sc.db") {
          error = source.string() + " does not exist (--dict-dir names the folder of the base dictionaries)";
          return false;
        }
        continue;
      }
      std::error_code failed;
      std::filesystem::create_symlink(source, data_dir() / name, failed);
      if (failed) {
        error = "cannot link " + source.string() + ": " + failed.message();
        return false;
      }
    }
    return true;
  }

  // A copy of the host program in a folder of its own (a hard link where the
  // file system allows one): the host looks for its model beside itself, and
  // finds none there.
  std::optional<std::string> host_without_model(const std::string& host, std::string& error) const {
    const std::filesystem::path bin = m_folder / "bin";
    std::filesystem::create_directories(bin);
    const std::filesystem::path copy = bin / std::filesystem::path(host).filename();
    std::error_code failed;
    std::filesystem::create_hard_link(host, copy, failed);
    if (failed) {
      failed.clear();
      std::filesystem::copy_file(host, copy, failed);
    }
    if (failed) {
      error = "cannot copy " + host + ": " + failed.message();
      return std::nullopt;
    }
    return copy.string();
  }

 private:
  static constexpr std::size_t k_socket_path_bytes = sizeof(sockaddr_un{}.sun_path);

  // Whether every pipe the host serves, and the relay's in place of the
  // first, has a socket path that fits; the longest in `longest`.
  bool socket_paths_fit(std::string& longest) const {
    const std::size_t relay_extra = std::string_view(k_relay_run_folder).size() - std::string_view("run").size();
    bool fit = true;
    for (const std::u16string& pipe :
         {engine_pipe_name(), engine_pipe_bare_name(), engine_pipe_user_name(), engine_pipe_admin_name()}) {
      const std::string path = join_path(runtime_dir(), pipe_socket_file_name(u8(pipe)));
      const std::size_t bytes = path.size() + (pipe == engine_pipe_name() ? relay_extra : 0);
      if (path.size() > longest.size()) longest = path;
      fit = fit && bytes + 1 <= k_socket_path_bytes;
    }
    return fit;
  }

  std::filesystem::path m_folder;
};

// Starts the host program in the profile and waits until its pipe answers;
// null, with the reason in `error`, when it does not start or answer within
// `timeout_ms`.
inline std::unique_ptr<TkxChildProcess> start_host_in(const TkxHostProfile& profile, const std::string& program,
                                                      std::uint32_t timeout_ms, std::string& error) {
  TkxChildProcessOptions child;
  child.environment = {{"XDG_RUNTIME_DIR", profile.run_dir()},
                       {"LOCALAPPDATA", profile.local_dir()},
                       {"XDG_SESSION_ID", std::to_string(current_session_id())}};
  child.output_path = profile.output_path();
  std::uint32_t start_error = 0;
  std::unique_ptr<TkxChildProcess> host = TkxChildProcess::start(program, child, start_error);
  if (!host) {
    error = program + " did not start (error " + std::to_string(start_error) + ")";
    return nullptr;
  }
  TkxConsoleIpcClient probe(timeout_ms);
  if (!probe.wait_for_host(timeout_ms)) {
    error = "the host did not answer within " + std::to_string(timeout_ms / 1000) + " s";
    host->kill();
    // What it said, if anything (why it could not serve its pipe).
    std::ifstream output(profile.output_path());
    std::string line, last;
    while (std::getline(output, line))
      if (!line.empty()) last = line;
    if (!last.empty()) error += "; its last output: " + last;
    return nullptr;
  }
  return host;
}

// What a benchmark's client allows the host for one request.
inline constexpr std::uint32_t k_bench_host_request_timeout_ms = 60000;

// Starts the benchmark's host: `host_path` (else the host program in
// `beside_dir`) in the profile with the base dictionaries of `dict_dir` (else
// the host's own base_dict) linked in, and, with `no_model`, a copy of it that
// finds no model; `host_program` is the program chosen. Null, with the
// reason in `error`, when a step fails.
inline std::unique_ptr<TkxChildProcess> start_bench_host(TkxHostProfile& profile, const std::string& host_path,
                                                         const std::filesystem::path& beside_dir,
                                                         const std::string& dict_dir, bool no_model,
                                                         std::uint32_t timeout_ms, std::string& host_program,
                                                         std::string& error) {
  host_program = host_path.empty() ? (beside_dir / "virelune_ime_host").string() : host_path;
  if (!std::filesystem::exists(host_program)) {
    error = host_program + " does not exist (--host names the host program)";
    return nullptr;
  }
  const std::filesystem::path dicts = dict_dir.empty() ? std::filesystem::path(host_program).parent_path() / "base_dict"
                                                       : std::filesystem::path(dict_dir);
  if (!profile.link_dictionaries(dicts, error)) return nullptr;
  std::string program = host_program;
  if (no_model) {
    const std::optional<std::string> copy = profile.host_without_model(host_program, error);
    if (!copy) return nullptr;
    program = *copy;
  }
  return start_host_in(profile, program, timeout_ms, error);
}

// Asks the benchmark's host to stop and waits up to `timeout_ms` for it; a
// host that does not stop in time is killed, and the run says so.
inline void stop_bench_host(TkxChildProcess& host, std::uint32_t timeout_ms) {
  host.request_stop();
  int exit_code = 0;
  if (!host.wait_for_exit(static_cast<int>(timeout_ms), exit_code)) {
    std::cerr << "the host did not stop; killed\n";
    host.kill();
  }
}

}  // namespace kx
