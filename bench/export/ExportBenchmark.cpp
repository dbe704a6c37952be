// The exports of large notes, each against a baseline measured in the same run: the converter
// against the same exchange through `cat` (what the pipes alone cost), and a PDF of the HTML
// page against a PDF of the same text laid out as plain text.
#include "bench/support/BenchMeasures.h"
#include "library/MarkdownConverter.h"
#include "library/NoteExport.h"
#include "library/PagedDocument.h"
#include "platform/foundation/ResourceBundle.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTextDocument>
#include <benchmark/benchmark.h>

namespace {

// Cycles through five ASCII blocks until at least `bytes` characters are there, so the result can
// run past the request by a part of one block. Being ASCII, it has as many UTF-8 bytes as QString
// units.
QString markdown(qsizetype bytes)
{
    static const QString lines[] = {
        QStringLiteral("## A header of the note\n\n"),
        QStringLiteral(
            "Some *emphasised* words, a `code span` and a [link](https://a.example).\n\n"),
        QStringLiteral("* a list item with **strong** text in it\n* and another one\n\n"),
        QStringLiteral("> a quoted line that goes on for a while before it ends\n\n"),
        QStringLiteral("    an indented code line\n\n")};
    QString text;
    // The spare 100 covers the overshoot: the longest block is shorter than that, so the text
    // never grows its buffer.
    text.reserve(bytes + 100);
    for (int i = 0; text.size() < bytes; ++i)
        text += lines[i % 5];
    return text;
}

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// The argument is in megabytes. Only the converter's time is reported as the benchmark's own; the
// run through `cat` shows up just in the `vs_cat` counter.
void BM_ConvertToHtml(benchmark::State &state)
{
    const QString text = markdown(state.range(0) * 1024 * 1024);
    const QString script = MarkdownConverter::scriptPath(ResourceBundle::main());
    const QString cat = QStandardPaths::findExecutable(QStringLiteral("cat"));
    // Checked once before timing: the whole body comes back.
    const ExportResult<QString> check = MarkdownConverter::convert(text, script);
    // ok() is asked first, as value() is read only after a success. The text opens with a `##`
    // header, so a real conversion holds at least one <h2>.
    if (!check.ok() || check.value().count(QStringLiteral("<h2>")) == 0) {
        state.SkipWithError("the converter failed");
        return;
    }
    double converter = 0;
    double baseline = 0;
    // Both exchanges run in each iteration, so a change in the machine's load during the run
    // touches both sums.
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(MarkdownConverter::convert(text, script));
        converter += seconds(timer);
        state.SetIterationTime(seconds(timer));
        timer.restart();
        benchmark::DoNotOptimize(MarkdownConverter::convert(text, cat));
        baseline += seconds(timer);
    }
    state.counters["vs_cat"] = converter / baseline;
    // Megabytes converted over converter time alone: 5 MB in 5 iterations taking 2.5 s gives 10.
    state.counters["MB_per_s"] = double(state.range(0)) * double(state.iterations()) / converter;
}

// Prints into memory, so no disk time is counted, and starts the timer only after the buffer and
// the writer are set up.
double printToPdf(QTextDocument &document)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setResolution(96);
    QElapsedTimer timer;
    timer.start();
    PagedDocument::print(document, writer);
    return seconds(timer);
}

// The argument is in kilobytes here. The HTML page is built once ahead of the loop, so the figures
// cover loading and printing it, not the conversion from Markdown.
void BM_PdfOfPage(benchmark::State &state)
{
    const QString text = markdown(state.range(0) * 1024);
    const NoteExport::PageResources resources =
        NoteExport::PageResources::of(ResourceBundle::main());
    const ExportResult<QString> page =
        NoteExport::htmlPage(text, QStringLiteral("Bench"), resources);
    if (!page.ok()) {
        state.SkipWithError("the page could not be built");
        return;
    }
    double html = 0;
    double plain = 0;
    for (auto _ : state) {
        // A new document in each iteration, so that no layout is left over from the one before.
        QTextDocument pageDocument;
        QElapsedTimer timer;
        timer.start();
        pageDocument.setHtml(page.value());
        const double load = seconds(timer);
        const double print = printToPdf(pageDocument);
        html += load + print;
        state.SetIterationTime(load + print);
        QTextDocument plainDocument;
        timer.restart();
        plainDocument.setPlainText(text);
        plain += seconds(timer) + printToPdf(plainDocument);
        state.counters["pages"] = pageDocument.pageCount();
    }
    // A ratio of sums over all iterations: 3 s for the pages against 1.5 s for the plain text
    // gives 2.
    state.counters["vs_plain"] = html / plain;
}

} // namespace

BENCHMARK(BM_ConvertToHtml)
    ->Arg(1)
    ->Arg(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_PdfOfPage)
    ->Arg(20)
    ->Arg(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    // Has to come before the QApplication, which picks its platform plugin while it is
    // constructed.
    bench::useOffscreenPlatformUnlessSet();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
