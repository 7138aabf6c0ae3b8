/*
 * Replaces what surrounds the tray logic, so that tests run without a desktop or an engine host.
 * TrayFolders redirects the environment, FakeDialogs and FakeTrayView record calls and give preset
 * answers, FakePipeClient answers requests from its own fields, and FakeMenu returns a preset
 * command. Tests set the public fields before the call and read the records after it. Hooks such
 * as in_dialog, on_user_words and while_open run in the middle of the call, where a real window
 * would be open. TkxReceivedTrayRequests is the exception: it uses a real listener, which delivers
 * messages on its own thread.
 */
#pragma once
// Test support of the tray program's logic: a private configuration and
// run-time folder per test, and scripted answers for the message boxes and
// file dialogs the windows ask.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "platform/testing/kx_test_environment.h"
#include "tray/app/kx_settings_form.h"

namespace kx::tray_testing {

// LOCALAPPDATA, HOME and XDG_RUNTIME_DIR inside a fresh folder.
class TrayFolders {
 public:
  // Only run and tmp are created; appdata and home are named but left for whoever writes there to
  // create.
  TrayFolders() : m_folder("kx_tray_app") {
    std::filesystem::create_directories(m_folder.path() + "/run");
    m_env.values["LOCALAPPDATA"] = m_folder.path() + "/appdata";
    m_env.values["XDG_RUNTIME_DIR"] = m_folder.path() + "/run";
    m_env.values["HOME"] = m_folder.path() + "/home";
    m_env.values["TMPDIR"] = m_folder.path() + "/tmp";
    std::filesystem::create_directories(m_folder.path() + "/tmp");
    // Installed by address, so m_env must outlive its use; the destructor takes it out again
    // before the members go.
    set_current_environment(&m_env);
  }
  // Sets null rather than the previous environment, so two of these must not be alive at the same
  // time.
  ~TrayFolders() { set_current_environment(nullptr); }
  TrayFolders(const TrayFolders&) = delete;
  TrayFolders& operator=(const TrayFolders&) = delete;
  const std::string& root() const { return m_folder.path(); }
  std::string file(const std::string& name) const { return m_folder.path() + "/" + name; }

 private:
  TkxTempFolder m_folder;
  TkxMapEnvironment m_env;
};

struct ShownMessage {
  TkxMessageIcon icon;
  std::u16string caption;
  std::u16string text;
};

class FakeDialogs : public IkxSettingsDialogs {
 public:
  void show_message(TkxMessageIcon icon, const std::u16string& caption, const std::u16string& text) override {
    messages.push_back({icon, caption, text});
  }
  bool ask_yes_no(TkxMessageIcon icon, const std::u16string& caption, const std::u16string& text) override {
    questions.push_back({icon, caption, text});
    // An unexpected question counts as No, so a test that forgets to queue an answer takes the
    // refusing path.
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  bool choose_open_file(const TkxFileDialogRequest& request, std::u16string& path) override {
    open_requests.push_back(request);
    // An empty preset path plays a cancelled dialog: the request is kept but path is left as it
    // was.
    if (open_path.empty()) return false;
    path = open_path;
    return true;
  }
  bool choose_save_file(const TkxFileDialogRequest& request, std::u16string& path) override {
    save_requests.push_back(request);
    if (save_path.empty()) return false;
    path = save_path;
    return true;
  }
  void open_with_shell(const std::u16string& target) override { opened.push_back(target); }
  void set_busy_cursor(bool busy) override { busy_changes.push_back(busy); }
  void run_user_words_window(TkxUserWordsForm& form) override {
    ++user_words_windows;
    if (on_user_words) on_user_words(form);
  }
  std::u16string temporary_folder() override { return temp; }

  std::u16string last_text() const { return messages.empty() ? std::u16string() : messages.back().text; }

  std::vector<ShownMessage> messages;
  std::vector<ShownMessage> questions;
  std::deque<bool> answers;
  std::vector<TkxFileDialogRequest> open_requests;
  std::vector<TkxFileDialogRequest> save_requests;
  std::u16string open_path;
  std::u16string save_path;
  std::vector<std::u16string> opened;
  std::vector<bool> busy_changes;
  int user_words_windows = 0;
  std::function<void(TkxUserWordsForm&)> on_user_words;
  std::u16string temp;
};

}  // namespace kx::tray_testing

#include "common/kx_text.h"
#include "tray/app/kx_tray_host.h"
#include "tray/app/kx_tray_menu.h"
#include "ipc/kx_ipc_client.h"
#include "platform/testing/kx_test_wait.h"
#include "tray/app/kx_tray_program.h"

namespace kx::tray_testing {

// A pipe client whose engine host is a record in the test: requests are
// answered from it without a socket, and kept.
class FakePipeClient : public TkxIpcClient {
 public:
  FakePipeClient() : TkxIpcClient(false, 10000, u"unused") {}
  // Splits the request at tabs, records its first field and builds the reply from the flags below.
  // GET_STATE gives them in the order english, full_width, punctuation, so the defaults read OK,
  // 0, 0, 1. A command without a branch of its own is answered with OK.
  bool send_request(const std::u16string& request, std::u16string& reply) override {
    const std::vector<std::u16string> fields = split_text(request, u'\t');
    const std::u16string command = fields.empty() ? std::u16string() : fields[0];
    requests.push_back(command);
    // The request has been recorded by now, so count and actions also see attempts made while the
    // host is down.
    if (!host_up) {
      m_last_error = 2;
      return false;
    }
    m_last_error = 0;
    if (command == u"GET_ACTIVE")
      reply = std::u16string(u"OK\t") + (active ? u"1" : u"0");
    else if (command == u"GET_STATE")
      reply = u"OK\t" + int_to_text(english ? 1 : 0) + u"\t" + (full_width ? u"1" : u"0") + u"\t" +
              (punctuation ? u"1" : u"0");
    else if (command == u"GET_VARIANT")
      reply = u"OK\t" + int_to_text(traditional ? 1 : 0);
    else if (command == u"SET_VARIANT") {
      // A refusal is still a delivered reply: the call returns true and traditional keeps its
      // value.
      if (refuse_variant)
        reply = u"ERROR\trefused";
      else {
        // The value is the third field, so a request with fewer than three sets traditional to
        // false.
        traditional = fields.size() > 2 && fields[2] == u"1";
        reply = u"OK";
      }
    } else if (command == u"SET_STATE") {
      // The three flags change together or not at all; a shorter request gets OK but changes
      // nothing.
      if (fields.size() > 4) {
        english = fields[2] == u"1";
        full_width = fields[3] == u"1";
        punctuation = fields[4] == u"1";
      }
      reply = u"OK";
    } else
      reply = u"OK";
    return true;
  }
  // Requests other than the polls.
  std::vector<std::u16string> actions() const {
    std::vector<std::u16string> out;
    for (const std::u16string& r : requests)
      if (r != u"GET_ACTIVE" && r != u"GET_STATE" && r != u"GET_VARIANT") out.push_back(r);
    return out;
  }
  int count(const std::u16string& command) const { return int(std::count(requests.begin(), requests.end(), command)); }

  bool host_up = true;
  bool active = true;
  bool english = false;
  bool full_width = false;
  bool punctuation = true;
  bool traditional = false;
  bool refuse_variant = false;
  std::vector<std::u16string> requests;
};

// A menu whose tracking returns a scripted command; during the tracking it
// runs what the test wants to happen while the menu is open.
class FakeMenu : public TkxTrayPopupMenu {
 public:
  std::int32_t command = 0;
  std::function<void()> while_open;
  // is_window is not overridden, so any value but 0 passes as a window.
  std::uintptr_t foreground = 0x10;
  bool foreground_refused = false;
  bool outside_close = true;
  std::vector<std::uintptr_t> foreground_calls;
  int tracks = 0;

 protected:
  // Called while tracking() is true. The hook may still change command, since it is read
  // afterwards.
  std::int32_t track_popup(std::int32_t, std::int32_t) override {
    ++tracks;
    if (while_open) while_open();
    return command;
  }
  std::uintptr_t foreground_window() override { return foreground; }
  bool bring_to_foreground(std::uintptr_t window) override {
    // Recorded before the refusal, so foreground_calls holds attempts, not only successes.
    foreground_calls.push_back(window);
    if (foreground_refused) return false;
    foreground = window;
    return true;
  }
  bool install_outside_close(std::uint32_t& error) override {
    error = outside_close ? 0 : 1428;
    return outside_close;
  }
};

// Icons are kept as a list, but hint, alpha and texts only as their latest value. The post calls
// are merely counted, so a test must do the posted work itself.
class FakeTrayView : public IkxTrayView {
 public:
  void set_tray_icon(TkxTrayIconKind kind) override { icons.push_back(kind); }
  void set_tray_hint(const std::u16string& h) override { hint = h; }
  bool republish_tray_icon() override {
    ++republishes;
    return true;
  }
  std::uintptr_t taskbar_window() override { return taskbar; }
  void refresh_tray_theme() override { ++theme_checks; }
  void menu_changed() override {}
  void show_status_widget(TkxPoint o) override {
    widget_visible = true;
    origin = o;
  }
  void raise_status_widget() override {}
  void hide_status_widget() override { widget_visible = false; }
  bool status_widget_visible() const override { return widget_visible; }
  TkxPoint status_widget_origin() const override { return origin; }
  void move_status_widget(TkxPoint o) override { origin = o; }
  // Fixed sizes let tests work out positions: in the work area of 1920 by 1040 the widget stays
  // inside up to an origin of 1634, 1000.
  std::int32_t status_widget_width() const override { return 286; }
  std::int32_t status_widget_height() const override { return 40; }
  void set_status_widget_alpha(std::int32_t a) override { alpha = a; }
  void set_status_widget_texts(const TkxStatusWidgetTexts& t) override { texts = t; }
  void apply_status_widget_metrics() override {}
  void hide_status_hint() override {}
  bool left_button_down() const override { return button_down; }
  void release_mouse_capture() override {}
  std::vector<TkxMonitorArea> monitors() const override { return screens; }
  TkxRect primary_work_area() const override { return {0, 0, 1920, 1040}; }
  IkxSettingsDialogs& dialogs() override { return dialog_answers; }
  void run_settings_dialog(TkxSettingsForm& form) override {
    ++dialogs_run;
    if (in_dialog) in_dialog(form);
  }
  void post_open_settings() override { ++open_settings_posts; }
  void post_metrics_refresh() override { ++metrics_posts; }
  bool bring_tray_to_foreground() override { return true; }
  std::int32_t tray_dpi() const override { return 96; }
  TkxRect virtual_screen() const override { return {0, 0, 1920, 1080}; }
  void quit() override { quit_called = true; }

  std::vector<TkxTrayIconKind> icons;
  std::u16string hint;
  int republishes = 0;
  std::uintptr_t taskbar = 0x100;
  int theme_checks = 0;
  bool widget_visible = false;
  TkxPoint origin;
  std::int32_t alpha = 255;
  TkxStatusWidgetTexts texts;
  bool button_down = true;
  std::vector<TkxMonitorArea> screens{{{0, 0, 1920, 1040}, true}};
  FakeDialogs dialog_answers;
  std::function<void(TkxSettingsForm&)> in_dialog;
  int dialogs_run = 0;
  int open_settings_posts = 0;
  int metrics_posts = 0;
  bool quit_called = false;
};

// A tray request listener that keeps what it receives, in order.
class TkxReceivedTrayRequests {
 public:
  TkxReceivedTrayRequests()
      : m_listener([this](const std::string& message) {
          // Runs on the listener's thread, hence the lock shared with wait_for.
          std::lock_guard<std::mutex> guard(m_lock);
          m_received.push_back(message);
          m_changed.notify_all();
        }) {}
  const TkxTrayRequestListener& listener() const { return m_listener; }
  // What has come once `count` requests have (or the generous wait is over).
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock<std::mutex> guard(m_lock);
    // Running out of time is not reported, so callers check the size of the list; more than count
    // may come back too.
    m_changed.wait_for(guard, testing::kx_generous_wait, [&] { return m_received.size() >= count; });
    return m_received;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_received;
  // Being last it is also destroyed first, while the lock and the list its callback uses still
  // exist.
  TkxTrayRequestListener m_listener;  // last: it may call in as soon as it listens
};

}  // namespace kx::tray_testing
