#pragma once
// The Qt 6 drawing backend: QPainter on premultiplied-ARGB QImages, and
// frameless tool popups that stay on top and never take the focus. This
// header names no Qt type; only the .cpp files of this folder include Qt.
//
// Everything here runs on the thread that made the backend (the main
// thread), which owns the application object.
#include <memory>
#include <string>
#include <string_view>

#include "platform/kx_drawing.h"

namespace kx {

// Makes the application object on first use (nullptr when Qt cannot start
// its windowing platform). Metrics are physical pixels: the windows scale
// themselves, so Qt's own high-DPI scaling is turned off.
std::unique_ptr<IkxDrawingBackend> make_qt_drawing_backend();

// The family to draw a configured font with: the family itself when it is
// installed, else the one fontconfig prefers for Chinese text, else the
// default family. The configuration keeps its name.
std::u16string qt_installed_font_family(std::u16string_view wanted);
// Whether some installed font draws every character of the text (the
// fonts fontconfig knows, read once); true when fontconfig lists none. Any
// thread.
bool installed_fonts_draw(std::u16string_view text);
// fontconfig's preferred installed family for Simplified Chinese that has
// the glyphs of Chinese text; empty when there is none.
std::u16string fontconfig_chinese_family();

// Types Space (press and release) through the XTest extension into the
// window with the input focus of an X display (an Xlib Display*); false
// without a display, without libXtst or when the server refuses the keys.
// The backend's send_space_key uses it with the display Qt talks to.
bool send_space_key_through_xtest(void* x_display);

// Runs the window events Qt has queued (paints, input); nothing before the
// backend exists.
void qt_process_events();

// Delivers a mouse event to a popup of the Qt backend as the desktop would
// (through the widget's own handlers); false for any other popup.
bool qt_send_mouse_event(IkxPopupWindow& popup, const TkxMouseEvent& event);

// Tells a popup of the Qt backend that its screen now has the DPI, as Qt's
// screen signals do on a desktop (the offscreen screen of the tests never
// changes its DPI); false for any other popup.
bool qt_send_dpi_change(IkxPopupWindow& popup, std::int32_t dpi);

// The popup's window properties, for tests: frameless, tool, stays on top,
// never focused, shown without activation; and whether it lets clicks
// through.
struct TkxQtPopupTraits {
  bool frameless = false;
  bool tool = false;
  bool stays_on_top = false;
  bool no_focus = false;
  bool show_without_activating = false;
  bool click_through = false;
};
bool qt_popup_traits(IkxPopupWindow& popup, TkxQtPopupTraits& traits);

}  // namespace kx
