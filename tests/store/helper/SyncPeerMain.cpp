// One computer's note store, synced through a folder, for the end-to-end test of the synced
// store: "add" saves a new note and exits; "wait" runs until a note with the text shows (or
// the time is up) and prints how long it took.
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/recordstore/FetchRequest.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "store/Note.h"
#include "store/PersistentStack.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

bool hasNote(PersistentStack &stack, const QString &text)
{
    const auto notes = stack.managedObjectContext()->executeFetchRequest(FetchRequest("Note"));
    // A failed fetch counts as an empty store, so a waiting peer just goes on until a later check
    // succeeds or the time is up.
    for (ManagedObject *n : notes.value_or(QList<ManagedObject *>{})) {
        if (qobject_cast<Note *>(n)->noteText() == text)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name is args[0], so five entries cover both folders, the command and the
    // text. The seconds of "wait" may be left out and then fall back to 60.
    if (args.size() < 5 || (args[3] != "add" && args[3] != "wait")) {
        std::fprintf(stderr, "usage: store_sync_peer <data folder> <sync folder> add <text>\n"
                             "       store_sync_peer <data folder> <sync folder> wait <text> "
                             "<seconds>\n");
        return 2;
    }
    // Set before the stack is built, so that the folder is already in place for whatever the stack
    // reads while it starts.
    Defaults::standard().setString(args[2], "syncFolderPath");
    PersistentStack stack(args[1]);
    if (!stack.syncEngine()) {
        std::fprintf(stderr, "the store is not synced\n");
        return 1;
    }
    if (args[3] == "add") {
        auto *note = qobject_cast<Note *>(
            stack.managedObjectContext()->insertNewObjectForEntityForName("Note"));
        note->setNoteText(args[4]);
        note->setTimeStamp(QDateTime::currentDateTimeUtc());
        return stack.managedObjectContext()->save() ? 0 : 1;
    }
    const QString text = args[4];
    QElapsedTimer clock;
    clock.start();
    const auto check = [&] {
        if (hasNote(stack, text)) {
            std::printf("shown after %.1f s\n", clock.nsecsElapsed() / 1e9);
            app.exit(0);
        }
    };
    NotificationCenter::defaultCenter().addObserver("kiCloudDataChanged", nullptr, &app,
                                                    [&](const Notification &) { check(); });
    // Fractions count: "2.5" gives 2500 ms. The clock and the lambdas capture locals of main by
    // reference, which stay alive because exec() returns before main does.
    QTimer::singleShot(int(args.value(5, "60").toDouble() * 1000), &app, [&] {
        std::fprintf(stderr, "not shown within %s s\n", qPrintable(args.value(5, "60")));
        app.exit(1);
    });
    // Queued instead of called directly, because exit() has no effect before exec() runs. This
    // first check finds a note that is already in the store, without waiting for a notification.
    QTimer::singleShot(0, &app, check);
    return app.exec();
}
