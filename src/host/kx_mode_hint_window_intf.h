#pragma once
// The input-mode badge (中/英) the host shows near the caret. Main thread
// only. The program draws it with TkxModeHintWindow
// (candidate_window/kx_mode_hint_window.h); tests record it.
#include <cstdint>
#include <functional>
#include <memory>

#include "candidate_window/kx_mode_hint_policy.h"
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

}  // namespace kx
