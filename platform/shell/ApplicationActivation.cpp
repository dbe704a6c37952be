/*
 * Brings the main window to the front whatever state it is in, searching the top-level windows
 * when the caller names none.
 */
#include "platform/shell/ApplicationActivation.h"

#include <QApplication>
#include <QMainWindow>

namespace ApplicationActivation {

void activateIgnoringOtherApps(QWidget *mainWindow)
{
    QWidget *window = mainWindow;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (window)
            break;
        if (qobject_cast<QMainWindow *>(widget))
            window = widget;
    }
    if (!window)
        return;
    // showNormal() ends the minimised state, which show() would keep.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace ApplicationActivation
