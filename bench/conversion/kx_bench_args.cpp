/*
 * Builds option records whose setters write straight into the caller's variables, then walks the
 * command line once from left to right and hands each matched option its text. The setters hold
 * references, so the targets must outlive the option list. Values are stored as they are met, so a
 * refused command line may already have changed some targets.
 */
#include "conversion/kx_bench_args.h"

#include <exception>

namespace kx {

TkxBenchOption bench_flag(const std::string& name, bool& target) {
  return {name, false, [&target](const std::string&) { target = true; }};
}

TkxBenchOption bench_text(const std::string& name, std::string& target) {
  return {name, true, [&target](const std::string& value) { target = value; }};
}

TkxBenchOption bench_int(const std::string& name, int& target) {
  return {name, true, [&target](const std::string& value) { target = std::stoi(value); }};
}

TkxBenchOption bench_int64(const std::string& name, std::int64_t& target) {
  return {name, true, [&target](const std::string& value) { target = std::stoll(value); }};
}

TkxBenchOption bench_double(const std::string& name, double& target) {
  return {name, true, [&target](const std::string& value) { target = std::stod(value); }};
}

bool parse_bench_args(int argc, char** argv, const std::vector<TkxBenchOption>& options, std::string& tsv_path) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A value option in last place matches nothing and, starting with a dash, ends in false.
    const bool has_value = i + 1 < argc;
    const TkxBenchOption* option = nullptr;
    for (const TkxBenchOption& o : options)
      if (o.name == arg && (!o.takes_value || has_value)) {
        option = &o;
        break;
      }
    try {
      if (option != nullptr) {
        // Stepping i past the value keeps the loop from reading it again as the clause file.
        option->set(option->takes_value ? std::string(argv[++i]) : std::string());
      } else if (!arg.empty() && arg[0] != '-' && tsv_path.empty()) {
        tsv_path = arg;
      } else {
        return false;
      }
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
}

}  // namespace kx
