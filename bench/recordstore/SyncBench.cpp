// The synced store between two computers in one process, each with a store file of its own
// and one shared sync folder: the import of 10,000 notes changed on the other computer (as it
// arrives through the folder, merged and announced), and a new computer catching up on
// 100,000 notes from a snapshot and from logs alone. Each next to a baseline measured in the
// same run: the store's own import of the same changes by key, and the insert and save of the
// same notes. While an import runs, a 1 ms timer on the main thread records the longest wait.
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/recordstore/FetchRequest.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/PersistentStoreCoordinator.h"
#include "platform/recordstore/SyncEngine.h"
#include "store/Note.h"
#include "store/PersistentStack.h"
#include "bench/support/BenchMeasures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace {

QString text(QRandomGenerator &random, int index, int bytes)
{
    static const QStringList words{"river",  "lamp",  "orbit",  "cedar",  "mosaic", "quill",
                                   "harbor", "ember", "tundra", "violet", "pebble", "saffron"};
    QString result = QStringLiteral("Note %1\n").arg(index);
    while (result.size() < bytes)
        result += words[random.bounded(int(words.size()))] + ' ';
    return result;
}

// Runs the event loop until `done`, with a 1 ms timer that measures the longest gap between
// its ticks: how long the main thread was kept from its events.
double longestMainThreadWaitMs(const std::function<bool()> &done)
{
    QElapsedTimer gap;
    gap.start();
    double longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed() / 1e6);
        gap.restart();
    });
    tick.start();
    while (!done()) {
        gap.restart(); // the test itself is not a wait of the application
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    longest = std::max(longest, gap.nsecsElapsed() / 1e6);
    return longest;
}

void addNotes(PersistentStack &stack, int count, int bytes, int seed)
{
    QRandomGenerator random(seed);
    ManagedObjectContext *context = stack.managedObjectContext();
    for (int i = 0; i < count; ++i) {
        auto *note = qobject_cast<Note *>(context->insertNewObjectForEntityForName("Note"));
        note->setNoteText(text(random, i, bytes));
        note->setTimeStamp(QDateTime::currentDateTimeUtc());
    }
    if (!context->save())
        std::fprintf(stderr, "save failed\n");
}

qsizetype noteCount(PersistentStack &stack)
{
    return stack.managedObjectContext()
        ->countForFetchRequest(FetchRequest(QStringLiteral("Note")))
        .value_or(-1);
}

void row(const char *name, double ours, double baseline, const QString &note)
{
    std::printf("%-52s %10.1f ms %10.1f ms %7.2fx  peak %5ld MB, now %5ld MB  %s\n", name, ours,
                baseline, baseline > 0 ? ours / baseline : 0.0, bench::peakMemoryMB(), bench::residentMemoryMB(),
                qPrintable(note));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    QCoreApplication app(argc, argv);
    const QString container = home.path() + "/Sync";
    QDir().mkpath(container);
    Defaults::standard().setString(container, QStringLiteral("syncFolderPath"));
    int announcements = 0;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("kiCloudDataChanged"), nullptr,
                                                    nullptr,
                                                    [&](const Notification &) { ++announcements; });
    std::printf("%-52s %13s %13s %8s\n", "", "synced", "baseline", "ratio");

    // --- 10,000 notes changed on another computer
    {
        auto a = std::make_unique<PersistentStack>(home.path() + "/a");
        auto b = std::make_unique<PersistentStack>(home.path() + "/b");
        addNotes(*a, 10000, 1000, 1);
        while (noteCount(*b) < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // B shows its notes: every note fetched, the first rows read.
        auto shown = b->managedObjectContext()->executeFetchRequest(FetchRequest("Note"));
        for (int i = 0; i < 50 && i < shown->size(); ++i)
            qobject_cast<Note *>(shown->at(i))->noteText();
        const int before = announcements;
        malloc_trim(0);

        auto notes = a->managedObjectContext()->executeFetchRequest(FetchRequest("Note"));
        for (ManagedObject *n : *notes) {
            auto *note = qobject_cast<Note *>(n);
            note->setNoteText(note->noteText() + QStringLiteral(" changed"));
        }
        QElapsedTimer timer;
        timer.start();
        a->managedObjectContext()->save();
        const double saveMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        Note *firstShown = qobject_cast<Note *>(shown->first());
        const double wait = longestMainThreadWaitMs(
            [&] { return announcements > before && firstShown->noteText().endsWith(" changed"); });
        const double importMs = timer.nsecsElapsed() / 1e6;

        // Baseline: the store's own import of the same 10,000 changes by key.
        ImportedChanges changes;
        for (ManagedObject *n : *notes)
            changes.updated.append({QStringLiteral("Note"),
                                    n->objectID().key(),
                                    {{QStringLiteral("noteText"), QStringLiteral("baseline")}}});
        PersistentStack plain(home.path() + "/a-plain-copy");
        addNotes(plain, 10000, 1000, 1);
        const auto plainNotes =
            plain.managedObjectContext()->executeFetchRequest(FetchRequest("Note"));
        ImportedChanges plainChanges;
        for (ManagedObject *n : *plainNotes)
            plainChanges.updated.append(
                {QStringLiteral("Note"),
                 n->objectID().key(),
                 {{QStringLiteral("noteText"), QStringLiteral("baseline")}}});
        timer.restart();
        std::thread worker([&] {
            plain.managedObjectContext()->persistentStoreCoordinator()->importChanges(plainChanges);
        });
        worker.join();
        const double baselineMs = timer.nsecsElapsed() / 1e6;
        row("save of 10,000 changed notes (writes the log)", saveMs, 0, {});
        row("import of 10,000 changed notes, merged, announced", importMs, baselineMs,
            QStringLiteral("longest main-thread wait %1 ms").arg(wait, 0, 'f', 1));
        a.reset();
        b.reset();
        QDir(container).removeRecursively();
        QDir().mkpath(container);
    }
    malloc_trim(0);

    // --- A new computer catching up on 100,000 notes
    {
        QElapsedTimer timer;
        {
            // Notes written before syncing: the first start logs them, then makes a snapshot.
            Defaults::standard().removeObjectForKey(QStringLiteral("syncFolderPath"));
            PersistentStack source(home.path() + "/source");
            timer.start();
            addNotes(source, 100000, 1000, 2);
            row("baseline: insert + save of 100,000 notes", timer.nsecsElapsed() / 1e6, 0, {});
        }
        malloc_trim(0);
        Defaults::standard().setString(container, QStringLiteral("syncFolderPath"));
        // A device that tells it has applied none of the source's logs yet keeps them.
        std::make_unique<PersistentStack>(home.path() + "/joined-logs").reset();
        timer.restart();
        auto source = std::make_unique<PersistentStack>(home.path() + "/source");
        const double startMs = timer.nsecsElapsed() / 1e6;
        std::atomic<bool> logged = false;
        std::thread firstScan([&] {
            source->syncEngine()->scanNow(); // waits for the first scan, which logs them
            logged = true;
        });
        const double firstWait = longestMainThreadWaitMs([&] { return logged.load(); });
        firstScan.join();
        row("first start of a synced store of 100,000 notes", timer.nsecsElapsed() / 1e6, 0,
            QStringLiteral("start %1 ms, then their first logs and a snapshot; longest "
                           "main-thread wait %2 ms")
                .arg(startMs, 0, 'f', 1)
                .arg(firstWait, 0, 'f', 1));

        const auto catchUp = [&](const char *name, const QString &folder) {
            const int before = announcements;
            const long residentBefore = bench::residentMemoryMB();
            QElapsedTimer clock;
            clock.start();
            auto joined = std::make_unique<PersistentStack>(folder);
            // The notes are counted after each announcement only.
            int counted = before;
            const double wait = longestMainThreadWaitMs([&] {
                if (announcements == counted)
                    return false;
                counted = announcements;
                return noteCount(*joined) >= 100000;
            });
            row(name, clock.nsecsElapsed() / 1e6, 0,
                QStringLiteral("%1 notes, %2 announcements, longest main-thread wait %3 ms, "
                               "+%4 MB resident")
                    .arg(noteCount(*joined))
                    .arg(announcements - before)
                    .arg(wait, 0, 'f', 1)
                    .arg(bench::residentMemoryMB() - residentBefore));
        };
        catchUp("new computer catches up from the logs", home.path() + "/joined-logs");
        source.reset();
        malloc_trim(0);
        catchUp("new computer catches up from the snapshot", home.path() + "/joined-snapshot");
    }
    return 0;
}
