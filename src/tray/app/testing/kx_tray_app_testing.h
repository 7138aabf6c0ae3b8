#pragma once
// Test support of the tray program's logic: a private configuration and
// run-time folder per test, and scripted answers for the message boxes and
// file dialogs the windows ask.
#include <gtest/gtest.h>

#include <deque>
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
  TrayFolders() : m_folder("kx_tray_app") {
    std::filesystem::create_directories(m_folder.path() + "/run");
    m_env.values["LOCALAPPDATA"] = m_folder.path() + "/appdata";
    m_env.values["XDG_RUNTIME_DIR"] = m_folder.path() + "/run";
    m_env.values["HOME"] = m_folder.path() + "/home";
    m_env.values["TMPDIR"] = m_folder.path() + "/tmp";
    std::filesystem::create_directories(m_folder.path() + "/tmp");
    set_current_environment(&m_env);
  }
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
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  bool choose_open_file(const TkxFileDialogRequest& request, std::u16string& path) override {
    open_requests.push_back(request);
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
