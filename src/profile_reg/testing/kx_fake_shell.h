/*
 * Answers the console's questions about the desktop shell from plain public fields, so a test can
 * stage a desktop, run the hand-off or recovery over it and then read what was done. The query
 * methods read the staged fields, while the acting methods record their calls and feed the result
 * back: a process that was terminated is gone for the later queries, and a pause moves the clock.
 * Signals live in two sets, one for those that exist and one for those that are set.
 */
#pragma once
// A staged desktop shell for the hand-off and recovery tests.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "profile_reg/kx_shell_facility.h"
#include "profile_reg/kx_shell_upgrade.h"

namespace kx {

class TkxFakeShellFacility : public IkxShellFacility {
 public:
  // Moves only through pause_ms, so a wait of 5000 ms ends at once with now 5000 higher.
  std::uint64_t now = 0;
  TkxShellIdentity own;
  bool own_readable = true;
  std::map<std::uint32_t, TkxShellIdentity> identities;
  // Wins over identities: a pid listed in both can no longer be read and counts as exited.
  std::set<std::uint32_t> exited;
  std::string folder = "C:\\Windows\\";
  bool folder_readable = true;
  TkxDesktopWindows windows;
  bool answers = true;
  std::map<std::uint32_t, TkxVisibleWindowQuery> visible;
  std::uint32_t token_result = 0;
  std::set<std::string> signals;
  std::set<std::string> existing_signals;
  std::vector<std::uint32_t> terminated;
  std::uint32_t terminate_result = 0;
  std::vector<std::string> shells_started;
  std::vector<std::vector<std::string>> watchers;
  bool watcher_ready = true;
  std::vector<TkxShellIdentity> backends_made;
  // When empty, create_shell_backend hands out a TkxAbsentShellBackend.
  std::function<std::unique_ptr<IkxShellRestartBackend>(const TkxShellIdentity&)> make_backend;

  // Explorer of the caller's user and session owning the desktop.
  static TkxShellIdentity user_process(std::uint32_t pid, std::string image, std::uint64_t created = 777) {
    // Session, owner and, by default, creation time are the same for every pid. Pass another
    // created value to stage a pid that was reused by a later process.
    TkxShellIdentity id;
    id.pid = pid;
    id.session_id = 1;
    id.created = created;
    id.image_path = std::move(image);
    id.owner_sid = "S-1-5-21-1";
    return id;
  }
  void desktop_of(const TkxShellIdentity& shell) {
    identities[shell.pid] = shell;
    // Both window pids name this shell. A pid already in exited stays unreadable even after this
    // call.
    windows = {true, true, true, shell.pid, shell.pid};
  }

  std::uint64_t now_ms() override { return now; }
  void pause_ms(int ms) override { now += static_cast<std::uint64_t>(ms); }
  bool read_own_identity(TkxShellIdentity& out) override {
    out = own;
    return own_readable;
  }
  bool read_identity(std::uint32_t pid, TkxShellIdentity& out) override {
    const auto it = identities.find(pid);
    if (it == identities.end() || exited.count(pid) != 0) return false;
    out = it->second;
    return true;
  }
  bool has_exited(std::uint32_t pid) override { return exited.count(pid) != 0 || identities.count(pid) == 0; }
  bool windows_folder(std::string& out) override {
    out = folder;
    return folder_readable;
  }
  TkxDesktopWindows desktop_windows() override { return windows; }
  bool taskbar_answers() override { return answers; }
  bool visible_windows(std::uint32_t pid, TkxVisibleWindowQuery& out) override {
    const auto it = visible.find(pid);
    // A pid with no staged answer still succeeds, with a count of 0 and an empty text.
    out = it == visible.end() ? TkxVisibleWindowQuery{pid, 0, false, ""} : it->second;
    return true;
  }
  std::uint32_t terminate(std::uint32_t pid, int) override {
    terminated.push_back(pid);
    // Only a result of 0 marks the process as gone. The attempt is recorded either way.
    if (terminate_result == 0) exited.insert(pid);
    return terminate_result;
  }
  std::uint32_t start_shell(const std::string& image, bool, std::uint32_t& new_pid) override {
    shells_started.push_back(image);
    // The first shell gets pid 901, the second 902. The pid is not added to identities, so
    // has_exited is true for it until a test stages it.
    new_pid = 900 + static_cast<std::uint32_t>(shells_started.size());
    return 0;
  }
  std::uint32_t duplicate_shell_token(std::uint32_t) override { return token_result; }
  std::uint32_t create_signals(const std::string& ready, const std::string& done) override {
    // Creating makes the names known but does not set them; signal_set stays false until
    // set_signal or a ready watcher adds them.
    existing_signals.insert(ready);
    existing_signals.insert(done);
    return 0;
  }
  std::uint32_t open_signals(const std::string& ready, const std::string& done) override {
    return existing_signals.count(ready) != 0 && existing_signals.count(done) != 0 ? 0 : 2;
  }
  bool set_signal(const std::string& name) override {
    // A name that was neither created nor staged as existing cannot be set.
    if (existing_signals.count(name) == 0) return false;
    signals.insert(name);
    return true;
  }
  bool signal_set(const std::string& name) override { return signals.count(name) != 0; }
  std::uint32_t start_watcher(const std::vector<std::string>& arguments, std::uint32_t& pid) override {
    watchers.push_back(arguments);
    pid = 4000;
    // The watcher signals that it is ready: the value after "-ready_event".
    for (std::size_t i = 0; watcher_ready && i + 1 < arguments.size(); ++i)
      if (arguments[i] == "-ready_event") signals.insert(arguments[i + 1]);
    // Succeeds even with watcher_ready off, which stages a watcher that starts but never reports
    // ready.
    return 0;
  }
  bool watcher_exit_code(std::uint32_t, std::uint32_t&) override { return false; }
  std::string temp_folder() override { return "/tmp/kx_fake_temp"; }
  // The number follows the watchers started so far, so two calls with no start between them return
  // the same text.
  std::string new_guid() override { return "{GUID-" + std::to_string(watchers.size()) + "}"; }
  std::unique_ptr<IkxShellRestartBackend> create_shell_backend(const TkxShellIdentity& identity) override {
    backends_made.push_back(identity);
    return make_backend ? make_backend(identity) : std::make_unique<TkxAbsentShellBackend>();
  }
};

}  // namespace kx
