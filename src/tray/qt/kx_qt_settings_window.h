#pragma once
// The settings window over Qt. This header names no Qt type.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/kx_drawing.h"

namespace kx {

class TkxSettingsForm;
class IkxSettingsDialogs;

// The window fitted to its content: the client size (at least 780 x 280 at
// the DPI, at most the work area less the frame and 8 on every side) and the
// frame's origin moved inside that margin.
struct TkxSettingsWindowFit {
  std::int32_t client_width = 0;
  std::int32_t client_height = 0;
  TkxPoint frame_origin;
};
TkxSettingsWindowFit fit_settings_window(std::int32_t wanted_width, std::int32_t wanted_height, std::int32_t dpi,
                                         const TkxRect& work, std::int32_t chrome_width, std::int32_t chrome_height,
                                         TkxPoint frame_origin);

// The settings window over a form, drawn with the controls of
// kx_qt_settings_controls. Controls are found by their object names (the
// component names of the pages, "Apply", "Ok", "Cancel", "Reset",
// "SettingsNavigation", "SettingsWebsiteLink"), so tests can drive the real
// widgets: clicks and toggles arrive as mouse events.
class TkxQtSettingsWindow {
 public:
  TkxQtSettingsWindow(TkxSettingsForm& form, IkxSettingsDialogs& dialogs, IkxDrawingBackend& backend,
                      std::u16string version = {});
  ~TkxQtSettingsWindow();
  TkxQtSettingsWindow(const TkxQtSettingsWindow&) = delete;
  TkxQtSettingsWindow& operator=(const TkxQtSettingsWindow&) = delete;

  // Modal run until OK, Cancel or the window's close button.
  void exec();
  void show();
  bool closed() const;
  // The window's screen changed its DPI, or the window moved to a screen of
  // another DPI (0: read it from the window's screen): the window, its text
  // and every page's controls are scaled to it and the window is fitted to
  // its content again. Qt's screen signals call it on a desktop.
  void handle_dpi_change(std::int32_t dpi);
  // The DPI the window is scaled to.
  std::int32_t dpi() const;
  // Told when the window gains (true) or loses the focus.
  void set_activation_handler(std::function<void(bool)> handler);

  bool choose_item(const std::string& name, int index);
  bool set_checked(const std::string& name, bool checked);
  bool set_text(const std::string& name, const std::u16string& text);
  bool set_slider(const std::string& name, int value);
  bool click(const std::string& name);
  // Types into a cell of a table, as the cell editor commits it.
  bool set_cell(const std::string& name, int row, int column, const std::u16string& text);
  std::u16string cell_text(const std::string& name, int row, int column) const;
  int row_count(const std::string& name) const;
  std::u16string text_of(const std::string& name) const;
  bool enabled(const std::string& name) const;
  // A control's rectangle in the window's client pixels; the client area
  // itself for an empty name.
  TkxRect geometry_of(const std::string& name) const;
  enum TkxKey : std::uint8_t { key_enter, key_escape };
  // A key press for the control (the window for an empty name), with or
  // without Ctrl held, as the keyboard sends it.
  bool press_key(const std::string& name, TkxKey key, bool control);
  // The window's and the candidate preview's pixels as PNG files.
  bool grab_png(const std::string& path);
  bool grab_preview_png(const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace kx
