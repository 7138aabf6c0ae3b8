#pragma once
// The tray program's Qt views: the notification-area icon and its menu, the
// floating status widget, the settings window and the learned-words window,
// each a thin mirror of the logic in tray/app. This header names no Qt type.
#include "tray/qt/kx_qt_settings_window.h"
#include "tray/qt/kx_qt_tray_program.h"
#include "tray/qt/kx_qt_tray_widgets.h"
