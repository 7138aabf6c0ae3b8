// virelune_ime_tray_host: the notification-area icon, the status widget and
// the settings window.
#include "tray/qt/kx_qt_tray.h"

int main(int argc, char** argv) { return kx::run_tray_program(argc, argv); }
