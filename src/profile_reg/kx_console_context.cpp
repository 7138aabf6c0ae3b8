/*
 * Turns the program's arguments into one command run and its result into an exit code.
 * run_profile_reg_program fills a context with the arguments, the standard streams and pointers to
 * the system's facilities, and dispatch_command picks the function by the command word and passes
 * that context on. The commands reach the system through the context, so a caller that fills in
 * other facilities can drive dispatch_command directly.
 */
#include "profile_reg/kx_console_context.h"

#include <exception>
#include <iostream>

#include "platform/kx_module_location.h"
#include "profile_reg/kx_console_context.h"
#include "profile_reg/kx_front_end_registration.h"
#include "profile_reg/kx_process_inventory.h"
#include "profile_reg/kx_runtime_commands.h"
#include "profile_reg/kx_runtime_process_policy.h"
#include "profile_reg/kx_shell_facility.h"
#include "profile_reg/kx_shell_recovery.h"
#include "profile_reg/kx_shell_upgrade.h"
#include "profile_reg/kx_tsf_upgrade_scan.h"

namespace kx {

void TkxConsoleContext::line(const std::string& text) const {
  // Without an output stream the text is dropped. The flush makes each line visible before the
  // command goes on.
  if (out != nullptr) *out << text << '\n' << std::flush;
}

std::string TkxConsoleContext::program_dir() const { return path_folder(program_path); }

bool dispatch_command(TkxConsoleContext& context) {
  if (context.args.empty()) {
    context.line(usage_line());
    return false;
  }
  const std::string word = context.args.command_word();
  // This word is accepted although the usage line does not list it.
  if (word == "watch_shell_restart") return run_shell_recovery_watcher(context);
  if (word == "register") return register_language_profile(context);
  if (word == "unregister") return unregister_language_profile(context);
  if (word == "register_tsf") return register_tsf_dlls(context);
  if (word == "unregister_tsf") return unregister_tsf_dlls(context);
  if (word == "verify") return verify_front_end(context);
  if (word == "start") return start_runtime(context);
  if (word == "stop") return stop_runtime(context);
  if (word == "stop_hosts") return stop_host_processes(context);
  if (word == "list_force_stop_targets") return print_force_stop_targets(context);
  if (word == "force_stop_runtime") return force_stop_runtime_processes(context);
  if (word == "list_stale_tsf_holders") return inspect_stale_tsf_holders(context);
  // Both words run the same function; only the flag differs.
  if (word == "list_stale_shell_holders") return handoff_stale_shell_holders(context, false);
  if (word == "restart_stale_shell_holders") return handoff_stale_shell_holders(context, true);
  context.line(usage_line());
  return false;
}

int run_profile_reg_program(int argc, char** argv) {
  TkxConsoleContext context;
  // Skips the program name: argc 3 gives the two arguments argv[1] and argv[2]. With argc 0 both
  // ends equal argv, so the list is empty.
  context.args = TkxConsoleArgs(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)));
  context.out = &std::cout;
  context.in = &std::cin;
  context.program_path = executable_path();
  context.front_end = &user_front_end_files();
  context.processes = &system_processes();
  context.shell = &system_shell_facility();
  try {
    return dispatch_command(context) ? 0 : 1;
  } catch (const std::exception& e) {
    // Pushes out pending standard output first, so the failure message follows the lines written
    // before it.
    std::cout << std::flush;
    std::cerr << "Unhandled failure: " << e.what() << std::endl;
    return kx_console_exit_unhandled;
  }
}

}  // namespace kx
