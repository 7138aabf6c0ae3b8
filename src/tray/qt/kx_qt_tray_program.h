#pragma once
// The tray program over Qt: its main routine, and the notification-area icon,
// the floating status widget and the popup menu. This header names no Qt type.
#include <memory>
#include <string>

#include "platform/kx_drawing.h"

namespace kx {

class IkxSettingsDialogs;
struct TkxTrayIconAppearance;
class IkxTrayView;
class TkxTrayHost;
class TkxTrayPopupMenu;

// The program's main routine; returns the exit code.
int run_tray_program(int argc, char** argv);

// The notification-area icon, the status widget and the popup menu over Qt;
// attach hands the widget's and the icon's input to the tray host.
std::unique_ptr<IkxTrayView> make_qt_tray_view(IkxDrawingBackend& backend, std::unique_ptr<IkxSettingsDialogs> dialogs,
                                               std::u16string version);
std::unique_ptr<TkxTrayPopupMenu> make_qt_tray_menu();
void attach_qt_tray_view(IkxTrayView& view, TkxTrayHost& host);
// The notification-area icon's look: the plate when the palette's button
// colour is dark, at the small-icon size of the primary screen's DPI.
TkxTrayIconAppearance current_tray_icon_appearance();
// The picture the notification-area icon shows at a size (its opaque
// pixels), for tests; none without a Qt view.
std::unique_ptr<IkxImage> qt_tray_icon_picture(IkxTrayView& view, IkxDrawingBackend& backend, std::int32_t size);
// A left-button event on the status widget at a point of the strip (widget
// pixels), delivered as the desktop would; false without a widget.
bool qt_status_widget_mouse(IkxTrayView& view, bool press, TkxPoint point);

}  // namespace kx
