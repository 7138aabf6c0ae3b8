#pragma once
// The input-mode badge (中/英) the host shows near the caret. Main thread
// only. Until the real window exists the host uses a recording one.
#include <cstdint>
#include <functional>
#include <memory>

#include "common/kx_ipc_common.h"
#include "common/kx_types.h"

namespace kx {

class IkxModeHintWindow {
 public:
  virtual ~IkxModeHintWindow() = default;
  // Draws the badge near the anchor, fades it in, holds it hold_ms and fades
  // it out.
  virtual void show_hint(TkxPoint anchor, std::int32_t line_height, TkxInputMode mode, std::int32_t color_scheme,
                         std::int32_t hold_ms) = 0;
  // Hides it at once.
  virtual void dismiss() = 0;
};

using TkxModeHintWindowFactory = std::function<std::unique_ptr<IkxModeHintWindow>()>;

// 800 ms for a toggle, 1300 ms otherwise.
std::int32_t mode_hint_hold_ms(TkxModeHintReason reason);
// Enabled, and a toggle or an activation, or English mode.
bool mode_hint_wanted(bool enabled, TkxModeHintReason reason, TkxInputMode mode);

}  // namespace kx
