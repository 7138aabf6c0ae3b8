#pragma once
// What one run of the console works with: its arguments, its console, and
// the system facilities behind interfaces that tests replace.
#include <iosfwd>
#include <string>

#include "profile_reg/kx_console_frame.h"

namespace kx {

class IkxFrontEndFiles;
class IkxProcessSystem;
class IkxShellFacility;

struct TkxConsoleContext {
  TkxConsoleArgs args;
  std::ostream* out = nullptr;
  std::istream* in = nullptr;
  // This program's own path; its folder holds the runtime's other files.
  std::string program_path;
  IkxFrontEndFiles* front_end = nullptr;
  IkxProcessSystem* processes = nullptr;
  IkxShellFacility* shell = nullptr;

  // One console line.
  void line(const std::string& text) const;
  std::string program_dir() const;
};

// Runs the command the first argument names and returns its result; without
// a command, or with an unknown one, writes the usage line and returns false.
bool dispatch_command(TkxConsoleContext& context);

// The program: the system's facilities, standard input and output; the exit
// code is 0 when the command succeeds and 1 when it fails.
int run_profile_reg_program(int argc, char** argv);

}  // namespace kx
