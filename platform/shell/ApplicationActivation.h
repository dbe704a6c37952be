#pragma once

class QWidget;

// Bringing the application to the front from anywhere (a hot key, the tray pad): its main
// window is shown if hidden, raised and made the active window.
namespace ApplicationActivation {

// `mainWindow` when given, else the first top-level QMainWindow; nothing when there is none.
void activateIgnoringOtherApps(QWidget *mainWindow = nullptr);

} // namespace ApplicationActivation
