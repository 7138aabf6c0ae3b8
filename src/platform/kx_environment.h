#pragma once
// Environment variables behind an interface so tests can substitute them.
#include <memory>
#include <optional>
#include <string>

namespace kx {

class IkxEnvironment {
 public:
  virtual ~IkxEnvironment() = default;
  virtual std::optional<std::string> get(const std::string& name) const = 0;
};

// The process environment (getenv).
IkxEnvironment& system_environment();

// The environment the rest of the code reads; the system one unless a test
// installed another. Not thread-safe to swap while others read.
IkxEnvironment& current_environment();
void set_current_environment(IkxEnvironment* env);  // nullptr restores the system one

// Convenience: current_environment().get(name).
std::optional<std::string> get_env(const std::string& name);

}  // namespace kx
