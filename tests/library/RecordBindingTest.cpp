/*
 * Binds editors, labels and the colour button to a note through key paths that start at the
 * controller's selectedNote, and checks that values pass between control and record. A change of
 * selection makes the bound controls show the other note. Typed text stays pending in the editor
 * until the context commits editing or the selection changes, and only then reaches the note.
 * Notes live in a real store in a temporary folder, saved once during setup, so tests can tell
 * later changes by hasChanges() and undo them by rollback().
 */
#include "library/MKColorPickerView.h"
#include "library/MasterViewController.h"
#include "library/MyColorButton.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Defaults.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/text/TextView.h"
#include "platform/ui/BindingControls.h"
#include "store/ColorString.h"
#include "store/Note.h"
#include "store/PersistentStack.h"
#include "store/RecordBindingAccessor.h"
#include "store/ValueTransformerRegistration.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Stands for the notes list: it holds the selected note that the editor shows.
class NotesController : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        Note *selectedNote READ selectedNote WRITE setSelectedNote NOTIFY selectedNoteChanged)
public:
    Note *selectedNote() const { return m_selectedNote; }
    void setSelectedNote(Note *note)
    {
        // Stored before the signal goes out, so whoever reads the property in answer to it gets
        // the new note. The signal is sent even when the note is the same.
        m_selectedNote = note;
        emit selectedNoteChanged();
    }

signals:
    void selectedNoteChanged();

private:
    // Does not own the note, and turns null by itself if the note is deleted.
    QPointer<Note> m_selectedNote;
};

class RecordBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both registrations come before any binding is made, since the bindings refer to
        // transformers by name and lead into records.
        registerValueTransformers();
        registerRecordBindings();
        m_stack = std::make_unique<PersistentStack>(m_dir.path());
        m_first = newNote("First note\nwith a second line");
        m_second = newNote("Second note");
        // Gives a clean starting point: hasChanges() is false from here on, and a rollback returns
        // to these texts instead of removing the notes.
        ASSERT_TRUE(context()->save());
        m_controller.setSelectedNote(m_first);
    }
    void TearDown() override
    {
        // The standard defaults outlive the test, so the font set by one test would otherwise show
        // in the next.
        Defaults::standard().removeObjectForKey("editorFontName");
        Defaults::standard().removeObjectForKey("editorFontSize");
    }

    ManagedObjectContext *context() const { return m_stack->managedObjectContext(); }
    // The context makes the record and the test keeps a plain pointer to it, so notes must not be
    // used after m_stack is gone.
    Note *newNote(const QString &text)
    {
        auto *note = qobject_cast<Note *>(context()->insertNewObjectForEntityForName("Note"));
        note->setNoteText(text);
        return note;
    }
    // The notes window's editor, bound as its interface file declares it.
    void bindEditor(QWidget &editor)
    {
        BindingOptions options = BindingOptions::transformerNamed("DLAttributedStringTransformer");
        ASSERT_TRUE(BindingControls::bind(&editor, "value", &m_controller, "selectedNote.noteText",
                                          options));
    }
    static void type(QPlainTextEdit &editor, const QString &text)
    {
        // keyClicks() types at the cursor, so it is first moved behind the existing text; the
        // expected strings rely on that.
        editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor, text);
    }

    // Declared before the stack so that the store is destroyed first and its folder removed
    // afterwards.
    QTemporaryDir m_dir;
    std::unique_ptr<PersistentStack> m_stack;
    NotesController m_controller;
    Note *m_first = nullptr;
    Note *m_second = nullptr;
};

} // namespace

TEST_F(RecordBindingTest, TheEditorShowsTheSelectedNoteInTheEditorFont)
{
    // Takes a family that is installed on the machine, so the font the editor reports can match
    // it.
    const QString family = QFontDatabase::families().value(0);
    // Set before the binding is made, so that the text is already built with this font when the
    // editor first shows it.
    Defaults::standard().setString(family, "editorFontName");
    Defaults::standard().setDouble(15, "editorFontSize");
    QPlainTextEdit editor;
    bindEditor(editor);
    EXPECT_EQ(editor.toPlainText(), "First note\nwith a second line");
    EXPECT_EQ(editor.font().family(), family);
    EXPECT_EQ(editor.font().pointSizeF(), 15);

    m_controller.setSelectedNote(m_second);
    EXPECT_EQ(editor.toPlainText(), "Second note");
    // With no note selected the key path leads nowhere, and the editor must be emptied instead of
    // keeping the last text.
    m_controller.setSelectedNote(nullptr);
    EXPECT_EQ(editor.toPlainText(), "");
}

TEST_F(RecordBindingTest, CommittingTheContextHandsInTheEditorsPendingEdit)
{
    QPlainTextEdit editor;
    bindEditor(editor);
    type(editor, " typed");
    // Typing alone does not touch the record; the edit is still pending in the editor.
    EXPECT_EQ(m_first->noteText(), "First note\nwith a second line");
    // Called on the context, not on the editor: the binding has to make the pending edit known
    // there.
    ASSERT_TRUE(context()->commitEditing());
    EXPECT_EQ(m_first->noteText(), "First note\nwith a second line typed");
    ASSERT_TRUE(context()->save());
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(RecordBindingTest, SelectingAnotherNoteFirstWritesTheEditToTheNoteShown)
{
    QPlainTextEdit editor;
    bindEditor(editor);
    type(editor, "!");
    // The edit must be written before the path leads to the new note. In the opposite order the
    // "!" would end up in the second note or be lost.
    m_controller.setSelectedNote(m_second);
    EXPECT_EQ(m_first->noteText(), "First note\nwith a second line!");
    EXPECT_EQ(m_second->noteText(), "Second note");
    EXPECT_EQ(editor.toPlainText(), "Second note");
    // The editor no longer holds an edit of the first note.
    context()->commitEditing();
    EXPECT_EQ(m_second->noteText(), "Second note");
}

TEST_F(RecordBindingTest, ARollbackShowsInTheEditor)
{
    QPlainTextEdit editor;
    bindEditor(editor);
    type(editor, " unsaved");
    // Moves the typed text into the note, so that the rollback has a change to undo.
    context()->commitEditing();
    context()->rollback();
    EXPECT_EQ(m_first->noteText(), "First note\nwith a second line");
    EXPECT_EQ(editor.toPlainText(), "First note\nwith a second line");
    // The editor must hold no pending edit after the rollback, or this commit would write "
    // unsaved" back into the note.
    context()->commitEditing();
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(RecordBindingTest, ATextViewBoundThroughItsAccessKeepsTheExactText)
{
    registerTextViewBinding(); // the notes pane's own access to its editor
    // Holds a lone CR, a lone LF, a CRLF pair and U+2029. A plain text editor turns such breaks
    // into "\n", so only access to the exact string can keep them apart.
    m_first->setNoteText("CR\rLF\nCRLF\r\nPS\u2029end");
    TextView view;
    bindEditor(view);
    EXPECT_EQ(view.string(), m_first->noteText());

    // An empty range at the very end is an insertion point, so the "!" is added and replaces
    // nothing.
    view.setSelectedRange(TextRange(view.length(), 0));
    view.insertText("!");
    m_controller.setSelectedNote(m_second);
    EXPECT_EQ(m_first->noteText(), "CR\rLF\nCRLF\r\nPS\u2029end!");
    EXPECT_EQ(view.string(), "Second note");
    // The registration belongs to the process, not to this fixture, and is taken back so that
    // later tests bind as before.
    BindingControls::unregisterValueAccess("TextView");
}

TEST_F(RecordBindingTest, LabelsFollowDerivedValuesAndTransformedText)
{
    QLabel title, detail, date;
    Binding::bind(&title, "text", &m_controller, "selectedNote.noteTitle");
    Binding::bind(&detail, "text", &m_controller, "selectedNote.noteText",
                  BindingOptions::transformerNamed("DetailValueTransformer"));
    Binding::bind(&date, "text", &m_controller, "selectedNote.timeStamp",
                  BindingOptions::transformerNamed("NoteDateValueTransformer"));
    EXPECT_EQ(title.text(), "First note");
    EXPECT_EQ(detail.text(), "with a second line");

    // Only the text is set, yet the title has to follow, since it is derived from the first line.
    // The detail is the rest: "line two\nline three".
    m_first->setNoteText("Renamed\nline two\nline three");
    EXPECT_EQ(title.text(), "Renamed");
    EXPECT_EQ(detail.text(), "line two\nline three");

    const QDateTime stamp(QDate(2023, 11, 5), QTime(8, 30));
    m_first->setTimeStamp(stamp);
    // Formats the expected text with the same default locale, so the check holds whatever the
    // machine's language.
    EXPECT_EQ(date.text(), QLocale().toString(stamp, QLocale::ShortFormat));
}

TEST_F(RecordBindingTest, ThePickedColourIsStoredInTheSelectedNote)
{
    QWidget window;
    auto *button = new MyColorButton(&window);
    ASSERT_TRUE(Binding::bind(button, "value", &m_controller, "selectedNote.noteColor"));
    // A note that has not been given a colour shows as white.
    EXPECT_EQ(button->color(), QColor(Qt::white));
    window.show();

    QTest::mouseClick(button, Qt::LeftButton);
    MKColorSwatchMatrix *matrix = button->popoverView()->matrix();
    // The first click brings up the swatches, and a press on a cell is enough to choose its
    // colour. The cell at row 1, column 2 is "#dadada".
    QTest::mousePress(matrix, Qt::LeftButton, {}, matrix->cellFrameAtRow(1, 2).center());
    EXPECT_EQ(m_first->noteColorString(), "#dadada");
    EXPECT_TRUE(m_first->hasColor().toBool());
    // Saving clears the changes, so the next check can tell whether the second pick wrote
    // anything.
    ASSERT_TRUE(context()->save());

    // The same colour again writes nothing.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mousePress(matrix, Qt::LeftButton, {}, matrix->cellFrameAtRow(1, 2).center());
    EXPECT_FALSE(context()->hasChanges());

    // Another note's colour shows in the button.
    m_second->setNoteColor(ColorString::toColor("#feea3d"));
    // The colour was set while the first note was selected, so the button can get it only through
    // this change of selection.
    m_controller.setSelectedNote(m_second);
    EXPECT_EQ(ColorString::fromColor(button->color()), "#feea3d");
}

#include "RecordBindingTest.moc"
