/*
 * Routes variable lookups through one process-wide pointer, which names a substitute environment
 * or is null for the real one. get_env reads the pointer at each call, so a swap takes effect at
 * the next lookup.
 */
#include "platform/kx_environment.h"

#include <atomic>
#include <cstdlib>

namespace kx {

namespace {
class TkxSystemEnvironment final : public IkxEnvironment {
 public:
  std::optional<std::string> get(const std::string& name) const override {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    // Copied at once, since a later change to the environment may overwrite the text getenv points
    // to.
    return std::string(v);
  }
};

// Not owned: whoever installs an environment must keep it alive until it is replaced.
std::atomic<IkxEnvironment*> g_current{nullptr};
}  // namespace

IkxEnvironment& system_environment() {
  static TkxSystemEnvironment env;
  return env;
}

IkxEnvironment& current_environment() {
  IkxEnvironment* env = g_current.load(std::memory_order_acquire);
  return env ? *env : system_environment();
}

// The release store pairs with the acquire load above, so a thread that sees the pointer also sees
// the finished object.
void set_current_environment(IkxEnvironment* env) { g_current.store(env, std::memory_order_release); }

std::optional<std::string> get_env(const std::string& name) { return current_environment().get(name); }

}  // namespace kx
