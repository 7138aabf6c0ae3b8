#pragma once
// The settings window over Qt. This header names no Qt type.
#include <memory>
#include <string>

#include "platform/kx_drawing.h"

namespace kx {

class TkxSettingsForm;
class IkxSettingsDialogs;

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

}  // namespace kx
