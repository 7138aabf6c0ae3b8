#pragma once
// Shared helpers of the tray program's Qt views (this folder only); the two
// functions are defined in kx_qt_tray_widgets.cpp.
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

#include <memory>
#include <string>

#include "platform/kx_drawing.h"
#include "tray/app/kx_settings_form.h"

namespace kx {

class TkxUserWordsForm;

inline QString qs(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::u16string u16s(const QString& text) { return text.toStdU16String(); }

// The image's premultiplied pixels as a QImage.
QImage to_qimage(const IkxImage& image);

// A message box with the program's own button texts (OK, or Yes / No with
// No the default).
std::unique_ptr<QMessageBox> make_qt_message_box(TkxMessageIcon icon, const std::u16string& caption,
                                                 const std::u16string& text, bool yes_no);

// The toolkit's file dialog for a request, with the program's own texts.
std::unique_ptr<QFileDialog> make_qt_file_dialog(const TkxFileDialogRequest& request, bool save);

// The learned-words window over its form, modal.
void run_qt_user_words_window(TkxUserWordsForm& form);

}  // namespace kx
