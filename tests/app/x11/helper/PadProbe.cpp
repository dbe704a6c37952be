// The quick-note pad as the application sets it up (status item, preferences controller with
// its global shortcuts), driven over standard input by the X11 tests and reporting on standard
// output. Commands, one a line:
//   state                      prints "state shown=<0|1> tray=<0|1> icon=x,y,w,h window=x,y,w,h
//                              notes=<n> text=<the editor's text, percent-encoded>"
//   bool <key> <0|1>           stores a boolean default
//   record <key> <code> <flags> stores a shortcut record
//   problem <key>              prints the binder's problem with the key's shortcut
//   mainwindow <regular|accessory> shows a main window under that policy, prints its id
//   preferences                shows the preferences window
//   quit
#include "app/DraftsPadViewController.h"
#include "app/ShortCutSettings.h"
#include "editor/CTextView.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/shell/ActivationPolicy.h"
#include "platform/shell/ShortcutBinder.h"
#include "platform/shell/ShortcutRecord.h"
#include "platform/shell/StatusItem.h"
#include "store/PersistentStack.h"

#include <QApplication>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QTextStream>
#include <QUrl>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

void reply(const QString &line)
{
    // std::endl flushes each line. Standard output to a pipe is block-buffered, so without the
    // flush the test would wait for an answer still held in this process.
    std::cout << line.toStdString() << std::endl;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("jotmark-notes");
    // Checked after QApplication is built, because its constructor takes the options Qt knows,
    // such as -platform, out of argc and argv. What is left must hold the data folder in argv[1].
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    Defaults &defaults = Defaults::standard();
    defaults.registerDefaults(
        {{"markdownEnabled", true}, {"editorFontName", "Avenir"}, {"editorFontSize", 14}});
    PersistentStack stack(QString::fromLocal8Bit(argv[1]));
    ShortCutSettings settings;

    StatusItem &item = StatusItem::sharedInstance();
    item.setWindowTransition(StatusItem::WindowTransition::SlideAndFade);
    auto pad = DraftsPadViewController::viewController();
    pad->setManagedObjectContext(stack.managedObjectContext());
    // The std::move below gives the pad away, so pad must not be used after it. The lambdas use
    // this plain pointer, which is valid only while the status item keeps the pad.
    DraftsPadViewController *padController = pad.get();
    QObject::connect(padController, &DraftsPadViewController::showPreferences,
                     [&settings](QObject *) { settings.showWindow(); });
    const QIcon icon(ResourceBundle::main().pathForResource("statusbar-icon", "svg", "images"));
    item.presentStatusItemWithImage(icon, std::move(pad));
    // These lines are sent when the window shows or goes, not as answers to commands, so a reader
    // waiting for a reply has to expect them in between.
    QObject::connect(&item, &StatusItem::windowDidShow, [] { reply("event shown"); });
    QObject::connect(&item, &StatusItem::windowDidDismiss, [] { reply("event dismissed"); });

    QSocketNotifier input(0, QSocketNotifier::Read);
    std::unique_ptr<QMainWindow> mainWindow;
    // A blank line gives an empty command, and a bool, record, problem or mainwindow command with
    // the wrong number of words fails its size test. Both end in the error reply.
    const auto handle = [&](const std::string &raw) {
        const QStringList words = QString::fromStdString(raw).split(' ', Qt::SkipEmptyParts);
        const QString command = words.value(0);
        if (command == "state") {
            const auto notes =
                stack.managedObjectContext()->countForFetchRequest(FetchRequest("Note"));
            const QString text = QString::fromLatin1(
                QUrl::toPercentEncoding(padController->noteTextView()->string()));
            // The text goes in last because its percent codes look like place markers: a later
            // arg() call could take the %20 of "a%20b" for one. A count that could not be made
            // shows as notes=-1.
            reply(QStringLiteral("state shown=%1 tray=%2 icon=%3 window=%4 notes=%5 text=%6")
                      .arg(item.isStatusItemWindowShown() && item.window()->isVisible() ? 1 : 0)
                      .arg(item.hasTrayIcon() ? 1 : 0)
                      .arg(rectText(item.iconGeometry()))
                      .arg(rectText(item.window()->geometry()))
                      .arg(notes.value_or(-1))
                      .arg(text));
        } else if (command == "bool" && words.size() == 3) {
            defaults.setBool(words[2] == "1", words[1]);
            defaults.synchronize();
            reply("ok");
        } else if (command == "record" && words.size() == 4) {
            // toLongLong reads decimal and gives 0 for anything else, so a code written as 0x31 is
            // stored as 0.
            defaults.setData(
                ShortcutRecord(words[2].toLongLong(), words[3].toLongLong()).archivedData(),
                words[1]);
            defaults.synchronize();
            reply("ok");
        } else if (command == "problem" && words.size() == 2) {
            reply("problem " + ShortcutBinder::sharedBinder().problemForDefaultsKey(words[1]));
        } else if (command == "mainwindow" && words.size() == 2) {
            // Any word but accessory selects the regular policy. It is set before the window
            // exists, so the window is made and shown under it.
            ActivationPolicy::setActivationPolicy(words[1] == "accessory"
                                                      ? ActivationPolicy::Policy::Accessory
                                                      : ActivationPolicy::Policy::Regular);
            mainWindow = std::make_unique<QMainWindow>();
            mainWindow->resize(400, 300);
            ActivationPolicy::manageWindow(mainWindow.get());
            mainWindow->show();
            reply(QStringLiteral("window %1").arg(mainWindow->winId()));
        } else if (command == "preferences") {
            settings.showWindow();
            reply("ok");
        } else if (command == "quit") {
            app.quit();
        } else {
            reply("error unknown command");
        }
    };
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        // Lines already buffered by the stream raise no further notification: take them all.
        do {
            std::string raw;
            // getline blocks the event loop until the line is complete, so a command must be sent
            // together with its line break. End of input also ends the probe, which therefore does
            // not outlive a test that closes the pipe.
            if (!std::getline(std::cin, raw)) {
                app.quit();
                return;
            }
            handle(raw);
        } while (std::cin.rdbuf()->in_avail() > 0);
    });
    reply("ready");
    const int status = app.exec();
    mainWindow.reset();
    // The pad given to the status item works on the stack's context, so the item is reset here,
    // while the stack, the settings and the application still exist. Those are destroyed when main
    // returns.
    StatusItem::resetSharedInstance();
    return status;
}
