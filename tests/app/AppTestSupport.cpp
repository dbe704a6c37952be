/*
 * Gives each test a main interface in a new user's state and a way to answer modal alerts.
 * Constructing MainInterface drops the shared objects, the store files and the listed settings,
 * then loads the menu, wires its actions to the test delegate and makes that delegate the shared
 * application's. Settings a test needs must therefore be stored after the construction.
 */
#include "tests/app/AppTestSupport.h"

#include "platform/foundation/Defaults.h"
#include "platform/shell/Application.h"
#include "platform/shell/StatusItem.h"
#include "store/PersistentStack.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace {

// A new user's state: no store file, no stored settings.
void resetState()
{
    // The stack is destroyed before its files are removed, so no open store is left on them.
    Application::resetShared();
    StatusItem::resetSharedInstance();
    PersistentStack::resetSharedInstance();
    const QString store = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          "/jotmark-notes/PageletCloud.sqlite";
    // SQLite keeps recent writes in the -wal file, with -shm as its index, so both go along with
    // the store.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(store + suffix);
    // The shared defaults stay (the shortcut binder holds them); the user's values go.
    for (const char *key :
         {"markdownEnabled", "editorFontName", "editorFontSize", "hideDocIconKey",
          "quitWhenClosingEnabledKey", "nvAltModeEnabledKey", "selectedMarkdownStyleKey",
          "customShortcutEnabled", "quickAddEnabledKey", "customShortcut", "quicAddcustomShortcut",
          "SortModeDefaultsKey", "CurrentThemeDefaultsKey", "firtsRUN11Completed",
          "NSApplicationCrashOnExceptions", "feedbackAddress", "helpSite"})
        Defaults::standard().removeObjectForKey(key);
}

} // namespace

MainInterface::MainInterface()
{
    // Must come first: it resets the shared application, which would lose a delegate and window
    // set earlier.
    resetState();
    menu.setupUi(&window);
    delegate.setWindow(&window);
    delegate.setSplitView(menu.splitView);
    MenuActions::connectActions(&window, &delegate, &delegate);
    Application::shared().setDelegate(&delegate);
    Application::shared().setMainWindow(&window);
}

MainInterface::~MainInterface()
{
    // Runs before the members are destroyed, so the shared application does not keep a pointer to
    // a dead delegate.
    Application::shared().setDelegate(nullptr);
}

QAction *MainInterface::action(const QString &name) const
{
    return window.findChild<QAction *>(name);
}

QList<QAction *> MainInterface::actionsTagged(int tag) const
{
    QList<QAction *> tagged;
    for (QAction *item : window.findChildren<QAction *>()) {
        // Actions without a tag property are left out rather than matched by whatever tag() gives
        // for them.
        if (item->property("tag").isValid() && MenuActions::tag(item) == tag)
            tagged.append(item);
    }
    return tagged;
}

// Call it before the command that opens the alert, since a modal alert blocks the caller; the
// timer fires inside the alert's own event loop. `message` must stay valid until the alert is
// answered.
void MainInterface::answerNextAlert(const QString &buttonText, QString *message)
{
    auto *poll = new QTimer(qApp);
    // Counts only ticks with an alert open: 300 ticks of 10 ms are about 3 seconds, and the next
    // one rejects the box.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, buttonText, message, ticks] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // A button that never shows must not leave the test waiting forever.
        if (++*ticks > 300) {
            poll->deleteLater();
            poll->stop();
            box->reject();
            return;
        }
        if (message)
            *message = box->text() + "\n" + box->informativeText();
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == buttonText) {
                // Stopped before the click, so this timer cannot answer another alert that the
                // click opens.
                poll->deleteLater();
                poll->stop();
                button->click();
                return;
            }
        }
    });
    poll->start(10);
}
