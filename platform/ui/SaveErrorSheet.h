#pragma once

#include <QString>

class QWidget;

// A failed save, logged and shown to the user in an alert sheet on `window` (an application-
// modal alert when there is no window). Returns at once; the alert closes itself.
void presentSaveError(QWidget *window, const QString &description);
