#pragma once
// Whether this process can show windows: a display server to talk to
// (DISPLAY or WAYLAND_DISPLAY), or a windowing platform named explicitly
// (QT_QPA_PLATFORM, for instance "offscreen" in tests).
namespace kx {

bool display_available();

}  // namespace kx
