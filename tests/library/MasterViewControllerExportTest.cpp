/*
 * Runs the export, print and share actions of the notes pane and checks what leaves the program:
 * files, a print dialog and the items of a sharing menu. An export first opens a save panel,
 * choose() then accepts it with a name in a temporary folder, and written() reads the result back.
 * That order matters, because choose() works on the panel of the export already started. Print and
 * share act on the controller's selected note, while the shared items come from the selected table
 * rows.
 */
#include "tests/library/MasterViewFixture.h"

#include "library/NoteExporter.h"
#include "platform/foundation/Log.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/SharingPicker.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QPrintDialog>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Lists four notes oldest first, so row n shows "Note n".
class ExportActionsTest : public MasterViewFixture {
protected:
    void SetUp() override
    {
        MasterViewFixture::SetUp();
        newNotes(4);
        setSortMode(300);
        showWindow();
        selectSidebar("allnotes");
    }
    void TearDown() override
    {
        // Dialogs left by a test are removed while the window they may belong to still exists.
        // deleteLater() keeps the widgets in the list being walked alive until the loop is done.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QPrintDialog *>(w) || qobject_cast<QFileDialog *>(w))
                w->deleteLater();
        MasterViewFixture::TearDown();
    }

    // Chooses `name` in the save panel of the export under way.
    void choose(const QString &name)
    {
        SavePanel *panel = controller().exporter()->savePanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->dialog(), nullptr);
        panel->dialog()->selectFile(m_dir.filePath(name));
        // QFileDialog::accept() is protected, but as a slot it can be called by name through the
        // meta-object.
        QMetaObject::invokeMethod(panel->dialog(), "accept");
    }
    // Returns "(missing)" for a file that can't be opened, so an absent file is not mistaken for
    // an empty one. EmptyEditorGivesAnEmptyFile depends on that.
    QByteArray written(const QString &name) const
    {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    // Looks for a visible dialog only, since one that has been closed can still be among the
    // top-level widgets. Returns null when none is showing.
    static QPrintDialog *printPanel()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QPrintDialog *>(w); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
    // Selects through the selection model in the order given, so a test can pick rows out of
    // order.
    void selectRows(const QList<int> &rows)
    {
        QItemSelectionModel *selection = table()->selectionModel();
        selection->clearSelection();
        for (const int row : rows)
            selection->select(table()->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QTemporaryDir m_dir;
};

TEST_F(ExportActionsTest, ExportsWriteTheEditorsText)
{
    table()->selectRow(2);
    // The text differs from the stored "Note 2", which shows that the export reads the editor. The
    // check mark tests the UTF-8 output, and "%@" would be altered if the text were used as a
    // format string.
    editor()->setString(QString::fromUtf8("# Edited ✓\n\n100% %@\n"));
    controller().exportToMarkdown(nullptr);
    EXPECT_EQ(controller().exporter()->savePanel()->dialog()->parentWidget(),
              controller().view()->window());
    choose("note.md");
    EXPECT_EQ(written("note.md"), QString::fromUtf8("# Edited ✓\n\n100% %@\n").toUtf8());

    controller().exportToHtml(nullptr);
    choose("note.html");
    EXPECT_TRUE(written("note.html").contains(QString::fromUtf8("<h1>Edited ✓</h1>").toUtf8()));
    EXPECT_TRUE(written("note.html").contains("<p>100% %@</p>"));
}

TEST_F(ExportActionsTest, PdfExportHoldsItsTargetUntilPrinted)
{
    table()->selectRow(0);
    QSignalSpy exported(controller().exporter(), &NoteExporter::exported);
    controller().exportToPDF(nullptr);
    choose("note.pdf");
    // The target is set as soon as the panel is accepted and is cleared by the time exported()
    // arrives, since the PDF is finished later.
    EXPECT_EQ(controller().exportURL(), QUrl::fromLocalFile(m_dir.filePath("note.pdf")));
    ASSERT_TRUE(exported.wait(20000));
    EXPECT_TRUE(controller().exportURL().isEmpty());
    EXPECT_TRUE(written("note.pdf").startsWith("%PDF"));
}

TEST_F(ExportActionsTest, EmptyEditorGivesAnEmptyFile)
{
    controller().setSelectedNote(nullptr);
    editor()->setString(QString());
    controller().exportToMarkdown(nullptr);
    choose("empty.md");
    EXPECT_EQ(written("empty.md"), QByteArray());
}

TEST_F(ExportActionsTest, ConvertStringToHtmlRunsTheConverter)
{
    // "none" would show up in the comparison if the converter gave no result. trimmed() drops the
    // line break after the paragraph.
    EXPECT_EQ(controller().convertStringToHTML("*x*").value_or("none").trimmed(),
              "<p><em>x</em></p>");
}

TEST_F(ExportActionsTest, PrintWithoutASelectedNoteDoesNothing)
{
    controller().setSelectedNote(nullptr);
    controller().printNote(nullptr);
    EXPECT_EQ(printPanel(), nullptr);
}

TEST_F(ExportActionsTest, PrintShowsThePrintPanelOnTheWindow)
{
    table()->selectRow(1);
    controller().printNote(nullptr);
    QPrintDialog *panel = printPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), controller().view()->window());
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    panel->reject();
}

TEST_F(ExportActionsTest, ShareWithoutASelectedNoteDoesNothing)
{
    controller().setSelectedNote(nullptr);
    controller().shareNoteAction(nullptr);
    EXPECT_EQ(controller().sharingPicker(), nullptr);
}

TEST_F(ExportActionsTest, ShareOffersTheSelectedRowsInAscendingOrder)
{
    table()->selectRow(3);
    // Picked as 3, 0, 2, but the items and the logged row numbers must come out as 0, 2, 3.
    selectRows({3, 0, 2});
    ASSERT_NE(controller().selectedNote(), nullptr);
    Log::Capture log;
    controller().shareNoteAction(controller().shareButton());
    SharingPicker *picker = controller().sharingPicker();
    ASSERT_NE(picker, nullptr);
    const QList<Note *> &notes = controller().notesArray();
    // A separator follows each note, the last one included, so three notes give six items.
    EXPECT_EQ(picker->items(),
              (QStringList{notes[0]->noteText(), "==========", notes[2]->noteText(),
                           "==========", notes[3]->noteText(), "=========="}));
    EXPECT_EQ(log.lines(), (QStringList{"0", "2", "3"}));

    ASSERT_TRUE(TestSupport::waitUntil([&] { return picker->menu()->isVisible(); }));
    const QAbstractButton *button = controller().shareButton();
    const QPoint below = button->mapToGlobal(button->rect().bottomLeft());
    // QRect's bottom is the last pixel row inside the button, so the menu starts one pixel further
    // down.
    EXPECT_EQ(picker->menu()->geometry().top(), below.y() + 1);
    picker->menu()->hide();
}

TEST_F(ExportActionsTest, ShareWithNoRowSelectedOffersNoItems)
{
    table()->selectRow(1);
    // Clearing the rows leaves the controller's selected note in place. Sharing therefore goes
    // ahead, but has no rows to take items from.
    table()->selectionModel()->clearSelection();
    ASSERT_NE(controller().selectedNote(), nullptr);
    controller().shareNoteAction(nullptr);
    ASSERT_NE(controller().sharingPicker(), nullptr);
    EXPECT_TRUE(controller().sharingPicker()->items().isEmpty());
    controller().sharingPicker()->menu()->hide();
}

} // namespace
