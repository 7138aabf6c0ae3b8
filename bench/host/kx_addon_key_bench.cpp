// Whole key path: the real addon (libvirelune_ime_fcitx5.so) inside fcitx5's
// test front end, against the real engine host program in a private
// profile. The clauses of a clause file are typed key by key into one input
// context, each into a fresh composition (Escape after it), and every key is
// timed from the key event to the page the candidate window was given.
//
//   kx_addon_key_bench FILE.tsv [--host PROGRAM] [--dict-dir DIR] [--no-model] [--limit N] [--per-key FILE]
//                      [--pause-ms P] [--no-window]
//
// The addon reaches the host through a relay in this program, which times
// every request it passes on; so a key splits into:
//   addon         the key event's time in fcitx5 and the addon, less the
//                 addon's requests (its own work, the preedit, the caret)
//   pipe          the requests' round trips less the host's own time of the
//                 key (connections, the pipe threads' turn, the other
//                 requests of the key: TEST_KEY, SET_SURROUNDING, SET_CARET)
//   lookup        the engine's perf line (whole ms)
//   page          the host reading the page back after the lookup
//   window        the page request (GET_CANDIDATE_PAGE, served on the
//                 window's thread behind the key's window work): the window
//                 update and one more round trip
// The host shows a key's first page at once and finishes it when the key's
// long model work is answered: each key is also timed from its key event to
// that final page (a page request that waits for it), and the next key
// comes once it is there.
// The relay adds one local hop per request, counted in "pipe". The host draws
// its window offscreen (QT_QPA_PLATFORM=offscreen) unless --no-window, which
// keeps its pages as text. Pin the run with taskset: the host inherits it.
#include <fcitx-utils/capabilityflags.h>
#include <fcitx-utils/eventdispatcher.h>
#include <fcitx-utils/key.h>
#include <fcitx-utils/testing.h>
#include <fcitx/addonmanager.h>
#include <fcitx/inputcontext.h>
#include <fcitx/inputcontextmanager.h>
#include <fcitx/inputmethodgroup.h>
#include <fcitx/inputmethodmanager.h>
#include <fcitx/instance.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "common/kx_ipc_common.h"
#include "common/kx_ipc_keys.h"
#include "common/kx_text.h"
#include "console/kx_console_client.h"
#include "conversion/kx_bench_args.h"
#include "host/kx_bench_host_profile.h"
#include "host/kx_host_key_timing.h"
#include "platform/kx_known_folders.h"
#include "platform/kx_message_pipe.h"
#include "text_service/fcitx5/testing/kx_fcitx5_test_instance.h"
#include "testfrontend_public.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t k_max_message = 1 << 20;

struct TkxAddonKeyOptions : TkxPipeKeyBenchOptions {
  bool no_window = false;
};

const char* k_usage =
    "usage: kx_addon_key_bench FILE.tsv [--host PROGRAM] [--dict-dir DIR] [--no-model] [--limit N] "
    "[--per-key FILE] [--pause-ms P] [--no-window]\n";

bool parse_args(int argc, char** argv, TkxAddonKeyOptions& options) {
  std::vector<TkxBenchOption> known = pipe_key_bench_options(options);
  known.push_back(bench_flag("--no-window", options.no_window));
  return parse_bench_args(argc, argv, known, options.tsv_path) && !options.tsv_path.empty() && options.pause_ms >= 0;
}

// One request the relay passed on.
struct TkxRelayedRequest {
  std::string command;
  std::int64_t round_trip_us = 0;  // connect to the host, request, reply
  std::u16string session_id;
  TkxKeyReply key_reply;  // PROCESS_KEY only
};

// A relay between the addon's run-time folder and the host's: one thread,
// one request per connection (as the pipe protocol has it), each request
// timed from its arrival to the reply written back.
class TkxTimingRelay {
 public:
  TkxTimingRelay(std::string listen_path, std::string host_path)
      : m_listen_path(std::move(listen_path)), m_host_path(std::move(host_path)) {}
  ~TkxTimingRelay() { stop(); }

  bool start(std::string& error) {
    m_listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (m_listener < 0 || m_listen_path.size() >= sizeof addr.sun_path) {
      error = "cannot make the relay's socket";
      return false;
    }
    std::memcpy(addr.sun_path, m_listen_path.c_str(), m_listen_path.size() + 1);
    ::unlink(m_listen_path.c_str());
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listener, 64) != 0) {
      error = "cannot listen on " + m_listen_path + ": " + std::strerror(errno);
      return false;
    }
    m_thread = std::thread([this] { serve(); });
    return true;
  }

  void stop() {
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) ::close(m_listener);
    m_listener = -1;
    ::unlink(m_listen_path.c_str());
  }

  // The requests passed on since the last call.
  std::vector<TkxRelayedRequest> take() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<TkxRelayedRequest> out;
    out.swap(m_requests);
    return out;
  }

 private:
  void serve() {
    while (!m_stop.load()) {
      pollfd wait{m_listener, POLLIN, 0};
      if (::poll(&wait, 1, 50) <= 0) continue;
      const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // One at a time, as the addon asks them: a thread per connection
      // would add its start to every request.
      relay(client);
      ::close(client);
    }
  }

  bool read_one(int fd, std::string& message) {
    pollfd wait{fd, POLLIN, 0};
    int ready = 0;
    for (std::uint32_t waited = 0; waited < k_bench_host_request_timeout_ms && !m_stop.load() && ready == 0;
         waited += 100)
      ready = ::poll(&wait, 1, 100);
    if (ready <= 0) return false;
    const ssize_t got = ::recv(fd, m_buffer.get(), k_max_message, 0);
    if (got <= 0) return false;
    message.assign(m_buffer.get(), static_cast<std::size_t>(got));
    return true;
  }

  void relay(int client) {
    std::string request;
    if (!read_one(client, request)) return;
    const auto start = TkxSteadyClock::now();
    const int host = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, m_host_path.c_str(), m_host_path.size() + 1);
    std::string reply;
    const bool ok =
        host >= 0 && ::connect(host, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(host, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
        read_one(host, reply);
    if (host >= 0) ::close(host);
    TkxRelayedRequest record;
    record.round_trip_us = us_since(start);
    const std::vector<std::u16string> fields = split_text(u16(request), u'\t');
    record.command = fields.empty() ? std::string() : u8(fields[0]);
    if (fields.size() > 1) record.session_id = fields[1];
    if (ok && record.command == "PROCESS_KEY") parse_key_reply(u16(reply), record.key_reply);
    {
      // Recorded before the reply goes back: the key that waits for it is
      // then sure to find it.
      std::lock_guard<std::mutex> guard(m_lock);
      m_requests.push_back(std::move(record));
    }
    if (ok) ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
  }

  std::string m_listen_path, m_host_path;
  std::unique_ptr<char[]> m_buffer{new char[k_max_message]};
  int m_listener = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::mutex m_lock;
  std::vector<TkxRelayedRequest> m_requests;
};

// fcitx5's name of the key that types `c`; empty for a character the bench
// does not type.
std::string key_name_for(char16_t c) {
  if (c >= u'a' && c <= u'z') return std::string(1, static_cast<char>(c));
  if (c == u'\'') return "apostrophe";
  return {};
}

struct TkxKeySplit {
  std::vector<std::int64_t> whole, above_engine, engine, key_event, addon, pipe, lookup, page, window, other_requests,
      requests, final_page;
};

// The clauses to type (at most --limit), two at the least: the first is typed
// untimed.
bool read_bench_clauses(const TkxAddonKeyOptions& options, std::vector<TkxConversionClause>& clauses) {
  if (!read_limited_clauses(options.tsv_path, options.limit, clauses)) return false;
  if (clauses.size() < 2) {
    std::cerr << options.tsv_path << ": fewer than two clauses (the first one is typed untimed)\n";
    return false;
  }
  return true;
}

// The --per-key file's header line.
constexpr const char* k_addon_per_key_header =
    "#clause\tkey\twhole_us\tkey_event_us\trequests\tprocess_key_us\tlookup_ms\thost_us\tengine_key_us\tpage_us"
    "\twindow_us\ttop\n";

// The addon's run-time folder, with the relay's pipe where the addon looks
// for the host's, and the addon's environment: its run-time folder is the
// relay's, its profile the host's (the addon reads the process's own).
std::unique_ptr<TkxTimingRelay> start_relay_for_addon(const TkxHostProfile& profile, std::string& error) {
  const fs::path relay_dir = profile.folder() / TkxHostProfile::k_relay_run_folder;
  const std::string host_socket = pipe_socket_path(u8(engine_pipe_name()));
  // The pipes lie in a folder of their own inside the run-time folder.
  const fs::path relay_pipes = relay_dir / fs::path(host_socket).parent_path().filename();
  fs::create_directories(relay_pipes);
  for (const fs::path& folder : {relay_dir, relay_pipes})
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  auto relay = std::make_unique<TkxTimingRelay>((relay_pipes / fs::path(host_socket).filename()).string(), host_socket);
  if (!relay->start(error)) return nullptr;
  ::setenv("XDG_RUNTIME_DIR", relay_dir.c_str(), 1);
  ::setenv("LOCALAPPDATA", profile.local_dir().c_str(), 1);
  ::setenv("XDG_DATA_HOME", (profile.folder() / "data_home").c_str(), 1);
  return relay;
}

// What one key cost: the key event, the requests the relay passed on during
// it, and the page request behind it.
struct TkxTimedKey {
  std::size_t clause = 0, key = 0;
  std::int64_t key_event_us = 0;
  std::vector<TkxRelayedRequest> requests;
  bool paged = false;
  std::int64_t window_us = 0;
  TkxShownCandidatePage page;
  // From the key event to the final page; unset when it did not come.
  std::optional<std::int64_t> final_us;
};

// The figures of a whole run, key by key.
struct TkxKeyRun {
  TkxKeySplit split;
  std::map<std::string, std::int64_t> request_counts, untimed_counts;
  std::int64_t timed_keys = 0, failures = 0;
  std::vector<TkxThreadCpu> cpu_before, cpu_after;
  std::ofstream per_key;

  // The key's PROCESS_KEY, if the relay passed one on.
  static const TkxRelayedRequest* process_key_of(const TkxTimedKey& key) {
    const TkxRelayedRequest* process = nullptr;
    for (const TkxRelayedRequest& r : key.requests)
      if (r.command == "PROCESS_KEY") process = &r;
    return process;
  }

  void record(const TkxTimedKey& key, bool timed) {
    if (!timed) {
      for (const TkxRelayedRequest& r : key.requests) ++untimed_counts[r.command];
      return;
    }
    const TkxRelayedRequest* process = process_key_of(key);
    if (!process) {
      ++failures;
      return;
    }
    ++timed_keys;
    std::int64_t relayed_us = 0;
    for (const TkxRelayedRequest& r : key.requests) {
      relayed_us += r.round_trip_us;
      ++request_counts[r.command];
    }
    const std::int64_t process_us = process->round_trip_us;
    const std::optional<std::int64_t> lookup_ms = lookup_total_ms(process->key_reply.lookup_perf_info);
    const std::optional<std::int64_t> host_us = note_number(process->key_reply.host_timing, u"run=");
    const std::optional<std::int64_t> page_us = note_number(process->key_reply.host_timing, u"page=");
    const std::optional<std::int64_t> engine_us = note_number(process->key_reply.host_timing, u"key=");
    const std::int64_t whole_us = key.key_event_us + (key.paged ? key.window_us : 0);
    split.key_event.push_back(key.key_event_us);
    split.whole.push_back(whole_us);
    if (key.final_us) split.final_page.push_back(*key.final_us);
    split.requests.push_back(static_cast<std::int64_t>(key.requests.size()) * 1000);
    split.addon.push_back(std::max<std::int64_t>(0, key.key_event_us - relayed_us));
    split.other_requests.push_back(relayed_us - process_us);
    if (host_us) split.pipe.push_back(std::max<std::int64_t>(0, relayed_us - *host_us));
    if (lookup_ms) split.lookup.push_back(*lookup_ms * 1000);
    if (page_us) split.page.push_back(*page_us);
    if (page_us && engine_us) {
      split.engine.push_back(*engine_us + *page_us);
      split.above_engine.push_back(whole_us - *engine_us - *page_us);
    }
    if (key.paged) split.window.push_back(key.window_us);
    if (per_key.is_open()) {
      const auto field = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string(); };
      per_key << key.clause << '\t' << key.key + 1 << '\t' << whole_us << '\t' << key.key_event_us << '\t'
              << key.requests.size() << '\t' << process_us << '\t' << field(lookup_ms) << '\t' << field(host_us) << '\t'
              << field(engine_us) << '\t' << field(page_us) << '\t' << (key.paged ? std::to_string(key.window_us) : "")
              << '\t' << (key.paged && !key.page.rows.empty() ? u8(key.page.rows.front()) : std::string()) << '\n';
    }
  }
};

// Types every clause into the input context, key by key, each into a fresh
// composition, and records what each key cost.
void type_bench_clauses(const TkxAddonKeyOptions& options, const std::vector<TkxConversionClause>& clauses,
                        fcitx::AddonInstance& frontend, const fcitx::ICUUID& uuid, TkxTimingRelay& relay,
                        const TkxChildProcess& host, TkxKeyRun& run) {
  TkxConsoleIpcClient pages(k_bench_host_request_timeout_ms);
  const auto press_and_release = [&](const std::string& name) {
    frontend.call<fcitx::ITestFrontend::keyEvent>(uuid, fcitx::Key(name), false);
    frontend.call<fcitx::ITestFrontend::keyEvent>(uuid, fcitx::Key(name), true);
  };
  std::u16string session_id;
  for (std::size_t n = 0; n < clauses.size(); ++n) {
    const bool timed = n > 0;  // the first clause loads the dictionaries and the model
    if (n == 1) run.cpu_before = thread_cpu_of(host.pid());
    const std::u16string& keys = clauses[n].typed;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const std::string name = key_name_for(keys[k]);
      if (name.empty()) continue;
      relay.take();
      TkxTimedKey key;
      key.clause = n;
      key.key = k;
      const auto key_start = TkxSteadyClock::now();
      press_and_release(name);
      key.key_event_us = us_since(key_start);
      key.requests = relay.take();
      if (const TkxRelayedRequest* process = TkxKeyRun::process_key_of(key)) session_id = process->session_id;
      if (!session_id.empty()) {
        const auto page_start = TkxSteadyClock::now();
        key.paged = pages.get_candidate_page(session_id, key.page);
        key.window_us = us_since(page_start);
        TkxShownCandidatePage final_page;
        if (key.paged && key.page.final_page)
          key.final_us = key.key_event_us + key.window_us;
        else if (key.paged && pages.get_candidate_page(session_id, final_page, k_key_bench_final_page_wait_ms) &&
                 final_page.final_page)
          key.final_us = us_since(key_start);
      }
      run.record(key, timed);
    }
    press_and_release("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(timed ? options.pause_ms : k_key_bench_upgrade_pause_ms));
    if ((n + 1) % 100 == 0) std::cerr << (n + 1) << " of " << clauses.size() << " clauses\n";
  }
  run.cpu_after = thread_cpu_of(host.pid());
}

// Loads the addon into fcitx5 with the test front end and types the clauses
// there. fcitx5 and the addon end inside this call, while the relay still
// answers: an addon that found no pipe as it let its session go would start
// a host of its own.
void type_through_fcitx5(const TkxAddonKeyOptions& options, const std::vector<TkxConversionClause>& clauses,
                         TkxTimingRelay& relay, const TkxChildProcess& host, TkxKeyRun& run) {
  const std::unique_ptr<fcitx::Instance> owned = fcitx5_testing::make_addon_instance("kx_addon_key_bench");
  fcitx::Instance& instance = *owned;
  fcitx::EventDispatcher dispatcher;
  dispatcher.attach(&instance.eventLoop());
  dispatcher.schedule([&] {
    auto* frontend = instance.addonManager().addon("testfrontend");
    if (!frontend || !instance.addonManager().addon("virelune_ime_fcitx5", true)) {
      std::cerr << "fcitx5 did not load the test front end or the addon\n";
      ++run.failures;
      instance.exit();
      return;
    }
    fcitx::ICUUID uuid{};
    if (!fcitx5_testing::open_addon_input_context(
            instance, *frontend, "kx_addon_key_bench",
            fcitx::CapabilityFlags{fcitx::CapabilityFlag::Preedit, fcitx::CapabilityFlag::SurroundingText},
            fcitx::Rect(400, 300, 401, 320), uuid)) {
      std::cerr << "fcitx5's test front end opened no input context\n";
      ++run.failures;
      instance.exit();
      return;
    }
    type_bench_clauses(options, clauses, *frontend, uuid, relay, host, run);
    instance.exit();
  });
  instance.exec();
}

// The host's CPU over the timed clauses: its main thread draws the window.
void print_host_cpu(const TkxKeyRun& run, const TkxChildProcess& host) {
  double main_seconds = 0, all_seconds = 0;
  for (const auto& [thread, seconds] : thread_seconds_between(run.cpu_before, run.cpu_after)) {
    all_seconds += seconds;
    if (thread.tid == std::to_string(host.pid())) main_seconds = seconds;
  }
  std::printf("host CPU over the timed keys: %.2f s, of it the main thread (the window) %.2f s; %.2f ms a key\n",
              all_seconds, main_seconds,
              run.timed_keys > 0 ? 1000.0 * main_seconds / static_cast<double>(run.timed_keys) : 0.0);
}

void print_key_run(const TkxAddonKeyOptions& options, std::size_t clause_count, const std::string& host_program,
                   const TkxKeyRun& run, const TkxChildProcess& host) {
  std::printf(
      "Whole key path, %zu clauses of %s (the first untimed) typed into fcitx5's test front end with the addon, "
      "against %s%s%s\n\n",
      clause_count, options.tsv_path.c_str(), host_program.c_str(),
      options.no_model ? " (without the character model)" : "",
      options.no_window ? " (pages kept as text)" : " (window drawn offscreen)");
  const TkxKeySplit& split = run.split;
  print_timing_header();
  print_timing_row("whole: key event to the window's page", split.whole);
  print_timing_row("whole: key event to the final page (the long model work answered)", split.final_page);
  print_timing_row("whole less the engine's calls (key and page) in the host", split.above_engine);
  print_timing_row("the engine's calls in the host", split.engine);
  print_timing_row("key event (press and release, in fcitx5 and the addon)", split.key_event);
  print_timing_row("addon (the key event less its requests)", split.addon);
  print_timing_row("pipe (the requests less the host's time of the key)", split.pipe);
  print_timing_row("of it: the key's other requests", split.other_requests);
  print_timing_row("lookup (the engine's perf line, whole ms)", split.lookup);
  print_timing_row("page (read back in the host)", split.page);
  print_timing_row("window (page request behind the window's update)", split.window);
  std::printf("\nrequests per key:");
  for (const auto& [command, count] : run.request_counts)
    std::printf(" %s %.2f;", command.c_str(), run.timed_keys > 0 ? static_cast<double>(count) / run.timed_keys : 0.0);
  std::printf("\n");
  print_host_cpu(run, host);
  if (run.failures > 0) {
    std::printf("%ld keys reached no PROCESS_KEY; the first clause's requests:", static_cast<long>(run.failures));
    for (const auto& [command, count] : run.untimed_counts)
      std::printf(" %s %ld;", command.c_str(), static_cast<long>(count));
    std::printf("\n");
  }
}

int run(const TkxAddonKeyOptions& options) {
  std::vector<TkxConversionClause> clauses;
  TkxKeyRun key_run;
  if (!read_bench_clauses(options, clauses) ||
      !open_per_key_file(options.per_key_path, k_addon_per_key_header, key_run.per_key))
    return 1;

  if (!options.no_window) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TkxHostProfile profile;
  std::string host_program;
  std::unique_ptr<TkxChildProcess> host = start_key_bench_host(profile, options, host_program);
  if (!host) return 1;
  std::string error;
  std::unique_ptr<TkxTimingRelay> relay = start_relay_for_addon(profile, error);
  if (!relay) {
    std::cerr << error << "\n";
    return 1;
  }

  // The build tree: the addon in bin/, its description in fcitx5-testing/.
  const std::string build_dir = fs::path(program_dir()).parent_path().string();
  if (!fs::exists(fs::path(build_dir) / "bin" / "libvirelune_ime_fcitx5.so")) {
    std::cerr << build_dir << "/bin/libvirelune_ime_fcitx5.so does not exist (build the addon)\n";
    return 1;
  }
  fcitx::setupTestingEnvironment(build_dir, {"bin"}, {"fcitx5-testing"});
  type_through_fcitx5(options, clauses, *relay, *host, key_run);
  relay->stop();

  print_key_run(options, clauses.size(), host_program, key_run, *host);
  stop_bench_host(*host, k_key_bench_host_timeout_ms);
  return key_run.failures > 0 ? 1 : 0;
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
  return kx::bench_main(argc, argv, "kx_addon_key_bench", kx::k_usage, kx::parse_args, kx::run);
}
