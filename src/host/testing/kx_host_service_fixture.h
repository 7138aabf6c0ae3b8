#pragma once
// A host service for tests, without pipe threads and without its maintenance
// thread: private run-time and data folders (so named events, lock files and
// the configuration never meet another test's), a manual clock, the test
// thread's task loop as the main loop, engines over recording providers, and
// recording candidate windows the test can read back; a display the test
// attaches its windows to, and the order the two go in.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/kx_ipc_keys.h"
#include "common/kx_log.h"
#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/core/testing/kx_typed_letters.h"
#include "host/kx_engine_host.h"
#include "host/kx_engine_host_maintenance.h"
#include "host/kx_host_log.h"
#include "host/kx_host_session.h"
#include "host/kx_host_windows.h"
#include "host/kx_recording_candidate_window.h"
#include "platform/kx_clock.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_task_loop.h"
#include "platform/testing/kx_test_environment.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx::testing {

class TkxHostServiceFixture {
 public:
  explicit TkxHostServiceFixture(bool start_host = true) : m_data("kx_host_data") {
    runtime.env.values["LOCALAPPDATA"] = m_data.path();
    set_current_clock(&clock);
    TkxLogConfig log;
    log.enabled = true;
    log.level = ll_debug;
    log.max_size_kb = 0;
    log.log_path = log_path();
    apply_host_log_config(log);
    if (start_host) start();
  }
  ~TkxHostServiceFixture() {
    host.reset();
    loop.process_pending();
    TkxLogConfig off;
    apply_host_log_config(off);
    set_current_clock(nullptr);
  }
  TkxHostServiceFixture(const TkxHostServiceFixture&) = delete;
  TkxHostServiceFixture& operator=(const TkxHostServiceFixture&) = delete;

  void start(bool maintenance_thread = false) {
    TkxEngineHostOptions options;
    options.main_loop = &loop;
    options.config_path = config_path();
    options.start_maintenance_thread = maintenance_thread;
    options.model_program_dir = model_program_dir;
    options.char_lm_timeout_ms = 0;
    options.engine_factory = [this](const TkxEngineConfig& config, bool defer) {
      if (before_engine) before_engine(defer);
      TkxProviderProbe* probe = &probes.emplace_back();
      auto provider = make_provider ? make_provider(probe) : std::make_unique<TkxRecordingProvider>(probe);
      if (fill_provider) fill_provider(*provider);
      return std::make_unique<TkxEngine>(candidate_pipeline(), config, defer, true, std::move(provider));
    };
    host = TkxEngineHost::create(options);
    host->m_candidate_window_factory = [this]() -> std::unique_ptr<IkxCandidateWindow> {
      auto window = std::make_unique<TkxRecordingCandidateWindow>();
      windows.push_back(window.get());
      return window;
    };
  }

  std::u16string config_path() const { return m_data.file16("virelune_ime.ini"); }
  std::string log_path8() const { return m_data.file("host.log"); }
  std::u16string log_path() const { return u16(log_path8()); }
  std::string folder() const { return m_data.path(); }
  std::string log_text() const { return read_file_bytes(log_path8()).value_or(""); }
  // The log grows by what one step wrote.
  std::string log_since(std::size_t mark) const {
    const std::string all = log_text();
    return mark < all.size() ? all.substr(mark) : std::string();
  }

  TkxHostSession* session(const std::u16string& id) {
    std::lock_guard lock(host->m_lock);
    return host->find_session_locked(id);
  }
  // The PROCESS_KEY of a lower-case letter for a session, run as a pipe
  // thread runs it; whether the host took it.
  bool process_letter(const std::u16string& id, char16_t letter) {
    TkxKeyRequest request;
    request.session_id = id;
    request.key_code = static_cast<std::uint16_t>(letter - u'a' + VK_A);
    TkxKeyReply reply;
    return host->process_key(request, reply);
  }
  // Types letters into a session's engine as a key request would.
  void type(const std::u16string& id, std::u16string_view letters) {
    TkxHostSessionPtr s = host->acquire_session(id);
    std::lock_guard lock(host->m_lock);
    type_letters(*s->m_engine, letters);
  }
  std::u16string composition(const std::u16string& id) {
    std::lock_guard lock(host->m_lock);
    TkxHostSession* s = host->find_session_locked(id);
    return s ? s->m_engine->get_composition_text() : u"<none>";
  }
  // Runs the request on a pipe thread while this thread plays the main loop;
  // answers what the request returned.
  template <typename Request>
  bool on_pipe_thread(Request request) {
    std::atomic<bool> done{false};
    bool result = false;
    std::thread pipe([&] {
      result = request();
      done = true;
    });
    while (!done.load()) {
      loop.process_pending();
      std::this_thread::yield();
    }
    pipe.join();
    return result;
  }
  // Takes the wake-up signal, answering whether it was set.
  bool take_wakeup() { return host->m_maintenance_wakeup->wait(0) == TkxWakeupWait::ww_signaled; }

  TkxScopedRuntimeDir runtime{"kx_host_rt"};
  TkxManualClock clock{1000000};
  TkxTaskLoop loop;
  // One probe per engine built, in build order (a deque keeps addresses).
  std::deque<TkxProviderProbe> probes;
  std::vector<TkxRecordingCandidateWindow*> windows;
  // Runs before each engine is built, outside every host lock.
  std::function<void(bool defer)> before_engine;
  // Makes each new engine's provider (a recording one when empty).
  std::function<std::unique_ptr<TkxRecordingProvider>(TkxProviderProbe*)> make_provider;
  // Fills the lookup tables of each new engine's provider.
  std::function<void(TkxRecordingProvider&)> fill_provider;
  // A program folder with the character model, for the model hosts.
  std::u16string model_program_dir;
  std::unique_ptr<TkxEngineHost> host;

 private:
  TkxTempFolder m_data;
};

// A display of the text backend with the fixture's host attached.
inline std::unique_ptr<TkxHostDisplay> attach_text_display(TkxHostServiceFixture& fx) {
  auto display = std::make_unique<TkxHostDisplay>(&fx.loop, TkxHostDisplay::hdb_text);
  display->attach(*fx.host);
  return display;
}

// The sessions' windows draw with the display's backend: the host goes
// first, the window tasks it leaves run, then the display goes.
inline void release_host_then_display(TkxHostServiceFixture& fx, std::unique_ptr<TkxHostDisplay>& display) {
  fx.host.reset();
  fx.loop.process_pending();
  display.reset();
}

}  // namespace kx::testing
