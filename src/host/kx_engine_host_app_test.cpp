/*
 * Tests the host's links to the tray program and the text service, and the start and stop of its
 * server threads. The first fixture sends the host log to a temporary file and installs a clock
 * moved by hand, so its tests step time and count log lines. The second builds a whole app over a
 * service fixture and sends it requests through its pipe. App and fixture share one task loop,
 * which runs when a test drains it or when the app is destroyed; the stop test depends on that.
 */
#include "host/kx_engine_host_app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "common/kx_candidate_click_channel.h"
#include "common/kx_ipc_common.h"
#include "common/kx_text.h"
#include "dictionary/kx_store_log.h"
#include "engine/core/kx_engine_commit.h"
#include "host/kx_host_log.h"
#include "host/kx_pipe_server.h"
#include "host/testing/kx_host_service_fixture.h"
#include "platform/kx_message_pipe.h"
#include "platform/kx_task_loop.h"
#include "platform/kx_clock.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_named_mutex.h"
#include "platform/testing/kx_test_environment.h"
#include "engine/roads/kx_roads_pipeline.h"
#include "platform/testing/kx_test_wait.h"
#include "platform/kx_os_error.h"
#include "platform/kx_process.h"
#include "tray/app/kx_tray_program.h"

namespace kx {
namespace {

class TrayStarterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TkxLogConfig config;
    config.enabled = true;
    config.level = ll_info;
    config.log_path = m_folder.file16("host.log");
    apply_host_log_config(config);
    set_current_clock(&m_clock);
  }
  // The clock was handed over by address, so it is taken back before m_clock is destroyed. The
  // default log configuration likewise ends the use of host.log in this test's folder.
  void TearDown() override {
    set_current_clock(nullptr);
    apply_host_log_config(TkxLogConfig{});
  }
  // A stand-in tray program that only exits.
  void install_tray_program() {
    const std::string path = m_folder.file(kx_tray_host_program_name);
    // The stream is a temporary, so the script is flushed and closed when this statement ends. A
    // file made this way has no execute permission, which is why the chmod must follow before
    // anything can start it.
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    ::chmod(path.c_str(), 0700);
  }
  // A log file that does not exist yet counts as empty. The search resumes one character after
  // each hit, so an empty text would match at every position: 4 hits in a log of 3 bytes.
  std::size_t log_count(const std::string& text) {
    const std::string log = read_file_bytes(m_folder.file("host.log")).value_or("");
    std::size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  TkxScopedRuntimeDir m_runtime{"kx_tray_rt"};
  TkxTempFolder m_folder{"kx_tray"};
  TkxManualClock m_clock{50000};
};

TEST_F(TrayStarterTest, TheStoreAndTheEngineWriteTheirLinesToTheServiceLog) {
  install_host_log_sinks();
  store_log(ll_error, u"learning failed: database or disk is full");
  log_engine_message(ll_error, u"engine line");
  // The sinks stay installed beyond this test unless they are taken out, so this happens before
  // the checks.
  install_host_log_sinks(false);
  EXPECT_EQ(log_count("learning failed: database or disk is full"), 1u);
  EXPECT_EQ(log_count("engine line"), 1u);
}

// The clock starts at 50000, so the attempts fall at 50000, 50300, 50799 and 50801. The last one
// starts the tray again, which shows that the skipped calls between did not restart the interval.
TEST_F(TrayStarterTest, RestartsAreRateLimited) {
  install_tray_program();
  TkxTrayHostStarter starter(m_folder.path());
  EXPECT_EQ(starter.ensure_running(), TkxTrayHostStarter::tso_started);
  m_clock.advance(300);
  EXPECT_EQ(starter.ensure_running(), TkxTrayHostStarter::tso_skipped);
  m_clock.advance(499);  // 799 ms after the attempt: still within the interval
  EXPECT_EQ(starter.ensure_running(), TkxTrayHostStarter::tso_skipped);
  m_clock.advance(2);
  EXPECT_EQ(starter.ensure_running(), TkxTrayHostStarter::tso_started);
  EXPECT_EQ(log_count("tray host auto-restart requested"), 2u);
}

TEST_F(TrayStarterTest, RunningTrayIsLeftAloneAndMissingOneIsLogged) {
  TkxTrayHostStarter starter(m_folder.path());
  EXPECT_EQ(starter.ensure_running(), TkxTrayHostStarter::tso_not_found);
  EXPECT_EQ(log_count("tray host not found, skip auto-restart"), 1u);

  install_tray_program();
  // Moves past the restart interval, so the answers below come from the tray's mutex and not from
  // the rate limit.
  m_clock.advance(1000);
  TkxNamedMutex tray(u8(tray_host_mutex_name()));
  ASSERT_TRUE(tray.try_acquire());
  EXPECT_TRUE(tray_host_running());
  EXPECT_EQ(starter.ensure_running(), TkxTrayHostStarter::tso_running);
  EXPECT_EQ(starter.start_tray_host(), TkxTrayHostStarter::tso_running);
  tray.release();
  EXPECT_FALSE(tray_host_running());
  // The clock has not moved since the two calls that found the tray running, so finding it running
  // does not use up the restart interval.
  EXPECT_EQ(starter.ensure_running(), TkxTrayHostStarter::tso_started);
}

TEST_F(TrayStarterTest, HostMutexIsHeldUntilReleased) {
  ASSERT_TRUE(acquire_host_mutex());
  // A second process would find it taken; so does a second holder here.
  TkxNamedMutex other(u8(engine_host_mutex_name()));
  EXPECT_FALSE(other.try_acquire());
  release_host_mutex();
  // The object that was just refused is tried again: a failed try_acquire leaves it usable.
  EXPECT_TRUE(other.try_acquire());
  other.release();
}

// Each case compares log counts taken before and after the request, because the three cases write
// to the same log file.
TEST_F(TrayStarterTest, MenuRequestReachesTheTrayWindowOrSaysWhyNot) {
  struct Case {
    const char* name;
    bool has_window;
    bool post_succeeds;
    const char* line;  // the one log line expected, or empty
  };
  const Case cases[] = {
      {"no tray window", false, false, "tray host not found, no candidate window menu"},
      {"posted", true, true, ""},
      {"post fails", true, false, "candidate window menu: request failed err=1400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before_not_found = log_count("tray host not found, no candidate window menu");
    const std::size_t before_failed = log_count("candidate window menu: request failed err=");
    std::vector<std::uint32_t> posted;
    if (c.has_window) {
      // The poster holds references to this round's locals, so it must be cleared before the round
      // ends. The error it sets, 1400, has to come back in the logged line.
      set_tray_window_poster([&posted, &c](std::uint32_t message, std::uint32_t& error) {
        posted.push_back(message);
        if (!c.post_succeeds) error = 1400;
        return c.post_succeeds;
      });
    } else {
      set_tray_window_poster({});
    }
    post_tray_menu_request();
    set_tray_window_poster({});
    EXPECT_EQ(posted,
              c.has_window ? std::vector<std::uint32_t>{show_tray_menu_message()} : std::vector<std::uint32_t>{});
    const std::size_t lines = (log_count("tray host not found, no candidate window menu") - before_not_found) +
                              (log_count("candidate window menu: request failed err=") - before_failed);
    EXPECT_EQ(lines, std::string(c.line).empty() ? 0u : 1u);
    // An empty line would match everywhere in the log, so it is not counted. A total of 1 is right
    // for the others, since each text belongs to one case.
    if (*c.line) {
      EXPECT_EQ(log_count(c.line), 1u);
    }
  }
}

// With an empty poster the request takes the socket path. The inner block bounds the listener's
// life, so the second request finds nobody there.
TEST_F(TrayStarterTest, WithoutAPosterTheMenuRequestGoesToTheTrayProgramsSocket) {
  std::mutex lock;
  std::vector<std::string> received;
  {
    TkxTrayRequestListener tray([&](const std::string& message) {
      // The callback may run on another thread than the test, so both sides take the lock while
      // the listener lives.
      std::lock_guard<std::mutex> guard(lock);
      received.push_back(message);
    });
    ASSERT_TRUE(tray.listening()) << tray.error();
    set_tray_window_poster({});
    post_tray_menu_request();
    ASSERT_TRUE(testing::wait_until([&] {
      std::lock_guard<std::mutex> guard(lock);
      return !received.empty();
    }));
  }
  // Read without the lock, because the listener that fills it was destroyed with the block above.
  EXPECT_EQ(received, std::vector<std::string>{"VireluneIme.ShowTrayMenu.v1"});
  EXPECT_EQ(log_count("tray host not found, no candidate window menu"), 0u);
  EXPECT_EQ(log_count("candidate window menu: request failed"), 0u);
  // The tray program is gone: the socket with it.
  post_tray_menu_request();
  EXPECT_EQ(log_count("tray host not found, no candidate window menu"), 1u);
  // Only the menu message has a name there.
  std::uint32_t error = 0;
  EXPECT_FALSE(post_to_tray_program(candidate_click_message(), error));
  EXPECT_EQ(error, kx_error_invalid_parameter);
}

// ---- the app: its threads and its stop sequence ----

class HostAppTest : public ::testing::Test {
 protected:
  // Builds an app whose engines and candidate windows are test doubles. The maintenance thread is
  // off, so no background cycle adds tasks or log lines that a test did not cause.
  std::unique_ptr<TkxEngineHostApp> make_app() {
    TkxEngineHostOptions options;
    options.config_path = m_fx.config_path();
    options.start_maintenance_thread = false;
    options.engine_factory = [](const TkxEngineConfig& config, bool defer) {
      return std::make_unique<TkxEngine>(candidate_pipeline(), config, defer, true,
                                         std::make_unique<testing::TkxRecordingProvider>(nullptr));
    };
    auto app = std::make_unique<TkxEngineHostApp>(m_fx.loop, options);
    app->host().m_candidate_window_factory = [] { return std::make_unique<TkxRecordingCandidateWindow>(); };
    return app;
  }
  // Opens a new connection for each request. A failure comes back as text in angle brackets, such
  // as "<connect 2>" for error 2, so a failed comparison prints the reason.
  static std::string request(const std::string& text) {
    std::uint32_t error = 0;
    auto connection = pipe_connect(u8(engine_pipe_name()), error);
    if (!connection) return "<connect " + std::to_string(error) + ">";
    std::string reply;
    const TkxPipeIoResult result = connection->transact(text, reply, kx_ipc_max_message_bytes, 20000);
    return result.status == pio_done ? reply : "<io " + std::to_string(result.error) + ">";
  }
  // The server threads start on their own time, so a test polls until the pipe answers before it
  // sends its first request.
  static bool serving() {
    return testing::wait_until([] { return pipe_wait(u8(engine_pipe_name()), 0) == 0; });
  }
  std::size_t log_count(const std::string& text) {
    const std::string log = m_fx.log_text();
    std::size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  // Tests keep their app in a local variable, so the app goes away before this fixture, whose loop
  // it was given.
  testing::TkxHostServiceFixture m_fx{false};
};

TEST_F(HostAppTest, ServerThreadsPerNameAndDuplicates) {
  auto app = make_app();
  ASSERT_EQ(app->server_threads().size(), 7u);
  std::size_t on_main_name = 0;
  // The comparison adds 1 for each thread that serves the main name; 4 of the 7 do.
  for (const auto& thread : app->server_threads()) on_main_name += thread->pipe_name() == engine_pipe_name();
  EXPECT_EQ(on_main_name, 4u);

  // With false, a name already served adds no thread, and case does not make it a different name.
  // With true the same name gets one more, from 7 to 8, while an empty name is refused even then.
  app->add_server_thread(ascii_upper(engine_pipe_bare_name()), false);  // served already, in another case
  app->add_server_thread(u"", true);
  EXPECT_EQ(app->server_threads().size(), 7u);
  app->add_server_thread(engine_pipe_bare_name(), true);
  EXPECT_EQ(app->server_threads().size(), 8u);
  ASSERT_TRUE(serving());
  EXPECT_EQ(request("PING"), "OK");
  // Destroying the app ends its threads, and each writes one end line, so the count of 8 shows
  // that none was left behind.
  app.reset();
  EXPECT_EQ(log_count("pipe thread end name="), 8u);
}

TEST_F(HostAppTest, TheCandidateWindowMenuAsksTheTrayProgram) {
  auto app = make_app();
  std::size_t posts = 0;
  set_tray_window_poster([&posts](std::uint32_t message, std::uint32_t&) {
    // Only the menu message counts, so a post of some other message would leave the total at 0.
    posts += message == show_tray_menu_message();
    return true;
  });
  ASSERT_TRUE(app->host().m_post_tray_menu_request);
  app->host().m_post_tray_menu_request();
  set_tray_window_poster({});
  EXPECT_EQ(posts, 1u);
}

TEST_F(HostAppTest, ACandidateClickIsPostedToTheTextServicesProcess) {
  auto app = make_app();
  ASSERT_TRUE(app->host().m_post_candidate_click);
  std::mutex lock;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> clicks;
  TkxCandidateClickListener service([&](std::uint64_t token, std::uint64_t foreground) {
    std::lock_guard<std::mutex> guard(lock);
    clicks.emplace_back(token, foreground);
  });
  ASSERT_TRUE(service.listening());
  // The window value carries a process id, here this process's own, and that id decides which
  // listener gets the click.
  const std::uint64_t window = candidate_click_window(current_process_id(), 2);
  EXPECT_TRUE(app->host().m_post_candidate_click(window, 9));
  ASSERT_TRUE(testing::wait_until([&] {
    std::lock_guard<std::mutex> guard(lock);
    return !clicks.empty();
  }));
  {
    std::lock_guard<std::mutex> guard(lock);
    // The order is swapped on the way: the post takes window then token, while the listener
    // receives token then window, hence {9, window}.
    EXPECT_EQ(clicks, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{9, window}}));
  }
  // A window of no process that listens: the click is not posted, and says so.
  EXPECT_FALSE(app->host().m_post_candidate_click(candidate_click_window(current_process_id() + 1, 1), 10));
  EXPECT_EQ(log_count("candidate click not posted window="), 1u);
}

TEST_F(HostAppTest, StopKeepsTheMainLoopRunningForARequestThatWaitsOnIt) {
  auto app = make_app();
  ASSERT_TRUE(serving());
  // The rfind from position 0 tests for a prefix. This key creates the session that the later
  // RESET works on.
  ASSERT_EQ(request("PROCESS_KEY\tclient\t78\t0\t0\t0\t0").rfind("OK\t", 0), 0u);
  // Empties the queue, so the one task counted further down can only come from the RESET.
  m_fx.loop.process_pending();  // the window work of that key
  ASSERT_EQ(m_fx.loop.queued_count(), 0u);

  // A reset hides the session's window on the main thread and waits for it;
  // this loop is not running, so the request stays in the middle of it.
  std::string reset_reply;
  // The request blocks until the main loop runs its task, so it needs a thread of its own; sent
  // from here it would wait on itself.
  std::thread client([&] { reset_reply = request("RESET\tclient"); });
  testing::wait_until([&] { return m_fx.loop.queued_count() != 0; });
  ASSERT_EQ(m_fx.loop.queued_count(), 1u);

  app.reset();  // must run the waiting call to let its thread end
  // Joined before reset_reply is read, since the client thread writes it.
  client.join();
  EXPECT_EQ(reset_reply, "OK");
  EXPECT_EQ(log_count("pipe thread end name="), 7u);
}

TEST_F(HostAppTest, AFailingMainThreadTaskIsLoggedAndTheLoopGoesOn) {
  auto app = make_app();
  bool later_ran = false;
  // The message holds a real line break, which must reach the log as a backslash and an n so that
  // it stays on one line.
  m_fx.loop.post(nullptr, [] { throw std::runtime_error("window\ngone"); });
  // Not derived from std::exception, so there is no message to log and the line says "unknown".
  m_fx.loop.post(nullptr, [] { throw 42; });
  m_fx.loop.post(nullptr, [&later_ran] { later_ran = true; });
  m_fx.loop.process_pending();
  EXPECT_TRUE(later_ran);
  EXPECT_EQ(log_count("exception "), 2u) << m_fx.log_text();
  EXPECT_EQ(log_count("runtime_error: window\\ngone"), 1u) << m_fx.log_text();
  EXPECT_EQ(log_count("exception unknown"), 1u);
}

}  // namespace
}  // namespace kx
