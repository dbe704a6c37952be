// editor-bench: what typing and highlighting cost on the main thread of the note editor, on
// large notes. Each figure comes with a baseline measured in the same run:
//   - per typed key: the same keys typed into a plain text view without a highlighter;
//   - end of typing to restyled visible text: the highlighter's wait after the last key;
//   - whole-text highlighting: the parse alone, on one thread, of the same text;
//   - typing right after opening: the same keys typed into a plain text view;
//   - a large paste: the same paste into a plain QPlainTextEdit;
//   - key latency (delivery to painted, keys posted from another thread): a plain text view;
//   - a key right after the text was read out, as a save does: the same key without the read;
//   - a key right after a parse starts: the same key without the parse;
//   - notes of long lines (one line, five lines, lines without spaces: opening, typing, paging
//     down) and memory: a plain QPlainTextEdit.
//
// A "typed key" figure is the main-thread time a key and the events after it took until the
// next key (the last key of a burst: with the pause's restyle); a "key latency" is what a
// typist waits: from the key's delivery to the end of the paint that shows it.
//
//   editor-bench [--sizes 1,10] [--bursts 20] [--shapes 10]
//                [--shape-names words,five,unspaced,emoji,decomposed] [--skip-sizes]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "bench/editor/KeyLatency.h"
#include "bench/support/BenchMeasures.h"
#include "editor/CTextView.h"
#include "editor/CodePointOffsets.h"
#include "editor/MarkdownStyler.h"
#include "editor/MarkdownStylerWorker.h"
#include "platform/text/TextView.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A Markdown note of about `bytes` bytes: sections of prose with inline markup, lists, quotes,
// code and links, and now and then a character outside the BMP.
QString makeNote(qsizetype bytes)
{
    const QString section = QStringLiteral(
        "## Section %1\n\n"
        "Some *emphasised* words, some **strong** ones and `inline code`, a link to "
        "[the docs](https://example.org/docs/%1 \"Docs\") and <https://example.org/%1>.\n"
        "A second line of the paragraph with an entity &amp; and a mail <me%1@example.org>.\n\n"
        "- first item with _emphasis_\n"
        "- second item \U0001F389 with a [reference][ref%1]\n"
        "  1. nested enumerated item\n\n"
        "> A quoted line, for what someone said.\n\n"
        "    indented code line one\n"
        "    indented code line two\n\n"
        "[ref%1]: https://example.org/ref/%1\n\n"
        "---\n\n");
    QString note = QStringLiteral("# A large note\n\n");
    note.reserve(bytes + section.size() * 2);
    for (int i = 1; note.size() < bytes; ++i)
        note += section.arg(i);
    return note;
}

// Runs the event loop until `done` or `timeoutMs`; false on time-out.
template <typename Done> bool runUntil(Done done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        bench::runFor(1);
    }
    return true;
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

struct Typing {
    std::vector<double> perKeyMs;   // key handling plus every main-thread event until the next
    std::vector<double> keyEventMs; // the key events alone
    std::vector<double> restyledMs; // last key of a burst to restyled visible text
    double longestStallMs = 0;      // the longest single main-thread event while typing
};

using bench::Pace;
// Fast typing: no parse starts within a burst.
constexpr Pace fast{10, 40, 450};
// Keys just past the highlighter's wait: each pause starts a parse that the next key meets.
constexpr Pace hesitant{10, 230, 450};

// Where keys are typed: in the middle of the note, or where a note just opened has the caret.
enum class TypedAt { Middle, Start };

// Types bursts of keys into the note, pausing after each burst. The longest event counts from
// the call when `sinceCalled`, else from the first key.
Typing type(TextView &view, int burstCount, const Pace &pace, int *restyles,
            TypedAt at = TypedAt::Middle, bool sinceCalled = false)
{
    const int keysPerBurst = pace.keysPerBurst;
    view.setSelectedRange({at == TypedAt::Middle ? view.length() / 2 : 0, 0});
    view.centerCursor();
    view.setFocus();
    bench::runFor(50);
    if (!sinceCalled)
        bench::timingApp()->takeLongestNs();

    Typing result;
    const QString letters = QStringLiteral("markdown ");
    int letter = 0;
    for (int burst = 0; burst < burstCount; ++burst) {
        QElapsedTimer sinceLastKey;
        for (int key = 0; key < keysPerBurst; ++key) {
            const qint64 busyBefore = bench::timingApp()->busyNs();
            const QString text = letters.mid(letter++ % letters.size(), 1);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
            QApplication::sendEvent(&view, &press);
            QApplication::sendEvent(&view, &release);
            sinceLastKey.start();
            result.keyEventMs.push_back(ms(bench::timingApp()->busyNs() - busyBefore));
            bench::runFor(key + 1 < keysPerBurst ? pace.keyIntervalMs : 0);
            result.perKeyMs.push_back(ms(bench::timingApp()->busyNs() - busyBefore));
        }
        const int restylesBefore = restyles ? *restyles : 0;
        const qint64 busyBefore = bench::timingApp()->busyNs();
        if (restyles && runUntil([&] { return *restyles > restylesBefore; }, 30000))
            result.restyledMs.push_back(double(sinceLastKey.nsecsElapsed()) / 1e6);
        const qint64 remaining = pace.pauseMs - sinceLastKey.elapsed();
        if (remaining > 0)
            bench::runFor(int(remaining));
        // The pause's main-thread work (the restyle) belongs to the last key of the burst.
        result.perKeyMs.back() += ms(bench::timingApp()->busyNs() - busyBefore);
    }
    result.longestStallMs = ms(bench::timingApp()->takeLongestNs());
    return result;
}

void report(const char *what, double value, const char *unit, double baseline)
{
    std::printf("  %-44s %10.2f %-3s baseline %10.2f %-3s ratio %6.2f\n", what, value, unit,
                baseline, unit, baseline > 0 ? value / baseline : 0.0);
}

// The median and the 99th percentile of `values`, each beside the same of `baseline`.
void reportMedianAndP99(const std::string &what, const std::vector<double> &values,
                        const std::vector<double> &baseline)
{
    report((what + ", median").c_str(), bench::percentile(values, 0.5), "ms",
           bench::percentile(baseline, 0.5));
    report((what + ", 99th percentile").c_str(), bench::percentile(values, 0.99), "ms",
           bench::percentile(baseline, 0.99));
}

void reportLatencies(const std::string &what, const bench::KeyLatencies &latencies,
                     const bench::KeyLatencies &baseline)
{
    reportMedianAndP99(what, latencies.ms, baseline.ms);
    report((what + ", longest").c_str(), bench::percentile(latencies.ms, 1.0), "ms",
           bench::percentile(baseline.ms, 1.0));
}

// Types `text` as one key into `target`, followed by the events it causes: the main thread's
// busy time for both.
double typeKey(QWidget &target, const QString &text)
{
    const qint64 busyBefore = bench::timingApp()->busyNs();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(&target, &press);
    QApplication::sendEvent(&target, &release);
    bench::runFor(30);
    return ms(bench::timingApp()->busyNs() - busyBefore);
}

// A key typed a while after the view's text was read out and kept, as the note keeps it when
// the editor's text is saved (`readOut`; else the same key without it): per key, the main
// thread's busy time for the key and the events until the next.
std::vector<double> typeAfterReadingOut(TextView &view, int times, bool readOut)
{
    std::vector<double> perKey;
    for (int i = 0; i < times; ++i) {
        const QString kept = readOut ? view.string() : QString();
        bench::runFor(100);
        perKey.push_back(typeKey(view, QStringLiteral("s")));
    }
    return perKey;
}

// Keys typed right after a parse starts, as when a typing pause ends: at once, then 3, 6 and
// 9 ms later in turn, while the snapshot of the text is made and parsed (`parseFirst`; else
// the same keys without a parse). Each key comes with the editor idle.
struct KeysAfterParseStart {
    std::vector<double> perKeyMs; // the main thread's busy time for the key and what follows
    double longestStepMs = 0;     // the longest main-thread event from the request on
};

KeysAfterParseStart typeRightAfterParseStarts(CTextView &editor, int keys, bool parseFirst)
{
    KeysAfterParseStart result;
    const auto idle = [&] {
        return !editor.hl()->isParsing() && !editor.hl()->updateTimer() &&
               !editor.hl()->isRestyling();
    };
    for (int key = 0; key < keys; ++key) {
        runUntil(idle, 600000);
        bench::timingApp()->takeLongestNs();
        if (parseFirst)
            editor.hl()->parseAndHighlightNow();
        bench::runFor(key % 4 * 3);
        result.perKeyMs.push_back(typeKey(editor, QStringLiteral("p")));
        result.longestStepMs =
            std::max(result.longestStepMs, ms(bench::timingApp()->takeLongestNs()));
    }
    runUntil(idle, 600000);
    return result;
}

// The resident memory of the process, in MB, after handing freed memory back.
double residentMb()
{
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1e6
                             : 0.0;
}

QFont benchmarkFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(14);
    return font;
}

// Types keys one by one into the middle of `edit`, each followed by the events it causes;
// stops early once `budgetMs` has passed. Per key: the main thread's busy time.
std::vector<double> typeKeys(QWidget &edit, int keys, qint64 budgetMs)
{
    std::vector<double> perKey;
    QElapsedTimer total;
    total.start();
    for (int key = 0; key < keys && total.elapsed() < budgetMs; ++key)
        perKey.push_back(typeKey(edit, QStringLiteral("k")));
    return perKey;
}

void placeCaretInTheMiddle(QPlainTextEdit &edit)
{
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(edit.document()->characterCount() / 2);
    edit.setTextCursor(cursor);
}

struct OpenedNote {
    double loadMs = 0;        // loading and showing, to the first paint
    double openingStepMs = 0; // text, font and parse request, done in one event by the app
    double switchAwayMs = 0;  // setting a small text in place of the note
    double longestStepMs = 0; // the longest main-thread event from loading to idle
    double memoryMb = 0;      // resident memory it added
    double typedMemoryMb = 0; // the same once typed into
    std::vector<double> perKeyMs;
    double longestPageStepMs = 0; // the longest main-thread event while paging down
};

// Pages down `pages` times from where the view stands, each page painted before the next;
// the longest main-thread event meanwhile.
double pageDown(QPlainTextEdit &edit, int pages)
{
    bench::timingApp()->takeLongestNs();
    for (int page = 0; page < pages; ++page) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(&edit, &press);
        QApplication::sendEvent(&edit, &release);
        bench::runFor(20);
    }
    return ms(bench::timingApp()->takeLongestNs());
}

// Opens `note` the way the notes window does (editor not yet shown, text, font, whole
// restyle, show), with the focus elsewhere as when a note is picked in the list; waits until
// it is styled and idle, then gives it the focus, as a click in it does, and types keys into
// its middle.
OpenedNote openInEditor(const QString &note, int keys, qint64 budgetMs)
{
    OpenedNote result;
    const double memoryBefore = residentMb();
    bench::timingApp()->takeLongestNs();
    QElapsedTimer timer;
    timer.start();
    auto editor = std::make_unique<CTextView>();
    editor->resize(900, 700);
    const Qt::FocusPolicy focusPolicy = editor->focusPolicy();
    editor->setFocusPolicy(Qt::NoFocus);
    QElapsedTimer step;
    step.start();
    editor->setString(note);
    editor->changeFont1(benchmarkFont());
    int restyles = 0;
    editor->hl()->setParseAndHighlightCallback([&restyles] { ++restyles; });
    editor->hl()->parseAndHighlightAll();
    result.openingStepMs = double(step.nsecsElapsed()) / 1e6;
    editor->show();
    (void)QTest::qWaitForWindowExposed(editor.get());
    QApplication::processEvents();
    result.loadMs = double(timer.nsecsElapsed()) / 1e6;
    runUntil([&] { return restyles > 0 && !editor->hl()->isRestyling() && !editor->isLoading(); },
             600000);
    result.longestStepMs = ms(bench::timingApp()->takeLongestNs());
    result.memoryMb = residentMb() - memoryBefore;
    editor->setFocusPolicy(focusPolicy);
    editor->setFocus();
    bench::runFor(100);
    placeCaretInTheMiddle(*editor);
    result.perKeyMs = typeKeys(*editor, keys, budgetMs);
    result.typedMemoryMb = residentMb() - memoryBefore;
    if (keys > 0)
        result.longestPageStepMs = pageDown(*editor, 20);
    step.start();
    editor->setString(QStringLiteral("# Another note\n"));
    result.switchAwayMs = double(step.nsecsElapsed()) / 1e6;
    editor->hl()->deactivate();
    return result;
}

OpenedNote openInPlainEdit(const QString &note, int keys, qint64 budgetMs)
{
    OpenedNote result;
    const double memoryBefore = residentMb();
    bench::timingApp()->takeLongestNs();
    QElapsedTimer timer;
    timer.start();
    auto plain = std::make_unique<QPlainTextEdit>();
    plain->resize(900, 700);
    plain->setFont(benchmarkFont());
    QElapsedTimer step;
    step.start();
    plain->setPlainText(note);
    result.openingStepMs = double(step.nsecsElapsed()) / 1e6;
    plain->show();
    (void)QTest::qWaitForWindowExposed(plain.get());
    QApplication::processEvents();
    result.loadMs = double(timer.nsecsElapsed()) / 1e6;
    result.longestStepMs = ms(bench::timingApp()->takeLongestNs());
    result.memoryMb = residentMb() - memoryBefore;
    placeCaretInTheMiddle(*plain);
    plain->setFocus();
    result.perKeyMs = typeKeys(*plain, keys, budgetMs);
    result.typedMemoryMb = residentMb() - memoryBefore;
    if (keys > 0)
        result.longestPageStepMs = pageDown(*plain, 20);
    step.start();
    plain->setPlainText(QStringLiteral("# Another note\n"));
    result.switchAwayMs = double(step.nsecsElapsed()) / 1e6;
    return result;
}

void reportOpened(const OpenedNote &editor, const OpenedNote &plain, qsizetype units)
{
    report("load, to the first paint", editor.loadMs, "ms", plain.loadMs);
    report("opening step (text, font, parse request)", editor.openingStepMs, "ms",
           plain.openingStepMs);
    report("switching to a small note", editor.switchAwayMs, "ms", plain.switchAwayMs);
    report("longest main-thread step, load to idle", editor.longestStepMs, "ms",
           plain.longestStepMs);
    reportMedianAndP99("typed key", editor.perKeyMs, plain.perKeyMs);
    report("typed key, first", editor.perKeyMs.empty() ? 0 : editor.perKeyMs.front(), "ms",
           plain.perKeyMs.empty() ? 0 : plain.perKeyMs.front());
    report("longest main-thread step, paging down", editor.longestPageStepMs, "ms",
           plain.longestPageStepMs);
    report("memory", editor.memoryMb, "MB", plain.memoryMb);
    std::printf("  (%zu + %zu keys; memory %.1fx the note's %.1f MB of UTF-8)\n",
                editor.perKeyMs.size(), plain.perKeyMs.size(),
                editor.memoryMb / (double(units) / 1e6), double(units) / 1e6);
}

// A line of `units` units without a space or tab, as base64 data, a long URL or text in a
// script written without spaces: letters, digits and '+', '/' in no order.
QString unspacedLine(qsizetype units)
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    QString line;
    line.reserve(units);
    quint32 state = 12345;
    for (qsizetype i = 0; i < units; ++i) {
        state = state * 1103515245u + 12345u;
        line += alphabet[int((state >> 16) % quint32(alphabet.size()))];
    }
    return line;
}

// A line of `units` units of `graphemes` in turn, without a space: characters of several
// units each, none of which a display break can stand in for alone.
QString graphemeLine(qsizetype units, const QStringList &graphemes)
{
    QString line;
    line.reserve(units + 32);
    for (qsizetype i = 0; line.size() < units; ++i)
        line += graphemes[i % graphemes.size()];
    return line;
}

// Notes of a few very long lines: one line of `megabytes` of words, five lines of 500,000
// characters, lines without a space of 1 MB and of `megabytes`, and lines of `megabytes` of
// emoji and of letters with combining accents, both without spaces. `shapes` names those to
// run ("words", "five", "unspaced", "emoji", "decomposed"; all when empty).
void benchmarkLongLines(int megabytes, const QStringList &shapes)
{
    const QString words = QStringLiteral("long *line* of words `and code` ");
    const auto line = [&words](qsizetype units) {
        QString text;
        text.reserve(units + words.size());
        while (text.size() < units)
            text += words;
        text.truncate(units);
        return text;
    };
    std::vector<std::pair<QString, QString>> notes;
    const auto wanted = [&shapes](const char *shape) {
        return shapes.isEmpty() || shapes.contains(QLatin1String(shape));
    };
    if (wanted("words"))
        notes.emplace_back(QStringLiteral("one line"), line(qsizetype(megabytes) * 1000 * 1000));
    if (wanted("five")) {
        QString five;
        for (int i = 0; i < 5; ++i)
            five += line(500000) + QLatin1Char('\n');
        notes.emplace_back(QStringLiteral("five lines of 500,000"), five);
    }
    if (wanted("unspaced")) {
        for (int size : {1, megabytes}) {
            notes.emplace_back(QStringLiteral("one line without spaces, %1 MB").arg(size),
                               unspacedLine(qsizetype(size) * 1000 * 1000));
            if (size == megabytes)
                break;
        }
    }
    const qsizetype units = qsizetype(megabytes) * 1000 * 1000;
    if (wanted("emoji"))
        notes.emplace_back(
            QStringLiteral("one line of emoji without spaces, %1 MB").arg(megabytes),
            graphemeLine(units,
                         {QStringLiteral("\U0001F600"), QStringLiteral("\U0001F44D\U0001F3FD"),
                          QStringLiteral("\U0001F1EB\U0001F1F7"),
                          QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")}));
    if (wanted("decomposed"))
        notes.emplace_back(
            QStringLiteral("one line of decomposed accents without spaces, %1 MB").arg(megabytes),
            graphemeLine(units, {QStringLiteral("e\u0301"), QStringLiteral("a\u0300"),
                                 QStringLiteral("o\u0308"), QStringLiteral("c\u0327")}));
    for (const auto &[name, note] : notes) {
        std::printf("%s (%lld UTF-16 units)\n", qPrintable(name),
                    static_cast<long long>(note.size()));
        // A few keys at most where each takes seconds.
        const OpenedNote plain = openInPlainEdit(note, 200, 20000);
        const OpenedNote editor = openInEditor(note, 200, 20000);
        reportOpened(editor, plain, note.size());
        std::printf("\n");
    }
}

// A large note opened and typed into at once, at its start (where the caret is), while the text
// still comes in and its first parse and whole restyle run.
void benchmarkTypingRightAfterOpening(const QString &note, int burstCount)
{
    std::printf("  typing right after opening\n");
    bench::timingApp()->takeLongestNs();
    CTextView editor;
    editor.resize(900, 700);
    QElapsedTimer step;
    step.start();
    editor.setString(note);
    editor.changeFont1(benchmarkFont());
    int restyles = 0;
    editor.hl()->setParseAndHighlightCallback([&restyles] { ++restyles; });
    editor.hl()->parseAndHighlightAll();
    const double openingStepMs = double(step.nsecsElapsed()) / 1e6;
    editor.show();
    const Typing typed = type(editor, burstCount, fast, nullptr, TypedAt::Start, true);
    QElapsedTimer idle;
    idle.start();
    runUntil(
        [&] {
            return !editor.hl()->isParsing() && !editor.hl()->updateTimer() &&
                   !editor.hl()->isRestyling();
        },
        600000);
    const double idleMs = double(idle.nsecsElapsed()) / 1e6;
    const double longest = std::max(typed.longestStallMs, ms(bench::timingApp()->takeLongestNs()));
    editor.hl()->deactivate();

    TextView plain;
    plain.resize(900, 700);
    plain.setString(note);
    plain.setFont(benchmarkFont());
    plain.show();
    const Typing base = type(plain, burstCount, fast, nullptr, TypedAt::Start);
    const bench::KeyLatencies baseLatency = bench::measureKeyLatencies(plain, burstCount, fast);
    plain.hide();

    // The same opening, typed into as keys come from the window system.
    CTextView latencyEditor;
    latencyEditor.resize(900, 700);
    latencyEditor.setString(note);
    latencyEditor.changeFont1(benchmarkFont());
    latencyEditor.hl()->parseAndHighlightAll();
    latencyEditor.show();
    latencyEditor.setFocus();
    const bench::KeyLatencies latency = bench::measureKeyLatencies(latencyEditor, burstCount, fast);
    latencyEditor.hl()->deactivate();

    report("opening step (text, font, parse request)", openingStepMs, "ms", base.longestStallMs);
    report("longest main-thread step", longest, "ms", base.longestStallMs);
    reportMedianAndP99("typed key", typed.perKeyMs, base.perKeyMs);
    report("typed key, first", typed.perKeyMs.front(), "ms", base.perKeyMs.front());
    report("last key to whole text styled", idleMs, "ms", editor.hl()->waitInterval() * 1000.0);
    reportLatencies("key latency", latency, baseLatency);
    report("  longest main-thread event meanwhile", latency.longestEventMs, "ms",
           baseLatency.longestEventMs);
}

// What a paste cost the main thread.
struct Paste {
    double callMs;    // the paste itself
    double longestMs; // the longest main-thread step, the paste's own included
    double idleMs;    // from the paste to idle
    double nextKeyMs; // a key typed then
};

// `note` pasted into a short note being typed into, and the same paste into a plain
// QPlainTextEdit: the main thread's longest step from the paste until the whole is styled, and
// a key typed right after the paste.
void benchmarkPaste(const QString &note)
{
    std::printf("  pasting the note into a short one\n");
    const QString shortNote = QStringLiteral("# A short note\n\nPasted here: \n\nThe end.\n");
    const qsizetype at = shortNote.indexOf(QStringLiteral(": ")) + 2;
    const auto paste = [&](QWidget &view, const std::function<void()> &insert,
                           const std::function<bool()> &idle) {
        view.setFocus();
        bench::runFor(50);
        bench::timingApp()->takeLongestNs();
        QElapsedTimer timer;
        timer.start();
        insert();
        const double callMs = double(timer.nsecsElapsed()) / 1e6;
        runUntil(idle, 600000);
        const double idleMs = double(timer.nsecsElapsed()) / 1e6;
        const double longestMs = std::max(callMs, ms(bench::timingApp()->takeLongestNs()));
        const qint64 busyBefore = bench::timingApp()->busyNs();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("k"));
        QApplication::sendEvent(&view, &press);
        bench::runFor(50);
        const double keyMs = ms(bench::timingApp()->busyNs() - busyBefore);
        return Paste{callMs, longestMs, idleMs, keyMs};
    };

    QPlainTextEdit plain;
    plain.resize(900, 700);
    plain.setFont(benchmarkFont());
    plain.setPlainText(shortNote);
    plain.show();
    QTextCursor plainCursor = plain.textCursor();
    plainCursor.setPosition(int(at));
    plain.setTextCursor(plainCursor);
    const Paste base = paste(
        plain, [&] { plain.insertPlainText(note); }, [] { return true; });

    CTextView editor;
    editor.resize(900, 700);
    editor.setString(shortNote);
    editor.changeFont1(benchmarkFont());
    editor.show();
    editor.setSelectedRange({at, 0});
    const Paste pasted = paste(
        editor, [&] { editor.insertText(note); },
        [&] {
            return !editor.isLoading() && !editor.isInsertingInSlices() &&
                   !editor.hl()->isParsing() && !editor.hl()->updateTimer() &&
                   !editor.hl()->isRestyling();
        });
    if (editor.string() != shortNote.left(at) + note + QStringLiteral("k") + shortNote.mid(at))
        std::printf("  !! the pasted text differs\n");
    editor.hl()->deactivate();

    report("paste: the call", pasted.callMs, "ms", base.callMs);
    report("paste: longest main-thread step, to idle", pasted.longestMs, "ms", base.longestMs);
    report("paste: to the whole text styled", pasted.idleMs, "ms", base.idleMs);
    report("paste: the next key", pasted.nextKeyMs, "ms", base.nextKeyMs);
}

// The resident memory a text view holding `note`, shown and without a highlighter, adds.
double textViewMemoryMb(const QString &note)
{
    const double memoryBefore = residentMb();
    auto view = std::make_unique<TextView>();
    view->resize(900, 700);
    view->setFocusPolicy(Qt::NoFocus);
    view->setString(note);
    view->setFont(benchmarkFont());
    view->show();
    (void)QTest::qWaitForWindowExposed(view.get());
    runUntil([&] { return !view->isLoading(); }, 600000);
    return residentMb() - memoryBefore;
}

// Memory of a note in the editor, styled whole, against a plain QPlainTextEdit; the text view
// alone tells the text's share (document, exact text, layouts) from the styling's (attribute
// runs and sets, drawn formats). Then the first keys typed once it is idle.
void benchmarkMemory(const QString &note)
{
    const OpenedNote plain = openInPlainEdit(note, 20, 5000);
    const OpenedNote editor = openInEditor(note, 20, 5000);
    const double unstyled = textViewMemoryMb(note);
    report("memory, styled whole", editor.memoryMb, "MB", plain.memoryMb);
    report("  of which the text view, unstyled", unstyled, "MB", plain.memoryMb);
    report("  of which the styling", editor.memoryMb - unstyled, "MB", plain.memoryMb);
    std::printf("  (%.1fx the note's %.1f MB)\n", editor.memoryMb / (double(note.size()) / 1e6),
                double(note.size()) / 1e6);
    report("opened: load, to the first paint", editor.loadMs, "ms", plain.loadMs);
    report("opened: opening step (text, font, parse request)", editor.openingStepMs, "ms",
           plain.openingStepMs);
    report("opened: longest main-thread event, to idle", editor.longestStepMs, "ms",
           plain.longestStepMs);
    report("switching to a small note", editor.switchAwayMs, "ms", plain.switchAwayMs);
    report("opened, idle: typed key, first", editor.perKeyMs.empty() ? 0 : editor.perKeyMs.front(),
           "ms", plain.perKeyMs.empty() ? 0 : plain.perKeyMs.front());
    report("opened, idle: typed key, median", bench::percentile(editor.perKeyMs, 0.5), "ms",
           bench::percentile(plain.perKeyMs, 0.5));
    report("memory once typed into", editor.typedMemoryMb, "MB", plain.typedMemoryMb);
}

void benchmark(int megabytes, int burstCount)
{
    const QString note = makeNote(qsizetype(megabytes) * 1000 * 1000);
    std::printf("%d MB note (%lld UTF-16 units)\n", megabytes, static_cast<long long>(note.size()));
    const QFont font = benchmarkFont();

    // Whole-text highlighting against the parse alone.
    QElapsedTimer timer;
    timer.start();
    const std::size_t elements = MarkdownStylerWorker::defaultParser(note.toUtf8(), 0)->size();
    const double parseMs = double(timer.nsecsElapsed()) / 1e6;

    CTextView editor;
    editor.resize(900, 700);
    editor.show();
    editor.setString(note);
    editor.changeFont1(font);
    int restyles = 0;
    editor.hl()->setParseAndHighlightCallback([&restyles] { ++restyles; });
    runUntil([&] { return restyles > 0; }, 60000); // the parse that activation asked for
    restyles = 0;
    const qint64 busyBefore = bench::timingApp()->busyNs();
    timer.start();
    editor.hl()->parseAndHighlightAll();
    runUntil([&] { return restyles > 0 && !editor.hl()->isRestyling(); }, 600000);
    const double wholeMs = double(timer.nsecsElapsed()) / 1e6;
    const double wholeMainMs = ms(bench::timingApp()->busyNs() - busyBefore);
    std::printf("  %zu elements\n", elements);
    report("whole text: request to restyled", wholeMs, "ms", parseMs);
    report("whole text: main-thread part", wholeMainMs, "ms", parseMs);

    // Typing, against a plain view of the same text.
    TextView plain;
    plain.resize(900, 700);
    plain.show();
    plain.setString(note);
    plain.setFont(font);
    const Typing base = type(plain, burstCount, fast, nullptr);
    const Typing baseHesitant = type(plain, std::max(1, burstCount / 4), hesitant, nullptr);
    const bench::KeyLatencies baseLatency = bench::measureKeyLatencies(plain, burstCount, fast);
    const std::vector<double> baseAfterRead = typeAfterReadingOut(plain, 20, false);
    plain.hide();

    const Typing typed = type(editor, burstCount, fast, &restyles);
    const Typing typedHesitant = type(editor, std::max(1, burstCount / 4), hesitant, &restyles);
    reportMedianAndP99("typed key", typed.perKeyMs, base.perKeyMs);
    reportMedianAndP99("key events alone", typed.keyEventMs, base.keyEventMs);
    report("longest main-thread event while typing", typed.longestStallMs, "ms",
           base.longestStallMs);
    reportMedianAndP99("hesitant typing: key", typedHesitant.perKeyMs, baseHesitant.perKeyMs);
    const double wait = editor.hl()->waitInterval() * 1000.0;
    report("end of typing to restyled, median", bench::percentile(typed.restyledMs, 0.5), "ms",
           wait);
    report("end of typing to restyled, 99th percentile", bench::percentile(typed.restyledMs, 0.99),
           "ms", wait);
    std::printf("  (%zu + %zu keys, %zu restyles after bursts)\n", typed.perKeyMs.size(),
                typedHesitant.perKeyMs.size(), typed.restyledMs.size());
    const bench::KeyLatencies latency = bench::measureKeyLatencies(editor, burstCount, fast);
    const bench::KeyLatencies hesitantLatency =
        bench::measureKeyLatencies(editor, std::max(1, burstCount / 4), hesitant);
    reportLatencies("key latency", latency, baseLatency);
    reportLatencies("hesitant typing: key latency", hesitantLatency, baseLatency);
    const std::vector<double> afterRead = typeAfterReadingOut(editor, 20, true);
    reportMedianAndP99("key after a save", afterRead, baseAfterRead);
    const int parseKeys = std::max(8, burstCount);
    const KeysAfterParseStart afterParse = typeRightAfterParseStarts(editor, parseKeys, true);
    const KeysAfterParseStart withoutParse = typeRightAfterParseStarts(editor, parseKeys, false);
    report("key as a parse starts, longest step", afterParse.longestStepMs, "ms",
           withoutParse.longestStepMs);
    report("key as a parse starts, median", bench::percentile(afterParse.perKeyMs, 0.5), "ms",
           bench::percentile(withoutParse.perKeyMs, 0.5));
    report("key as a parse starts, longest", bench::percentile(afterParse.perKeyMs, 1.0), "ms",
           bench::percentile(withoutParse.perKeyMs, 1.0));

    // Where the main thread's time goes, from a parse result of the text as it is now (the
    // styler lets its own go once applied).
    const QByteArray utf8 = editor.string().toUtf8();
    pmh_ElementListsPtr parsed = MarkdownStylerWorker::defaultParser(utf8, 0);
    CodePointOffsets(utf8).convert(*parsed);
    // Cached as a parse result is, with its index.
    editor.hl()->cacheElementList(std::move(parsed));
    const pmh_ElementLists *lists = editor.hl()->cachedElements();
    std::vector<double> visible;
    for (int i = 0; i < 20; ++i) {
        timer.start();
        editor.hl()->applyHighlighting(*lists, editor.visibleCharacterRange());
        visible.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    report("restyle of the visible text, median", bench::percentile(visible, 0.5), "ms", parseMs);
    timer.start();
    editor.hl()->applyHighlighting(*lists, {0, editor.length()});
    report("restyle of the whole text in one go", double(timer.nsecsElapsed()) / 1e6, "ms",
           parseMs);
    timer.start();
    editor.hl()->clearHighlighting();
    report("clearing the whole text", double(timer.nsecsElapsed()) / 1e6, "ms", parseMs);
    editor.hl()->deactivate();
    benchmarkMemory(note);
    benchmarkTypingRightAfterOpening(note, std::max(2, burstCount / 4));
    benchmarkPaste(note);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    bench::useOffscreenPlatformUnlessSet();
    bench::TimingApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("jotmark-notes"));

    QCommandLineParser options;
    options.addHelpOption();
    const QCommandLineOption sizes(QStringLiteral("sizes"), QStringLiteral("Note sizes in MB."),
                                   QStringLiteral("list"), QStringLiteral("1,10"));
    const QCommandLineOption bursts(QStringLiteral("bursts"),
                                    QStringLiteral("Bursts of ten keys per note."),
                                    QStringLiteral("count"), QStringLiteral("20"));
    const QCommandLineOption shapes(QStringLiteral("shapes"),
                                    QStringLiteral("MB of the one-line note; 0 skips long lines."),
                                    QStringLiteral("megabytes"), QStringLiteral("10"));
    const QCommandLineOption shapeNames(
        QStringLiteral("shape-names"),
        QStringLiteral(
            "Notes of long lines to run: words, five, unspaced, emoji, decomposed (all by "
            "default)."),
        QStringLiteral("list"));
    const QCommandLineOption skipSizes(QStringLiteral("skip-sizes"),
                                       QStringLiteral("Only the notes of long lines."));
    options.addOptions({sizes, bursts, shapes, shapeNames, skipSizes});
    options.process(app);

    if (!options.isSet(skipSizes)) {
        for (const QString &size : options.value(sizes).split(QLatin1Char(',')))
            benchmark(size.toInt(), options.value(bursts).toInt());
    }
    if (options.value(shapes).toInt() > 0)
        benchmarkLongLines(options.value(shapes).toInt(),
                           options.value(shapeNames).split(QLatin1Char(','), Qt::SkipEmptyParts));
    return 0;
}
