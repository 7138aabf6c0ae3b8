/*
 * Looks for the first display variable with a non-empty value; one that is set but empty counts as
 * unset.
 */
#include "platform/kx_display.h"

#include "platform/kx_environment.h"

namespace kx {

bool display_available() {
  for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
    const auto value = get_env(name);
    if (value && !value->empty()) return true;
  }
  return false;
}

}  // namespace kx
