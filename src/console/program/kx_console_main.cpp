// virelune_ime_console: an interactive stand-in for an application. Each line
// typed goes to the engine host key by key; the committed text and the
// composition come back after it. With standard input not a terminal the
// lines are read to the end of the input, so `echo nihao | ...` works.
#include <iostream>
#include <string>
#include <vector>

#include "console/kx_console_app.h"
#include "platform/kx_console_terminal.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kx::TkxConsoleOptions options;
  std::string error;
  if (!kx::parse_console_args(args, options, error)) {
    std::cerr << "virelune_ime_console: " << error << "\n" << kx::console_usage();
    return kx::kx_console_exit_usage;
  }
  if (options.show_help) {
    std::cout << kx::console_usage();
    return kx::kx_console_exit_ok;
  }
  return kx::run_console(options, std::cin, std::cout, std::cerr, kx::stdin_is_terminal());
}
