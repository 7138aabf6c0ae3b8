#pragma once
// The tray program's Qt views: the notification-area icon and its menu, the
// floating status widget, the settings window and the learned-words window,
// each a thin mirror of the logic in tray/app. This header names no Qt type.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/kx_drawing.h"

namespace kx {

class TkxSettingsForm;
class IkxSettingsDialogs;
class IkxTrayView;
class TkxTrayHost;
class TkxTrayPopupMenu;
struct TkxStatusWidgetTexts;

// The program's main routine; returns the exit code.
int run_tray_program(int argc, char** argv);

// The notification-area icon, the status widget and the popup menu over Qt;
// attach hands the widget's and the icon's input to the tray host.
std::unique_ptr<IkxTrayView> make_qt_tray_view(IkxDrawingBackend& backend, std::unique_ptr<IkxSettingsDialogs> dialogs,
                                               std::u16string version);
std::unique_ptr<TkxTrayPopupMenu> make_qt_tray_menu();
void attach_qt_tray_view(IkxTrayView& view, TkxTrayHost& host);
// A left-button event on the status widget at a point of the strip (widget
// pixels), delivered as the desktop would; false without a widget.
bool qt_status_widget_mouse(IkxTrayView& view, bool press, TkxPoint point);

// Message boxes, file dialogs and the shell over Qt.
std::unique_ptr<IkxSettingsDialogs> make_qt_settings_dialogs(IkxDrawingBackend& backend);

// The settings window over a form. Controls are found by their object names
// (the component names of the pages, and "Apply", "Ok", "Cancel", "Reset",
// "Nav<n>" for the pages), so tests can drive the real widgets.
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
  // The window's and the candidate preview's pixels as PNG files.
  bool grab_png(const std::string& path);
  bool grab_preview_png(const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// The status widget strip drawn for a state, for tests and for the view.
std::unique_ptr<IkxImage> render_status_widget(IkxDrawingBackend& backend, const TkxStatusWidgetTexts& texts,
                                               std::int32_t dpi);

}  // namespace kx
