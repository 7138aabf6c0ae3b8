/*
 * Decides whether the input-mode badge is shown and how long it holds.
 */
#include "host/kx_mode_hint_window_intf.h"

namespace kx {

std::int32_t mode_hint_hold_ms(TkxModeHintReason reason) { return reason == mhr_toggle ? 800 : 1300; }

// For reasons other than toggle and activate, the badge shows only in English mode.
bool mode_hint_wanted(bool enabled, TkxModeHintReason reason, TkxInputMode mode) {
  return enabled && (reason == mhr_toggle || reason == mhr_activate || mode == im_english);
}

}  // namespace kx
