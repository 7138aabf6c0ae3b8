#pragma once
// Well-known folders. Paths are UTF-8 at this layer.
#include <string>

namespace kx {

// The user's local application data folder: $LOCALAPPDATA when set and not
// empty, else $XDG_DATA_HOME, else $HOME/.local/share. Read through
// current_environment(). No trailing separator.
std::string local_app_data_dir();

// The user's folder for state that outlives a session but is not worth
// keeping like data, logs above all: $LOCALAPPDATA when set and not empty
// (one folder then holds the whole profile), else $XDG_STATE_HOME, else
// $HOME/.local/state. No trailing separator.
std::string local_state_dir();

// The folder of the running program (from /proc/self/exe), no trailing separator.
std::string program_dir();

// A private per-user folder for run-time objects (locks, sockets): under
// $XDG_RUNTIME_DIR when set, else /tmp/virelune-<uid>; created with mode 0700
// and checked to be owned by the user. Throws std::runtime_error when unsafe.
std::string runtime_dir();
// Creates dir (mode 0700) when absent; throws std::runtime_error unless it is
// then a real folder (not a link) owned by this user that nobody else can
// enter.
void ensure_private_dir(const std::string& dir);

// Path join with a single '/'.
std::string join_path(const std::string& a, const std::string& b);

}  // namespace kx
