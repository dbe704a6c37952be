#pragma once

#include <QApplication>

// The QApplication of the program: an exception that escapes an event handler goes to the
// crash reporter when it crashes on exceptions, and is logged and dropped otherwise.
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
