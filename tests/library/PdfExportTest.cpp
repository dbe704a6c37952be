/*
 * Exports notes to PDF and reads the files back with the poppler command-line tools for page size,
 * page count and words. Printing goes on after the save panel has closed, so tests wait for the
 * exporter's signal before they open a file; a cancelled panel or a failing converter is settled
 * at once and checked without waiting. The paper comes from print settings shared by the whole
 * process, which the fixture saves before a test runs and puts back after it.
 */
#include "library/NoteExporter.h"

#include "platform/ui/PrintSettings.h"
#include "platform/ui/SavePanel.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

namespace {

// The output of a poppler tool, or a null string when it is not installed.
QString poppler(const QString &tool, const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return {};
    QProcess process;
    process.start(program, arguments);
    // Waits up to 60 seconds. Error output is kept apart and is not part of the result.
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Reads a line such as "Page size: 595 x 842 pts" and gives 595 by 842. Without a match, as for a
// file that does not exist, the size is invalid, with both sides -1, so a comparison with real
// paper fails.
QSizeF pageSizeInPoints(const QString &pdf)
{
    const QString info = poppler("pdfinfo", {pdf});
    const QRegularExpressionMatch m =
        QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(info);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

class PdfExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp() keeps the test body from running, so the tests need no check of
        // their own for the tools.
        if (QStandardPaths::findExecutable("pdfinfo").isEmpty() ||
            QStandardPaths::findExecutable("pdftotext").isEmpty())
            GTEST_SKIP() << "poppler-utils is not installed";
        m_window.resize(400, 300);
        m_window.show();
        m_savedSettings = PrintSettings::shared();
    }
    // shared() gives a reference to the one set of settings, and a test's paper would otherwise
    // stay in force for later tests.
    void TearDown() override { PrintSettings::shared() = m_savedSettings; }

    QString file(const QString &name) const { return m_dir.filePath(name); }

    // Returns when the panel has been accepted, which is before the PDF is complete. Make the
    // signal spy before this call and wait on it afterwards.
    void exportPdf(const QString &text, const QString &path)
    {
        m_exporter.exportToPDF(&m_window, text);
        ASSERT_NE(m_exporter.savePanel(), nullptr);
        QFileDialog *dialog = m_exporter.savePanel()->dialog();
        EXPECT_EQ(dialog->defaultSuffix(), "pdf");
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    }

    QWidget m_window;
    QTemporaryDir m_dir;
    NoteExporter m_exporter;
    PrintSettings m_savedSettings{QPageLayout()};
};

// Adds the paper as a parameter to the existing fixture. TestWithParam would not do here, since it
// brings in a second ::testing::Test base.
class PdfExportPaperTest : public PdfExportTest,
                           public ::testing::WithParamInterface<QPageSize::PageSizeId> {};

TEST_P(PdfExportPaperTest, PrintsThePageAtThePaperSizeOfTheSharedSettings)
{
    const QPageLayout layout(QPageSize(GetParam()), QPageLayout::Portrait,
                             QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    PrintSettings::shared().setPageLayout(layout);
    // Copied after the layout is set, so the comparison at the end shows whether the export itself
    // altered the shared settings.
    const PrintSettings before = PrintSettings::shared();
    QSignalSpy exported(&m_exporter, &NoteExporter::exported);

    exportPdf(QString::fromUtf8("# Garden plan\n\nPlant *tomatoes* and Kürbis, 100% %@.\n"),
              file("plan.pdf"));
    // The path is set while printing is under way and empty again once the signal has come, so it
    // tells whether an export is running.
    EXPECT_EQ(m_exporter.pdfExport().exportPath(), file("plan.pdf"));
    ASSERT_TRUE(exported.wait(20000));
    EXPECT_TRUE(m_exporter.pdfExport().exportPath().isEmpty());
    EXPECT_EQ(m_exporter.pdfExport().page(), nullptr);

    const QSizeF expected = QPageSize(GetParam()).sizePoints();
    const QSizeF actual = pageSizeInPoints(file("plan.pdf"));
    // sizePoints() gives whole points, 595 by 842 for A4, while a PDF can hold fractions such as
    // 595.28; hence the tolerance of one point.
    EXPECT_NEAR(actual.width(), expected.width(), 1.0);
    EXPECT_NEAR(actual.height(), expected.height(), 1.0);
    // "-" makes pdftotext write to standard output, which is what poppler() returns.
    const QString words = poppler("pdftotext", {file("plan.pdf"), "-"});
    EXPECT_TRUE(words.contains("Garden plan")) << words.toStdString();
    EXPECT_TRUE(words.contains(QString::fromUtf8("Plant tomatoes and Kürbis, 100% %@.")))
        << words.toStdString();
    EXPECT_TRUE(PrintSettings::shared() == before);
}

INSTANTIATE_TEST_SUITE_P(Papers, PdfExportPaperTest,
                         ::testing::Values(QPageSize::A4, QPageSize::Letter),
                         [](const ::testing::TestParamInfo<QPageSize::PageSizeId> &row) {
                             // Knows just these two papers. A third would also be called "letter",
                             // and GoogleTest rejects duplicate names, so extend this along with
                             // the list.
                             return row.param == QPageSize::A4 ? "a4" : "letter";
                         });

TEST_F(PdfExportTest, SecondExportBeforeTheFirstPrintedTakesItsPlace)
{
    QSignalSpy exported(&m_exporter, &NoteExporter::exported);
    exportPdf("first note", file("first.pdf"));
    // Starts with no wait in between, so the first export is still unfinished and has to be given
    // up.
    exportPdf("second note", file("second.pdf"));
    ASSERT_TRUE(exported.wait(20000));
    // Has to run out: half a second is left for a late signal from the first export, and none may
    // come.
    EXPECT_FALSE(TestSupport::waitUntil([&] { return exported.size() > 1; }, 500));
    ASSERT_EQ(exported.size(), 1);
    EXPECT_EQ(exported.at(0).at(0).toString(), file("second.pdf"));
    EXPECT_FALSE(QFile::exists(file("first.pdf")));
    EXPECT_TRUE(poppler("pdftotext", {file("second.pdf"), "-"}).contains("second note"));
}

TEST_F(PdfExportTest, PaperSizeIsTheOneInForceWhenTheExportBegan)
{
    PrintSettings::shared().setPageLayout(
        QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF()));
    QSignalSpy exported(&m_exporter, &NoteExporter::exported);
    exportPdf("note", file("a5.pdf"));
    // Changes the paper while the export is still printing. If the settings were read only at the
    // end, the page would be 792 points wide, as landscape Letter is, and not the 420 of A5.
    PrintSettings::shared().setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF()));
    ASSERT_TRUE(exported.wait(20000));
    const QSizeF a5 = QPageSize(QPageSize::A5).sizePoints();
    EXPECT_NEAR(pageSizeInPoints(file("a5.pdf")).width(), a5.width(), 1.0);
}

TEST_F(PdfExportTest, LongNoteRunsOverSeveralPagesWithNothingLost)
{
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("Paragraph number %1.\n\n").arg(i);
    QSignalSpy exported(&m_exporter, &NoteExporter::exported);
    exportPdf(text, file("long.pdf"));
    ASSERT_TRUE(exported.wait(60000));
    const QString info = poppler("pdfinfo", {file("long.pdf")});
    // If the pattern does not match, the captured text is empty and converts to 0, which fails the
    // check below.
    const int pages = QRegularExpression(R"(Pages:\s+(\d+))").match(info).captured(1).toInt();
    // A loose lower bound, since the exact count depends on fonts and layout.
    EXPECT_GT(pages, 3);
    const QString words = poppler("pdftotext", {file("long.pdf"), "-"});
    // The first, a middle and the last of the 400 paragraphs, which are numbered from 0.
    for (int i : {0, 199, 399})
        EXPECT_TRUE(words.contains(QStringLiteral("Paragraph number %1.").arg(i))) << i;
}

TEST_F(PdfExportTest, CancelWritesNothing)
{
    m_exporter.exportToPDF(&m_window, "note");
    m_exporter.savePanel()->dialog()->reject();
    // No page may be set up for a note whose panel was cancelled.
    EXPECT_EQ(m_exporter.pdfExport().page(), nullptr);
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(PdfExportTest, FailingConverterWritesNothingAndReports)
{
    NoteExport::PageResources resources = m_exporter.pageResources();
    resources.converterScript = file("missing.pl");
    m_exporter.setPageResources(resources);
    QSignalSpy failed(&m_exporter, &NoteExporter::failed);
    exportPdf("note", file("note.pdf"));
    // Checked without waiting: the conversion fails within exportPdf(), before there is a page to
    // print.
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(m_exporter.pdfExport().page(), nullptr);
    EXPECT_FALSE(QFile::exists(file("note.pdf")));
}

TEST_F(PdfExportTest, UnwritableTargetReports)
{
    QSignalSpy failed(&m_exporter, &NoteExporter::failed);
    // Goes past the panel and the converter straight to the PDF step with ready HTML. Its failure
    // still has to arrive as the exporter's own signal, and only after a wait.
    m_exporter.pdfExport().start("<p>x</p>", file("no/such/folder/x.pdf"), &m_window);
    ASSERT_TRUE(failed.wait(20000));
    EXPECT_TRUE(failed.at(0).at(0).toString().contains("could not be written"));
}

} // namespace
