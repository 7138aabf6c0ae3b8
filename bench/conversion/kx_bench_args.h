#pragma once
// The command line of the programs that type a clause file: the clause file
// and a list of options, each a flag or an option with a value.
#include <cstdint>
#include <exception>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace kx {

struct TkxBenchOption {
  std::string name;  // "--limit"
  bool takes_value = true;
  // Stores the option's value (empty for a flag); throws std::exception on a
  // value it cannot read.
  std::function<void(const std::string& value)> set;
};

TkxBenchOption bench_flag(const std::string& name, bool& target);
TkxBenchOption bench_text(const std::string& name, std::string& target);
TkxBenchOption bench_int(const std::string& name, int& target);
TkxBenchOption bench_int64(const std::string& name, std::int64_t& target);
TkxBenchOption bench_double(const std::string& name, double& target);

// Reads argv[1..]: a listed option (its value the next argument, whatever it
// is), or the clause file (the first argument that does not start with "-").
// False on any other argument, an option's value missing or unreadable, or a
// second clause file; tsv_path may still be empty on true.
bool parse_bench_args(int argc, char** argv, const std::vector<TkxBenchOption>& options, std::string& tsv_path);

// The main routine of a benchmark program: its options as parse reads them
// (else the usage, and 2), then run; an exception out of run is reported
// under the program's name (and 1).
template <typename Options>
int bench_main(int argc, char** argv, const char* program, const char* usage, bool (*parse)(int, char**, Options&),
               int (*run)(const Options&)) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::cerr << usage;
    return 2;
  }
  try {
    return run(options);
  } catch (const std::exception& e) {
    std::cerr << program << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace kx
