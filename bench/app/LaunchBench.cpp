// app-launch-bench: how long the application takes from being started to a usable window (the
// notes list painted, with the editor painted showing a note) and its resident memory then,
// with an empty store (the first run, which adds the two sample notes) and with 100,000 notes
// of about 1 KB. Every launch is a new process that runs the application's own start-up
// (applicationMain) and reports when both views have painted. The baseline, measured in the same
// run, is a bare Qt window with a list and a text editor started the same way.
//
//   app-launch-bench [--notes 100000] [--launches 7]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "bench/support/BenchMeasures.h"
#include "app/ApplicationMain.h"
#include "editor/CTextView.h"
#include "library/NotesListView.h"
#include "platform/foundation/Defaults.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "store/Note.h"
#include "store/PersistentStack.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Marks a process as a launched child. Its value, "baseline" or "app", tells main which window to
// start, and any non-empty value installs the paint probe.
constexpr char kChildMode[] = "JM_LAUNCH_BENCH_CHILD";

// The kernel gives the size in kB: from "VmRSS:   51234 kB" the text after the label is trimmed
// and cut at the space, leaving 51234. Without a readable status file or such a line the result is
// -1.
long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Watches paints in the child: once a list and an editor that shows text have both painted,
// prints the resident size and ends the process.
class FirstPaintProbe : public QObject {
protected:
    // Installed on the application object, so it sees the events of every widget. It returns false
    // throughout and therefore holds none back.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        // Item views and text editors paint on their viewport, so the paint event arrives there
        // and the view itself is the viewport's parent.
        QWidget *viewport = qobject_cast<QWidget *>(watched);
        QWidget *owner = viewport ? viewport->parentWidget() : nullptr;
        // The application's list and the baseline's plain one both count, so one probe serves both
        // modes.
        if ((qobject_cast<NotesListView *>(owner) || qobject_cast<QListWidget *>(owner)) &&
            owner->isVisible())
            m_listPainted = true;
        // An editor that paints while still empty doesn't count; the clock runs until a note's
        // text is there.
        if (auto *editor = qobject_cast<QPlainTextEdit *>(owner);
            editor && editor->isVisible() && !editor->document()->isEmpty())
            m_editorPainted = true;
        // The two may paint in either order and in different events, so each flag stays set once
        // reached.
        if (m_listPainted && m_editorPainted) {
            std::printf("painted %ld\n", residentKilobytes());
            // Standard output is a pipe here and thus buffered, and _Exit doesn't flush it;
            // without this the parent would never get the line. Leaving through _Exit also keeps
            // shutdown work out of the run.
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }

private:
    bool m_listPainted = false;
    bool m_editorPainted = false;
};

void installProbe()
{
    if (!qEnvironmentVariableIsEmpty(kChildMode))
        qApp->installEventFilter(new FirstPaintProbe);
}
// Qt calls this while the application object is being constructed, so the probe gets into
// applicationMain's own start-up without a hook there. In the parent the variable is unset and
// nothing is installed.
Q_COREAPP_STARTUP_FUNCTION(installProbe)

int runBaselineWindow(int argc, char **argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    auto *central = new QWidget;
    auto *layout = new QHBoxLayout(central);
    auto *list = new QListWidget;
    for (int i = 0; i < 20; ++i)
        list->addItem(QStringLiteral("Note %1").arg(i));
    layout->addWidget(list);
    auto *editor = new QPlainTextEdit(QStringLiteral("Hello!\nThis is a note."));
    layout->addWidget(editor);
    window.setCentralWidget(central);
    window.resize(1040, 680);
    window.show();
    return application.exec();
}

// A store of `count` notes of about 1 KB, past its first run, in `home`'s data folder.
bool fillStore(const QString &home, int count)
{
    // Set before the defaults are reset and written. The folders match those launchOnce gives its
    // children, so a child started with this home finds these settings and this store.
    qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    Defaults::resetStandard();
    Defaults::standard().setBool(true, QStringLiteral("firtsRUN11Completed"));
    Defaults::standard().setInteger(400, QStringLiteral("SortModeDefaultsKey"));
    Defaults::standard().synchronize();
    PersistentStack stack(home + "/data/jotmark-notes");
    ManagedObjectContext *context = stack.managedObjectContext();
    // One line is 56 characters with its line break, so 17 of them make 952; with the title line a
    // note comes to roughly 1 KB.
    const QString body =
        QString(QStringLiteral("Some words of a note, a line of about sixty characters.\n"))
            .repeated(17);
    // Notes are stamped one minute apart from three years ago, so 100,000 of them span about 69
    // days, each with its own time and all in the past.
    const QDateTime start = QDateTime::currentDateTime().addYears(-3);
    for (int i = 0; i < count; ++i) {
        auto *note = qobject_cast<Note *>(context->insertNewObjectForEntityForName("Note"));
        if (!note)
            return false;
        note->setNoteText(QStringLiteral("Note number %1\n").arg(i) + body);
        note->setTimeStamp(start.addSecs(i * 60));
        // Saving in batches keeps the number of unsaved records bounded. With 100,000 notes it
        // happens five times, and the save after the loop covers the remainder of other counts.
        if ((i + 1) % 20000 == 0 && !context->save())
            return false;
    }
    return context->save();
}

// The -1 values mean that no paint was reported; measure tests the time for that.
struct Launch {
    double milliseconds = -1;
    long residentKilobytes = -1;
};

Launch launchOnce(const QString &program, const QString &mode, const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildMode, mode);
    // Everything the child looks up by these variables lies under the given home, so it uses the
    // prepared store and settings instead of the user's own.
    environment.insert("HOME", home);
    environment.insert("XDG_DATA_HOME", home + "/data");
    environment.insert("XDG_CONFIG_HOME", home + "/config");
    environment.insert("XDG_STATE_HOME", home + "/state");
    environment.insert("XDG_RUNTIME_DIR", home + "/run");
    QDir().mkpath(home + "/run");
    // The runtime folder has to be accessible to its owner only; Qt complains about wider
    // permissions.
    QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess child;
    child.setProcessEnvironment(environment);
    // The child's errors appear on this process's error stream, while its standard output stays a
    // pipe to be read below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    // Started just before the child, so creating the process and loading its libraries count
    // towards the time.
    timer.start();
    child.start(program, {});
    Launch launch;
    // Each wait lasts up to 30 seconds and fails on a timeout or when the child ends without
    // further output; the result then keeps its -1. Lines without the prefix are passed over.
    while (child.waitForReadyRead(30000)) {
        const QByteArray line = child.readLine().trimmed();
        if (line.startsWith("painted ")) {
            launch.milliseconds = double(timer.nsecsElapsed()) / 1e6;
            launch.residentKilobytes = line.mid(8).toLong();
            break;
        }
    }
    // A child that painted ends by itself; one still running after ten more seconds is killed.
    child.waitForFinished(10000);
    if (child.state() != QProcess::NotRunning)
        child.kill();
    return launch;
}

struct Figures {
    double medianMs = 0;
    double worstMs = 0;
    double residentMB = 0;
};

Figures measure(const QString &program, const QString &mode, const QString &home, int launches,
                bool freshEachTime)
{
    std::vector<double> times;
    long resident = 0;
    for (int i = 0; i < launches; ++i) {
        QString folder = home;
        // Made anew in each pass and removed at its end, when the child is done with it, so each
        // launch that uses it is a first run.
        QTemporaryDir fresh;
        if (freshEachTime)
            folder = fresh.path();
        const Launch launch = launchOnce(program, mode, folder);
        // One launch without a paint ends the whole benchmark, so no figure rests on fewer
        // launches than asked for.
        if (launch.milliseconds < 0) {
            std::fprintf(stderr, "a %s launch never painted\n", qPrintable(mode));
            std::exit(1);
        }
        times.push_back(launch.milliseconds);
        resident = std::max(resident, launch.residentKilobytes);
    }
    std::sort(times.begin(), times.end());
    // Needs at least one launch, which main makes sure of. Of 7 sorted times, index 3 is the
    // middle one; of an even number, the upper of the two middle ones is taken. The memory figure
    // is the largest seen, turned from kB into MB.
    return {times[times.size() / 2], times.back(), double(resident) / 1024};
}

void report(const char *name, const Figures &figures, const Figures &baseline)
{
    std::printf("%-34s median %7.1f ms  worst %7.1f ms  (%.2fx baseline)  resident %6.1f MB "
                "(%.2fx baseline)\n",
                name, figures.medianMs, figures.worstMs, figures.medianMs / baseline.medianMs,
                figures.residentMB, figures.residentMB / baseline.residentMB);
}

} // namespace

int main(int argc, char **argv)
{
    // Checked before anything else, because a child creates its own application object and a
    // process can have only one.
    const QByteArray mode = qgetenv(kChildMode);
    if (mode == "baseline")
        return runBaselineWindow(argc, argv);
    if (mode == "app")
        return applicationMain(argc, argv);

    // Must come before the application object, which picks its platform when constructed.
    bench::useOffscreenPlatformUnlessSet();
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName("jotmark-notes");
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption notes("notes", "Notes in the large store.", "count", "100000");
    const QCommandLineOption launches("launches", "Launches per figure.", "count", "7");
    parser.addOptions({notes, launches});
    parser.process(application);
    const int noteCount = parser.value(notes).toInt();
    const int launchCount = std::max(1, parser.value(launches).toInt());
    const QString program = QCoreApplication::applicationFilePath();

    QTemporaryDir large;
    std::printf("Filling a store with %d notes of about 1 KB...\n", noteCount);
    std::fflush(stdout);
    QElapsedTimer fill;
    fill.start();
    if (!fillStore(large.path(), noteCount)) {
        std::fprintf(stderr, "cannot fill the store\n");
        return 1;
    }
    std::printf("  filled in %.1f s\n\n", double(fill.elapsed()) / 1000);

    // With a fresh folder for each launch the path passed here goes unused; only the last of the
    // three measurements opens the filled store.
    const Figures baseline = measure(program, "baseline", large.path(), launchCount, true);
    const Figures empty = measure(program, "app", large.path(), launchCount, true);
    const Figures full = measure(program, "app", large.path(), launchCount, false);
    std::printf("Launch to a painted list and editor, %d launches each:\n", launchCount);
    // The baseline is compared with itself, so its own line shows 1.00x.
    report("baseline (bare Qt list + editor)", baseline, baseline);
    report("empty store (first run)", empty, baseline);
    report(qPrintable(QStringLiteral("%1 notes").arg(noteCount)), full, baseline);
    return 0;
}
