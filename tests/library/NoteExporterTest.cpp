/*
 * Drives the exporter as a user would: ask for an export, pick a path or cancel, then look at the
 * files, the signals and the alert. An export request returns with the save panel still up, and
 * choose() ends it; when choose() returns, the file has been written or the failure reported, so
 * no test waits. Tests that need a broken converter or template replace the page resources before
 * they start the export.
 */
#include "library/NoteExporter.h"

#include "platform/ui/SavePanel.h"
#include "tests/library/ExportTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

using ExportTestSupport::readFile;
using ExportTestSupport::writeScript;

namespace {

class NoteExporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This window is the parent of the save panel and of the alerts, which are modal to it.
        m_window.resize(400, 300);
        m_window.show();
    }
    void TearDown() override
    {
        // A failed export leaves its message box open, and alert() searches every top-level
        // widget, so a leftover box could be taken for a later test's. deleteLater() deletes
        // nothing during the loop, which keeps the listed pointers valid.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox *>(w))
                w->deleteLater();
    }

    QString file(const QString &name) const { return m_dir.filePath(name); }

    // Ends the save panel of the export under way by choosing `path`, or by Cancel.
    void choose(const QString &path)
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(m_exporter.savePanel(), nullptr);
        QFileDialog *dialog = m_exporter.savePanel()->dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        // An empty path stands for Cancel.
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept"); // protected, but a slot
    }

    // Looks only for visible boxes, so one that is closed but not yet deleted does not count. Null
    // means that no alert is up.
    QMessageBox *alert() const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
                return box;
        return nullptr;
    }

    // Plain names without the folder, and no subfolders, so a test can compare the whole list.
    QStringList filesWritten() const { return QDir(m_dir.path()).entryList(QDir::Files); }

    QWidget m_window;
    QTemporaryDir m_dir;
    // Declared last and so destroyed first, while the window and the folder it works with still
    // exist.
    NoteExporter m_exporter;
};

TEST_F(NoteExporterTest, MarkdownExportWritesTheTextAsUtf8)
{
    const QString text = QString::fromUtf8("# Ärger\n\n東京 100% %@\n");
    // The spy has to exist before choose(), because the signal comes during that call.
    QSignalSpy exported(&m_exporter, &NoteExporter::exported);
    m_exporter.exportToMarkdown(&m_window, text);
    QFileDialog *dialog = m_exporter.savePanel()->dialog();
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), &m_window);
    EXPECT_EQ(dialog->defaultSuffix(), "md");
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Markdown (*.md)"});
    // The proposed name is the first line without its heading mark, plus the suffix: "# Ärger"
    // gives "Ärger.md". section() cuts off the folder before the last slash.
    EXPECT_EQ(dialog->selectedFiles().value(0).section('/', -1), QString::fromUtf8("Ärger.md"));

    choose(file("out.md"));
    ASSERT_EQ(exported.size(), 1);
    EXPECT_EQ(exported.at(0).at(0).toString(), file("out.md"));
    EXPECT_EQ(readFile(file("out.md")), text.toUtf8());
}

TEST_F(NoteExporterTest, EmptyEditorGivesEmptyMarkdownFile)
{
    m_exporter.exportToMarkdown(&m_window, QString());
    choose(file("empty.md"));
    // Existence is checked on its own, because empty content is what is expected and would not by
    // itself prove that a file was written.
    ASSERT_TRUE(QFile::exists(file("empty.md")));
    EXPECT_TRUE(readFile(file("empty.md")).isEmpty());
}

TEST_F(NoteExporterTest, TypedNameGetsTheAllowedExtension)
{
    m_exporter.exportToMarkdown(&m_window, "x");
    // QFileDialog adds its default suffix only to a name that has none. "notes.txt" has one, so
    // this checks that the name still ends up as "notes.txt.md".
    choose(file("notes.txt"));
    EXPECT_EQ(filesWritten(), QStringList{"notes.txt.md"});
}

TEST_F(NoteExporterTest, CancelWritesNothing)
{
    QSignalSpy exported(&m_exporter, &NoteExporter::exported);
    QSignalSpy failed(&m_exporter, &NoteExporter::failed);
    m_exporter.exportToHtml(&m_window, "# Title\n");
    choose(QString());
    // A request is ignored while a panel is up, so this one also needs Cancel to have ended the
    // HTML export.
    m_exporter.exportToMarkdown(&m_window, "# Title\n");
    choose(QString());
    EXPECT_TRUE(filesWritten().isEmpty());
    EXPECT_EQ(exported.size(), 0);
    EXPECT_EQ(failed.size(), 0);
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(NoteExporterTest, HtmlExportWritesThePage)
{
    m_exporter.exportToHtml(&m_window, QString::fromUtf8("# Über 100%\n\nSee %@ <here>.\n"));
    EXPECT_EQ(m_exporter.savePanel()->dialog()->defaultSuffix(), "html");
    choose(file("page.html"));
    const QByteArray bytes = readFile(file("page.html"));
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString html = QString::fromUtf8(bytes);
    EXPECT_TRUE(html.contains(QString::fromUtf8("<title>Über 100%</title>")));
    EXPECT_TRUE(html.contains(QString::fromUtf8("<h1>Über 100%</h1>")));
    // "%@" in the note must not be taken for a place to fill in when the page is put together.
    EXPECT_TRUE(html.contains("%@"));
}

TEST_F(NoteExporterTest, HtmlExportOfFiveMegabytesKeepsTheWholeBody)
{
    QString text;
    int lines = 0;
    // The counter goes up after each use, so when the loop ends `lines` is the number of
    // paragraphs and the last one carries the number lines - 1.
    while (text.size() < 5 * 1024 * 1024)
        text += QStringLiteral("Line %1 of a long note, with *emphasis*.\n\n").arg(lines++);
    m_exporter.exportToHtml(&m_window, text);
    choose(file("large.html"));
    const QString html = QString::fromUtf8(readFile(file("large.html")));
    // One emphasis per paragraph, so an equal count shows that nothing in the middle was dropped.
    // The next two checks cover the last paragraph and the end of the template.
    EXPECT_EQ(html.count("<em>emphasis</em>"), lines);
    EXPECT_TRUE(html.contains(QStringLiteral("<p>Line %1 of a long note").arg(lines - 1)));
    EXPECT_TRUE(html.trimmed().endsWith("</html>"));
}

TEST_F(NoteExporterTest, FailingConverterWritesNothingAndReports)
{
    const QString script = file("Markdown.pl");
    // The script reads all its input and prints part of a page before it exits with 1. Output is
    // therefore there to be used, and only the exit status tells that it must not be.
    writeScript(script, "cat >/dev/null; echo '<p>half a page'; exit 1");
    // Changes a copy and hands it back, so the template stays the working one and only the
    // converter fails.
    NoteExport::PageResources resources = m_exporter.pageResources();
    resources.converterScript = script;
    m_exporter.setPageResources(resources);
    QSignalSpy failed(&m_exporter, &NoteExporter::failed);

    m_exporter.exportToHtml(&m_window, "# Title\n");
    choose(file("page.html"));
    EXPECT_FALSE(QFile::exists(file("page.html")));
    ASSERT_EQ(failed.size(), 1);
    QMessageBox *box = alert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->parentWidget(), &m_window);
    EXPECT_TRUE(box->informativeText().contains("exit status 1"));
}

TEST_F(NoteExporterTest, MissingTemplateWritesNothingAndReports)
{
    NoteExport::PageResources resources = m_exporter.pageResources();
    // A path in the empty temporary folder, where no such file exists.
    resources.pageTemplate = file("HTMLTemplate.html");
    m_exporter.setPageResources(resources);
    m_exporter.exportToHtml(&m_window, "text");
    choose(file("page.html"));
    EXPECT_FALSE(QFile::exists(file("page.html")));
    // Has to stop the test when there is no alert, since the next line uses the pointer.
    ASSERT_NE(alert(), nullptr);
    EXPECT_TRUE(alert()->informativeText().contains("template"));
}

TEST_F(NoteExporterTest, ExistingFileSurvivesAFailedExport)
{
    const QString path = file("page.html");
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old page");
    // Closing flushes the old content to disk before the export gets to the same path.
    existing.close();
    NoteExport::PageResources resources = m_exporter.pageResources();
    resources.converterScript = file("missing.pl");
    m_exporter.setPageResources(resources);

    m_exporter.exportToHtml(&m_window, "text");
    QFileDialog *dialog = m_exporter.savePanel()->dialog();
    // Without this option, accepting the name of an existing file would put up Qt's overwrite
    // question and wait for an answer that nobody gives.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    choose(path);
    EXPECT_EQ(readFile(path), "old page");
}

TEST_F(NoteExporterTest, SecondRequestWhileThePanelIsUpIsIgnored)
{
    m_exporter.exportToMarkdown(&m_window, "first");
    SavePanel *panel = m_exporter.savePanel();
    // Asks for the other format with another text, so a switch would show in the panel, the file's
    // suffix or its content.
    m_exporter.exportToHtml(&m_window, "second");
    EXPECT_EQ(m_exporter.savePanel(), panel);
    choose(file("first.md"));
    EXPECT_EQ(readFile(file("first.md")), "first");
}

} // namespace
