#pragma once
// Starting and stopping the runtime's programs: the engine host, the tray
// program and the input framework's daemon; the forced stop of everything
// that holds the runtime's files.
#include <string>

namespace kx {

struct TkxConsoleContext;
class IkxProcessSystem;

// The input framework's daemon: the first "fcitx5" on $PATH, else /usr/bin/fcitx5.
std::string framework_program_path();

// Does nothing (true) when the file is missing or a process of the name runs;
// otherwise starts it.
bool start_if_not_running(TkxConsoleContext& context, const std::string& image_path, const std::string& name);
// True once a process of the name runs from exactly that path and no copy
// from elsewhere is left; starts it in attempts 1, 10, 20 and 30.
bool handoff_runtime_executable(TkxConsoleContext& context, const std::string& image_path, const std::string& name);
// The host and then (once it runs) the tray program from the folder.
bool handoff_runtime(TkxConsoleContext& context, const std::string& folder);
// Lists the processes that have the library mapped and ends them, after a
// confirmation read from the console unless force is set.
bool confirm_and_stop_dll_holders(TkxConsoleContext& context, const std::string& library_path, bool force);

// The commands.
bool start_runtime(TkxConsoleContext& context);
bool stop_runtime(TkxConsoleContext& context);
bool stop_host_processes(TkxConsoleContext& context);
bool print_force_stop_targets(TkxConsoleContext& context);
bool force_stop_runtime_processes(TkxConsoleContext& context);

}  // namespace kx
