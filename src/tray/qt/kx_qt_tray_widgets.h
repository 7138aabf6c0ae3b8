#pragma once
// The tray program's dialogs over Qt and the status widget's strip. This header
// names no Qt type (the Qt-typed helpers are in kx_qt_tray_internal.h).
#include <cstdint>
#include <memory>

#include "platform/kx_drawing.h"

namespace kx {

class IkxSettingsDialogs;
struct TkxStatusWidgetTexts;

// Message boxes, file dialogs and the shell over Qt.
std::unique_ptr<IkxSettingsDialogs> make_qt_settings_dialogs(IkxDrawingBackend& backend);

// The status widget strip drawn for a state, for tests and for the view.
std::unique_ptr<IkxImage> render_status_widget(IkxDrawingBackend& backend, const TkxStatusWidgetTexts& texts,
                                               std::int32_t dpi);

}  // namespace kx
