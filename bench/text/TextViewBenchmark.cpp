// Loading, typing and restyling in large notes, each against a baseline measured in the same
// run: a plain QPlainTextEdit (for typing, with the same formats set on its blocks directly)
// and bare QTextLayout::setFormats calls for restyling.
#include "bench/support/BenchMeasures.h"
#include "platform/text/TextStorage.h"
#include "platform/text/TextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Repeats five fixed lines in turn until the text holds at least `bytes` UTF-16 units; since they
// are all ASCII, that is also the size in UTF-8. Whole lines are appended, so the result can run
// past the request by less than one line, and for any positive size it ends in a newline.
QString markdown(qsizetype bytes)
{
    static const QString lines[] = {
        QStringLiteral("## A header of the note\n"),
        QStringLiteral("Some *emphasised* words, a `code span` and a [link](https://a.example).\n"),
        QStringLiteral("* a list item with **strong** text in it\n"),
        QStringLiteral("> a quoted line that goes on for a while before it ends\n"),
        QStringLiteral("\n")};
    QString text;
    // The extra 100 covers that overshoot, the longest line being shorter, so appending never
    // reallocates.
    text.reserve(bytes + 100);
    for (int i = 0; text.size() < bytes; ++i)
        text += lines[i % 5];
    return text;
}

double milliseconds(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

// Three styled runs per line over [start, end), as a highlighter leaves them.
void styleLines(TextStorage &storage, const QString &text, qsizetype start, qsizetype end)
{
    // Both edit calls enclose the whole pass; an early return added between them would leave the
    // editing session open.
    storage.beginEditing();
    // The base colour has to go first: set after the runs, it would overwrite their foreground.
    storage.setAttributes({{NSForegroundColorAttributeName, QColor(30, 30, 30)}},
                          {start, end - start});
    qsizetype lineStart = start;
    while (lineStart < end) {
        // Positions come from `text` but are applied to `storage`, so both must hold the same
        // characters.
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        // A last line without a newline, or one that the range cuts through, is styled only as far
        // as `end`.
        if (lineEnd < 0 || lineEnd > end)
            lineEnd = end;
        const qsizetype n = lineEnd - lineStart;
        // Ten characters are enough for all three runs: with n = 10 the bold one covers 5 to 7.
        // Empty lines are skipped here and keep the base colour alone.
        if (n > 9) {
            storage.addAttribute(NSForegroundColorAttributeName, QColor(0, 102, 102),
                                 {lineStart, 3});
            storage.addAttribute(NSBackgroundColorAttributeName, QColor(204, 255, 255),
                                 {lineStart + 4, 3});
            storage.applyFontTraits(FontTrait::Bold, {lineStart + n / 2, 3});
        }
        lineStart = lineEnd + 1;
    }
    storage.endEditing();
}

// The same three formats per line, set straight on the block layouts.
void formatBlocksDirectly(QTextDocument *document, int firstPosition, int lastPosition)
{
    QTextCharFormat plain;
    plain.setForeground(QColor(30, 30, 30));
    QTextCharFormat a;
    a.setForeground(QColor(0, 102, 102));
    QTextCharFormat b;
    b.setBackground(QColor(204, 255, 255));
    QTextCharFormat c;
    c.setFontWeight(QFont::Bold);
    const QTextBlock first = document->findBlock(firstPosition);
    const QTextBlock last = document->findBlock(lastPosition);
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        // A block's length counts its separator, so n is the text alone and is 0 for an empty
        // line.
        const int n = block.length() - 1;
        QList<QTextLayout::FormatRange> ranges{{0, n, plain}};
        // The runs must cover the line without gaps or overlap. For the 23-character header line
        // they are 0+3, 3+1, 4+3, 7+4, 11+3 and 14+9, which end exactly at 23.
        if (n > 9)
            ranges = {{0, 3, a},     {3, 1, plain},
                      {4, 3, b},     {7, n / 2 - 7, plain},
                      {n / 2, 3, c}, {n / 2 + 3, n - n / 2 - 3, plain}};
        block.layout()->setFormats(ranges);
        if (block == last)
            break;
    }
    // Formats set on a layout bypass the document, so it must be told which span to lay out and
    // paint again. The span takes in the whole first and last blocks, even if the given positions
    // fall inside them.
    document->markContentsDirty(first.position(),
                                last.position() + last.length() - first.position());
}

void BM_Load(benchmark::State &state)
{
    // The argument counts units of 2^20 characters: 1 gives 1,048,576 of them.
    const QString text = markdown(state.range(0) << 20);
    TextView view;
    QPlainTextEdit baseline;
    std::vector<double> ours;
    std::vector<double> base;
    // Both widgets live through all iterations, so the first load fills an empty widget and the
    // later ones replace a full text.
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        view.setString(text);
        ours.push_back(milliseconds(t.nsecsElapsed()));
        t.restart();
        baseline.setPlainText(text);
        base.push_back(milliseconds(t.nsecsElapsed()));
        // Only this time, in seconds, reaches the library's own figure; the baseline runs in the
        // same iteration but shows up in the counters alone.
        state.SetIterationTime(ours.back() / 1e3);
    }
    if (view.string() != text)
        state.SkipWithError("text did not round-trip");
    // With three iterations the 0.5 percentile picks index 1 of the sorted times, the middle one,
    // so a single slow load does not count.
    state.counters["ms"] = bench::percentile(ours, 0.5);
    state.counters["baseline_ms"] = bench::percentile(base, 0.5);
    state.counters["ratio"] = bench::percentile(ours, 0.5) / bench::percentile(base, 0.5);
}

// Keys typed in the middle of a fully styled note, with the repaint each causes: letters, and
// a line break after every 60 of them as in typed prose. A line break costs more in any
// QPlainTextEdit: its layout counts the lines of the whole document when the block count changes.
void BM_TypeKey(benchmark::State &state)
{
    const QString text = markdown(state.range(0) << 20);
    TextView view;
    QPlainTextEdit baseline;
    view.resize(800, 600);
    baseline.resize(800, 600);
    view.setString(text);
    baseline.setPlainText(text);
    styleLines(view.textStorage(), text, 0, text.size());
    formatBlocksDirectly(baseline.document(), 0, int(text.size()));
    view.show();
    baseline.show();
    view.setSelectedRange({text.size() / 2, 0});
    QTextCursor middle = baseline.textCursor();
    middle.setPosition(int(text.size() / 2));
    baseline.setTextCursor(middle);
    view.ensureCursorVisible();
    baseline.ensureCursorVisible();
    // Handles the events of the first showing now, so that they are not charged to the first key.
    QApplication::processEvents();

    // Letters and line breaks are kept apart because the few slow breaks would otherwise distort
    // the letters' upper percentiles.
    struct Times {
        std::vector<double> letters;
        std::vector<double> lineBreaks;
    } ours, base;
    qsizetype typed = 0;
    const auto type = [](QWidget *widget, Times &times, bool lineBreak) {
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, lineBreak ? Qt::Key_Return : Qt::Key_X, Qt::NoModifier,
                        lineBreak ? QStringLiteral("\r") : QStringLiteral("x"));
        // Delivered synchronously and straight to the widget, so neither needs the keyboard focus.
        QApplication::sendEvent(widget, &press);
        QApplication::processEvents(); // the repaint
        (lineBreak ? times.lineBreaks : times.letters).push_back(milliseconds(t.nsecsElapsed()));
        return milliseconds(t.nsecsElapsed());
    };
    for (auto _ : state) {
        // Keys 0 to 59 are letters and key 60 is the break; 610 iterations thus give 600 letters
        // and 10 breaks.
        const bool lineBreak = typed % 61 == 60;
        ++typed;
        const double ms = type(&view, ours, lineBreak);
        type(&baseline, base, lineBreak);
        state.SetIterationTime(ms / 1e3);
    }
    // Each key, the line break included, must have added exactly one character; a dropped key
    // would otherwise pass for a fast one.
    if (view.length() != text.size() + typed)
        state.SkipWithError("keys were lost");
    state.counters["letter_p50_ms"] = bench::percentile(ours.letters, 0.5);
    state.counters["letter_p99_ms"] = bench::percentile(ours.letters, 0.99);
    state.counters["base_letter_p50_ms"] = bench::percentile(base.letters, 0.5);
    state.counters["base_letter_p99_ms"] = bench::percentile(base.letters, 0.99);
    state.counters["break_p50_ms"] = bench::percentile(ours.lineBreaks, 0.5);
    state.counters["base_break_p50_ms"] = bench::percentile(base.lineBreaks, 0.5);
    state.counters["letter_ratio"] = bench::percentile(ours.letters, 0.5) / bench::percentile(base.letters, 0.5);
}

// Restyling what is on screen (the highlighter's step after each pause), or the whole text.
void restyle(benchmark::State &state, bool whole)
{
    const QString text = markdown(state.range(0) << 20);
    TextView view;
    QPlainTextEdit baseline;
    view.resize(800, 600);
    baseline.resize(800, 600);
    view.setString(text);
    baseline.setPlainText(text);
    view.show();
    baseline.show();
    view.setSelectedRange({text.size() / 2, 0});
    view.ensureCursorVisible();
    QTextCursor middle = baseline.textCursor();
    middle.setPosition(int(text.size() / 2));
    baseline.setTextCursor(middle);
    baseline.ensureCursorVisible();
    QApplication::processEvents();
    // Read only after the widgets are shown, scrolled and their events handled, since the visible
    // range depends on the layout. It stays fixed for the loop, so every iteration restyles the
    // same characters.
    const TextRange range = whole ? TextRange{0, text.size()} : view.visibleCharacterRange();

    std::vector<double> ours;
    std::vector<double> base;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // No events are processed inside the loop, so a repaint left in the queue is in neither
        // time, unlike in the typing benchmark.
        styleLines(view.textStorage(), text, range.location, range.end());
        ours.push_back(milliseconds(t.nsecsElapsed()));
        t.restart();
        // Works on whole blocks, so at the edges of the visible range it may format slightly more
        // than the call above.
        formatBlocksDirectly(baseline.document(), int(range.location), int(range.end()));
        base.push_back(milliseconds(t.nsecsElapsed()));
        state.SetIterationTime(ours.back() / 1e3);
    }
    state.counters["chars"] = double(range.length);
    state.counters["ms"] = bench::percentile(ours, 0.5);
    state.counters["baseline_ms"] = bench::percentile(base, 0.5);
    state.counters["ratio"] = bench::percentile(ours, 0.5) / bench::percentile(base, 0.5);
}

void BM_RestyleVisible(benchmark::State &state)
{
    restyle(state, false);
}

void BM_RestyleWhole(benchmark::State &state)
{
    restyle(state, true);
}

} // namespace

BENCHMARK(BM_Load)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// The count is fixed at ten full rounds of 61 keys; another number would change the share of line
// breaks.
BENCHMARK(BM_TypeKey)
    ->Arg(1)
    ->Arg(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(610);
BENCHMARK(BM_RestyleVisible)
    ->Arg(1)
    ->Arg(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK(BM_RestyleWhole)
    ->Arg(1)
    ->Arg(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform when constructed.
    bench::useOffscreenPlatformUnlessSet();
    // Comes before the benchmark library reads the arguments, so Qt takes out its own options
    // first. It also has to outlive the runs, because they create widgets.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
