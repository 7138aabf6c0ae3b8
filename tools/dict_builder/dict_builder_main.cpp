// dict_builder: builds the base dictionaries and the Wubi table from open data.
#include <cstdio>
#include <string>
#include <vector>

#include "kx_dict_builder.h"

// Exit codes are 2 for arguments that do not parse, 1 for a failed build and 0 for success. Errors
// are printed even when the build succeeds, so stderr output alone is no failure.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kx::TkxDictBuildOptions options;
  std::string message;
  if (!kx::parse_dict_build_args(args, options, message)) {
    std::fprintf(stderr, "dict_builder: %s\n", message.c_str());
    return 2;
  }
  kx::TkxDictBuildResult result = kx::run_dict_build(options);
  for (const auto& e : result.errors) std::fprintf(stderr, "dict_builder: %s\n", e.c_str());
  if (!result.ok) return 1;
  std::fputs(result.report.c_str(), stdout);
  return 0;
}
