// notes-pane-bench: what the notes pane costs on the main thread with 100,000 notes of about
// 1 KB (10% in folders, 5% starred, 20% coloured): a sidebar switch to each entry, each sort
// mode, a search keystroke, a search typed letter by letter after a save, selecting a note and
// scrolling by a page, each with its painting; and a typed key in the pane's editor on a 1 MB
// note. Baselines measured in the same run:
//   - the search keystrokes: the store's fetches of the same predicates, alone;
//   - the typed key: the same keys typed into a bare editor (CTextView) holding the same text.
// Memory: the peak resident size from opening the store to the end of the list actions,
// against all the note text the store holds. The pane opens the store afresh, as at launch;
// --store keeps the filled store in a folder for the next run.
//
//   notes-pane-bench [--notes 100000] [--repeats 15] [--store folder]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "bench/support/BenchMeasures.h"
#include "editor/CTextView.h"
#include "library/MasterViewController.h"
#include "library/NotesListView.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "store/Folder.h"
#include "store/Note.h"
#include "store/PersistentStack.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QStringList sidebarColours = {"#ffffff", "#feea3d", "#8af0fc", "#7df283",
                                    "#f5b1b1", "#9bb5fc", "#dadada"};
// Built from `sidebarColours`, so it must stay below it: globals of one file are initialised in
// order. Twelve colours in all; with 20,000 coloured notes each gets about 1,670, which is the
// rough size of the "#feea3d" list in the sidebar test.
const QStringList palette =
    sidebarColours + QStringList{"#fadfe0", "#E1F7D5", "#F0FF00", "#C9C9FF", "#F1CBFF"};

// Adds whole words, each followed by a space or, one time in twelve, a newline, until `units` is
// reached. The longest word has 8 letters, so a request for 1000 ends at 1008 at most, within the
// 16 spare units. The search test looks for "garden": keep that word in the vocabulary, or its
// searches find nothing.
QString words(QRandomGenerator &random, int units)
{
    static const char *const vocabulary[] = {
        "note",     "meeting", "idea",   "list",   "project",  "call",   "draft",
        "remember", "buy",     "read",   "write",  "plan",     "week",   "garden",
        "kitchen",  "travel",  "budget", "review", "Markdown", "link",   "header",
        "quote",    "code",    "task",   "done",   "later",    "morning"};
    QString text;
    text.reserve(units + 16);
    while (text.size() < units) {
        text += QLatin1String(vocabulary[random.bounded(int(std::size(vocabulary)))]);
        text += random.bounded(12) == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    return text;
}

// The editor benchmark's note: prose with inline markup, lists, quotes, code and links.
QString largeNote(qsizetype units)
{
    const QString section = QStringLiteral(
        "## Section %1\n\n"
        "Some *emphasised* words, some **strong** ones and `inline code`, a link to "
        "[the docs](https://example.org/docs/%1 \"Docs\") and <https://example.org/%1>.\n\n"
        "- first item with _emphasis_\n"
        "- second item \U0001F389 with a [reference][ref%1]\n\n"
        "> A quoted line, for what someone said.\n\n"
        "    indented code line one\n\n"
        "[ref%1]: https://example.org/ref/%1\n\n");
    QString note = QStringLiteral("A large note\n\n");
    note.reserve(units + section.size() * 2);
    // arg() replaces every %1 in the section with the same number, so the link [ref3] in section 3
    // finds its definition at the end of that section, and no two sections share a definition.
    for (int i = 1; note.size() < units; ++i)
        note += section.arg(i);
    return note;
}

// Timings in milliseconds, one per repeat or key, in the order they were taken.
struct Samples {
    std::vector<double> ms;
    double median() const { return bench::percentile(ms, 0.5); }
    double p99() const { return bench::percentile(ms, 0.99); }
};

// Main-thread time of `action` with the painting of `paint`, and of every event it leaves
// queued.
double timeAction(const std::function<void()> &action, QWidget *paint)
{
    QElapsedTimer timer;
    timer.start();
    action();
    if (paint)
        paint->repaint();
    // The busy counter is read only after the direct part has ended. Events sent during the action
    // or the repaint are already in `direct` and would otherwise count twice. An action of 12 ms
    // that leaves 3 ms of queued events gives 15.
    const qint64 direct = timer.nsecsElapsed();
    const qint64 busyBefore = bench::timingApp()->busyNs();
    QCoreApplication::processEvents();
    return double(direct + (bench::timingApp()->busyNs() - busyBefore)) / 1e6;
}

void report(const char *what, const Samples &samples, const char *aim)
{
    std::printf("  %-40s median %8.2f ms  p99 %8.2f ms  %s\n", what, samples.median(),
                samples.p99(), aim);
}

// The ratio compares medians, so a few slow outliers hardly move it: 18 ms against 12 ms prints
// 1.50. A baseline median of zero prints 0.00 instead of dividing by it.
void reportRatio(const char *what, const Samples &ours, const Samples &baseline, const char *aim)
{
    std::printf("  %-40s median %8.2f ms  p99 %8.2f ms  baseline median %8.2f ms  p99 %8.2f ms"
                "  ratio %5.2f  %s\n",
                what, ours.median(), ours.p99(), baseline.median(), baseline.p99(),
                baseline.median() > 0 ? ours.median() / baseline.median() : 0.0, aim);
}

// Fills the store: `count` notes, saved.
qint64 fillStore(ManagedObjectContext *context, int count)
{
    // A fixed seed, so the same count gives the same notes in each run. The draws below share this
    // one generator: adding, dropping or moving one changes all the notes after it, and results no
    // longer compare with earlier runs.
    QRandomGenerator random(42);
    QList<Folder *> folders;
    for (int i = 0; i < 10; ++i) {
        auto *folder = qobject_cast<Folder *>(context->insertNewObjectForEntityForName("Folder"));
        folder->setFolderName(QStringLiteral("Folder %1").arg(i));
        folders.append(folder);
    }
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
    qint64 units = 0;
    for (int i = 0; i < count; ++i) {
        auto *note = qobject_cast<Note *>(context->insertNewObjectForEntityForName("Note"));
        const QString text = words(random, 1000);
        units += text.size();
        note->setNoteText(text);
        // Up to 100,000,000 seconds is a little over three years, so the dates fall between
        // January 2020 and March 2023, in no relation to the order of insertion.
        note->setTimeStamp(start.addSecs(qint64(random.bounded(100000000))));
        // One note in ten goes into one of the ten folders: with 100,000 notes, about 1,000 in
        // each.
        if (random.bounded(10) == 0)
            note->setFolder(folders[random.bounded(int(folders.size()))]);
        if (random.bounded(20) == 0)
            note->setFavorite(1);
        if (random.bounded(5) == 0)
            note->setNoteColor(QColor::fromString(palette[random.bounded(int(palette.size()))]));
    }
    // One save for all the notes. On failure -1 is returned, which the caller tells from a real
    // count by its sign and turns into exit code 1.
    if (!context->save()) {
        std::fprintf(stderr, "could not save the notes\n");
        return -1;
    }
    return units;
}

struct Typing {
    Samples perKey;
};

// Bursts of ten keys 40 ms apart and a pause, into the middle of the text, as the editor
// benchmark types; each key counts every main-thread event until the next key.
Typing type(TextView &view, int bursts)
{
    // The caret is placed and scrolled into view first, and the short run lets that painting
    // finish, so that the first key does not pay for it.
    view.setSelectedRange({view.length() / 2, 0});
    view.centerCursor();
    view.setFocus();
    bench::runFor(50);
    Typing result;
    const QString letters = QStringLiteral("markdown ");
    // Counts on across the bursts. The string has 9 characters and a burst 10 keys, so each burst
    // starts one letter further on: the first with "m", the second with "a".
    int letter = 0;
    for (int burst = 0; burst < bursts; ++burst) {
        for (int key = 0; key < 10; ++key) {
            // The sample is the growth of the busy counter from here to the end of the wait below,
            // so the waiting itself adds nothing, while work the editor puts off for a few
            // milliseconds is still charged to this key.
            const qint64 busyBefore = bench::timingApp()->busyNs();
            const QString text = letters.mid(letter++ % letters.size(), 1);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
            QApplication::sendEvent(&view, &press);
            QApplication::sendEvent(&view, &release);
            // The last key of a burst is followed by the pause, so its sample also takes in work
            // that starts only once typing stops.
            bench::runFor(key + 1 < 10 ? 40 : 450);
            result.perKey.ms.push_back(double(bench::timingApp()->busyNs() - busyBefore) / 1e6);
        }
    }
    return result;
}

// The text of every note, in UTF-16 code units.
qint64 storedTextUnits(ManagedObjectContext *context)
{
    qint64 units = 0;
    // A fetch that fails counts as no notes and gives 0. The cast holds because the request asks
    // for the Note entity alone.
    const auto notes = context->executeFetchRequest(FetchRequest("Note"));
    for (ManagedObject *record : notes.value_or(QList<ManagedObject *>()))
        units += static_cast<Note *>(record)->noteText().size();
    return units;
}

int run(int noteCount, int repeats, const QString &storeFolder)
{
    // Declared before the stacks, so it is destroyed, and its folder removed, only after they have
    // closed. With --store it is created but not used.
    QTemporaryDir temporary;
    const QString folder = storeFolder.isEmpty() ? temporary.path() : storeFolder;
    qint64 textUnits = 0;
    {
        // Filled in a stack of its own, so that the pane below starts as after a launch.
        PersistentStack filling(folder);
        ManagedObjectContext *context = filling.managedObjectContext();
        const auto stored = context->countForFetchRequest(FetchRequest("Note"));
        // Filled only when no notes are found, so a kept store wins over --notes: one holding
        // 100,000 notes is used whole even with --notes 500.
        if (stored.value_or(0) == 0) {
            std::printf("Filling the store with %d notes of about 1 KB...\n", noteCount);
            std::fflush(stdout);
            QElapsedTimer fillTimer;
            fillTimer.start();
            if (fillStore(context, noteCount) < 0)
                return 1;
            std::printf("  filled in %.1f s\n", double(fillTimer.elapsed()) / 1000);
        }
        // Measured from the store, not taken from fillStore's result, because a store kept from an
        // earlier run is not filled again.
        textUnits = storedTextUnits(context);
        // `stored` was counted before the filling, so when it is zero the number just written is
        // printed instead. Each unit is two bytes: 100 million units print as 200.0 MB.
        std::printf("%lld notes in the store; %.1f MB of note text (UTF-16)\n",
                    static_cast<long long>(stored.value_or(0) ? *stored : noteCount),
                    double(textUnits) * 2 / 1e6);
    }
    malloc_trim(0); // what the filling held goes back to the system
    // Comes after the filling stack is gone and its memory is given back. Reset any earlier, the
    // peak would be that of the filling, not of the pane.
    bench::resetPeakResident();
    const long residentBefore = bench::residentMemoryMB();
    PersistentStack stack(folder);
    ManagedObjectContext *context = stack.managedObjectContext();

    // The editor settings and the sort mode are in place before the controller exists, so the pane
    // does not start with other values and change over during a timed action.
    Defaults::standard().registerDefaults(
        {{"markdownEnabled", true}, {"editorFontName", "DejaVu Sans"}, {"editorFontSize", 14}});
    Defaults::standard().setInteger(400, "SortModeDefaultsKey");

    MasterViewController controller;
    controller.setManagedObjectContext(context);
    QWidget window;
    window.resize(1000, 800);
    QWidget *pane = controller.view();
    pane->setParent(&window);
    pane->resize(1000, 800);
    window.show();
    bench::runFor(50);
    NotesListView *table = controller.notesTableView();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Plays the part of the sidebar by posting its two notifications, the folder ahead of the
    // selection. The folder travels as a QObject pointer, the type a receiver has to ask the
    // variant for; without a folder the variant is invalid.
    const auto select = [&](const QString &identifier, Folder *folderRecord) {
        center.post("CurrentFolderDidChange",
                    folderRecord ? QVariant::fromValue(static_cast<QObject *>(folderRecord))
                                 : QVariant());
        center.post("JMSourceListSelectionDidChange", identifier);
    };
    FetchRequest folders("Folder");
    // The request has no sort order, so this is whichever folder comes first. value(0) gives null
    // when the list is empty.
    auto *firstFolder = static_cast<Folder *>(context->executeFetchRequest(folders)->value(0));

    std::printf("\nList actions (%d repeats each; aim: under 30 ms; baseline: the store's fetch "
                "alone)\n",
                repeats);
    struct Entry {
        const char *name;
        QString identifier;
        Folder *folder;
    };
    const std::vector<Entry> entries{
        {"sidebar: All Notes", "allnotes", nullptr},  {"sidebar: Inbox", "inbox", nullptr},
        {"sidebar: Favorites", "favorites", nullptr}, {"sidebar: a colour", "#feea3d", nullptr},
        {"sidebar: More", "more", nullptr},           {"sidebar: a folder", "1", firstFolder}};
    // The store's part: the same fetch, alone.
    const auto fetchAlone = [&](const QString &identifier) {
        // No widget is passed, so nothing is repainted here. Building the predicate is part of the
        // time, along with the fetch.
        return timeAction(
            [&] {
                (void)controller.fetchNotesWithPredicate(
                    controller.getFilterPredicateByFolderIdentifier(identifier));
            },
            nullptr);
    };
    for (const Entry &entry : entries) {
        Samples samples, fetched;
        for (int i = 0; i < repeats; ++i) {
            // Away and back, so that each switch fetches anew.
            select(QStringLiteral("favorites"), nullptr);
            // The switch and its baseline take turns, so both see the machine and the store in
            // much the same state.
            samples.ms.push_back(
                timeAction([&] { select(entry.identifier, entry.folder); }, table->viewport()));
            fetched.ms.push_back(fetchAlone(entry.identifier));
        }
        char name[64];
        // Read while the entry is still selected, so the number is the length of the list just
        // timed.
        std::snprintf(name, sizeof name, "%s (%lld rows)", entry.name,
                      static_cast<long long>(controller.notesArray().size()));
        reportRatio(name, samples, fetched, "");
    }

    select("allnotes", nullptr);
    // The order matters for what follows: the last mode is 400, the one the pane was opened with,
    // so the later tests run with that sorting again.
    for (const qint64 mode : {100, 200, 300, 400}) {
        Samples samples, fetched;
        for (int i = 0; i < repeats; ++i) {
            samples.ms.push_back(timeAction(
                [&] {
                    // Writing the mode alone is not counted on to re-sort the list; the
                    // notification after it tells the pane. From the second repeat on the mode is
                    // already set, and the time is that of the pane's answer to the notification.
                    Defaults::standard().setInteger(mode, "SortModeDefaultsKey");
                    center.post("ChangeNoteSortOrder");
                },
                table->viewport()));
            fetched.ms.push_back(fetchAlone(QStringLiteral("allnotes")));
        }
        char name[64];
        std::snprintf(name, sizeof name, "sort mode %lld (all notes)",
                      static_cast<long long>(mode));
        reportRatio(name, samples, fetched, "");
    }

    {
        Samples typed, fetched;
        QLineEdit *field = controller.searchField();
        const QString query = QStringLiteral("garden");
        for (int i = 0; i < repeats; ++i) {
            field->clear();
            // Puts in "garde" outside the timer, so that only the final "n" and the search it sets
            // off are timed.
            field->setText(query.left(query.size() - 1));
            typed.ms.push_back(timeAction(
                [&] {
                    const QString key = query.right(1);
                    // QLineEdit inserts the text a key event carries, so the key code can stay
                    // unknown.
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
                    QApplication::sendEvent(field, &press);
                },
                table->viewport()));
            fetched.ms.push_back(timeAction(
                [&] {
                    FetchRequest request("Note");
                    request.predicate = Predicate::withFormat("(noteText CONTAINS[c] %@)", {query});
                    request.sortDescriptors = {{"timeStamp", false}};
                    (void)context->executeFetchRequest(request);
                },
                nullptr));
        }
        char name[64];
        // Taken before the field is cleared, while the list still shows the result. Nearly every
        // filled note matches, since each draws some 160 words from a vocabulary of 27.
        std::snprintf(name, sizeof name, "search keystroke (%lld hits)",
                      static_cast<long long>(controller.notesArray().size()));
        reportRatio(name, typed, fetched, "baseline: the store's fetch alone");
        field->clear();

        // A search typed letter by letter from the Inbox after a save, so that nothing the
        // store kept of earlier walks and lookups holds: each keystroke of 3 or more letters.
        select("inbox", nullptr);
        // A note of its own to change, so that the saves below alter none of the filled notes.
        auto *scratch = qobject_cast<Note *>(context->insertNewObjectForEntityForName("Note"));
        // The number makes the text differ at each call, so each save has a real change to write.
        // Repeat 3 passes 6 ahead of the typing and 7 ahead of the baseline's fetches.
        const auto saveAChange = [&](int i) {
            scratch->setNoteText(QStringLiteral("scratch %1").arg(i));
            context->save();
        };
        const auto typeKey = [&](QChar key) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(key));
            QApplication::sendEvent(field, &press);
        };
        const auto fetchContaining = [&](const QString &needle) {
            FetchRequest request("Note");
            request.predicate = Predicate::withFormat("(noteText CONTAINS[c] %@)", {needle});
            request.sortDescriptors = {{"timeStamp", false}};
            (void)context->executeFetchRequest(request);
        };
        // The first two letters are typed, or fetched, but not timed. "garden" leaves four timed
        // letters a repeat, so 15 repeats give 60 samples on either side.
        constexpr int untimedLetters = 2;
        Samples afterSave, afterSaveFetched;
        for (int i = 0; i < repeats; ++i) {
            field->clear();
            saveAChange(2 * i);
            for (int k = 0; k < query.size(); ++k) {
                if (k < untimedLetters)
                    typeKey(query[k]);
                else
                    afterSave.ms.push_back(
                        timeAction([&] { typeKey(query[k]); }, table->viewport()));
            }
            // A second save, so that the baseline also starts from a store that has just changed
            // and gains nothing from the searches the pane has made. It then fetches for the same
            // growing prefixes: "g", "ga", "gar" and so on.
            saveAChange(2 * i + 1);
            for (int k = 0; k < query.size(); ++k) {
                if (k < untimedLetters)
                    fetchContaining(query.left(k + 1));
                else
                    afterSaveFetched.ms.push_back(
                        timeAction([&] { fetchContaining(query.left(k + 1)); }, nullptr));
            }
        }
        reportRatio("search typed after a save, 3+ letters", afterSave, afterSaveFetched,
                    "baseline: the store's fetch alone");
        field->clear();
        // Deleted and saved, so that a kept store does not gain a note with each run.
        context->deleteObject(scratch);
        context->save();
    }

    select("allnotes", nullptr);
    {
        Samples samples;
        // Seeded, so that each run selects the same rows in the same order.
        QRandomGenerator random(7);
        for (int i = 0; i < repeats; ++i) {
            const int row = random.bounded(30);
            // Repaints the whole pane, not just the list as the tests above do, because a new
            // selection changes the editor too.
            samples.ms.push_back(timeAction([&] { table->selectRow(row); }, pane));
        }
        report("selecting a note", samples, "");
    }
    {
        Samples samples;
        QScrollBar *bar = table->verticalScrollBar();
        // Four times the repeats, as one page is a small step. The bar stops at its maximum, so in
        // a short list the last steps may not move at all.
        for (int i = 0; i < repeats * 4; ++i)
            samples.ms.push_back(timeAction([&] { bar->setValue(bar->value() + bar->pageStep()); },
                                            table->viewport()));
        report("scrolling the list by a page", samples, "");
    }
    // Read before the large note is made, so the typing test has no part in the memory figures.
    const long residentAfter = bench::residentMemoryMB();
    const long peak = bench::peakResidentSinceResetMB();
    // In units of 1024 * 1024 bytes, unlike the line printed after the filling: 100 million code
    // units are 200.0 MB there and 190.7 here.
    const double textMB = double(textUnits) * 2 / (1024.0 * 1024.0);
    std::printf("\nMemory (aim: under 2x the note text): resident %ld MB before the pane, %ld MB "
                "after the list actions, peak %ld MB; all note text %.1f MB (UTF-16); peak "
                "%.2fx the note text\n",
                residentBefore, residentAfter, peak, textMB,
                textMB > 0 ? double(peak) / textMB : 0.0);

    std::printf("\nTyping on a 1 MB note (bursts of 10 keys 40 ms apart; aim: within 1.2x)\n");
    const QString big = largeNote(1000 * 1000);
    auto *bigNote = qobject_cast<Note *>(context->insertNewObjectForEntityForName("Note"));
    bigNote->setNoteText(big);
    // Dated ten years ahead, later than all the filled notes, because the selection of row 0 below
    // relies on this note being at the top of the list.
    bigNote->setTimeStamp(QDateTime::currentDateTime().addYears(10));
    context->save();
    Defaults::standard().setInteger(400, "SortModeDefaultsKey");
    select("allnotes", nullptr);
    table->selectRow(0);
    // Time for the pane to load and style the text, so that this work does not land in the first
    // keys' samples.
    bench::runFor(500);
    const Typing inPane = type(*controller.noteTextView(), 8);

    QWidget bareWindow;
    bareWindow.resize(1000, 800);
    auto *bare = new CTextView(&bareWindow);
    // Half the pane's width and height, 500 by 400, since the editor in the pane has only a part
    // of it. Font, text and typing are the same as in the pane, so what differs is the work of the
    // pane around the editor.
    bare->resize(pane->size() / 2);
    bare->changeFont1(controller.noteTextView()->font());
    bare->setString(big);
    bareWindow.show();
    bench::runFor(500);
    const Typing alone = type(*bare, 8);
    reportRatio("typed key in the pane", inPane.perKey, alone.perKey, "baseline: the bare editor");
    // The store is left as it was filled, for the next run with --store.
    context->deleteObject(bigNote);
    // The large note goes with all that was typed into it. Without this save it would still be in
    // a kept store and count as note text in the next run.
    context->save();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    bench::useOffscreenPlatformUnlessSet();
    QTemporaryDir home;
    // Both folders are set before the application starts and point into a temporary folder, so
    // that settings and data looked up through these variables are not the user's own.
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    // Has to be this class and not a plain QApplication: the timings above read their busy time
    // from it through timingApp().
    bench::TimingApplication app(argc, argv);
    QCoreApplication::setApplicationName("jotmark-notes");
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption notes("notes", "Number of notes.", "count", "100000");
    const QCommandLineOption repeats("repeats", "Repeats of each list action.", "count", "15");
    const QCommandLineOption store("store",
                                   "Folder of the store to use; filled first when it holds no "
                                   "notes (default: a temporary folder).",
                                   "folder");
    parser.addOptions({notes, repeats, store});
    parser.process(app);
    // toInt() gives 0 for text that is not a number, so "--repeats abc" runs one repeat, as do
    // zero and negative values.
    return run(std::max(1, parser.value(notes).toInt()), std::max(1, parser.value(repeats).toInt()),
               parser.value(store));
}
