// Actions on notes: adding, deleting, moving, starring, saving and cancelling, and the sample
// notes of the first run.
#include "library/MasterViewController.h"

#include "editor/CTextView.h"
#include "library/NotesListModel.h"
#include "library/NotesListView.h"
#include "platform/foundation/Binding.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/ui/SaveErrorSheet.h"
#include "store/Folder.h"
#include "store/Note.h"

#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>

namespace {

// The UTF-8 text of a file; nothing when it cannot be read or is not UTF-8.
std::optional<QString> readUtf8(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got even when reading stops on an error, so the error has to
    // be asked for separately.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Stateless makes a character cut off at the end of the bytes an error, instead of holding it
    // back for a next chunk that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens on this conversion to QString, so hasError() means something only after it.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    // An empty file is a valid, empty text. It is returned as a non-null string, as addNote() also
    // does for its text.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

// The row that takes the selection after row `row` of `count` rows goes: the following
// note moves up into it, or the one before when it was the last.
int rowAfterRemoving(int row, qsizetype count)
{
    // Of 5 rows, removing row 2 gives 2 and removing row 4 gives 3. Removing the only row gives
    // -1, so callers must deal with a list that had fewer than two rows.
    return row == count - 1 ? row - 1 : row;
}

} // namespace

void MasterViewController::internallSave()
{
    if (!m_managedObjectContext)
        return;
    // Typing may still be waiting for the write timer. It is handed to the note first, so that
    // this save includes it.
    writeEditorText();
    // A failed commit is only logged and the save still goes ahead. Only a failed save is shown to
    // the user.
    if (!m_managedObjectContext->commitEditing())
        Log::write(QStringLiteral("%1:%2 unable to commit editing before saving")
                       .arg(QString::fromLatin1(metaObject()->className()),
                            QStringLiteral("internallSave")));
    StoreError error;
    if (!m_managedObjectContext->save(&error))
        presentSaveError(m_view ? m_view->window() : nullptr, error.description());
}

void MasterViewController::saveAction(QObject *)
{
    internallSave();
    // Saving needs no selection. Only the refresh of the row and the move of the focus do.
    if (notesTableView()->selectedRow() < 0)
        return;
    refillSelectedRow();
    makeFirstResponder(notesTableView());
}

void MasterViewController::cancelEditing()
{
    // A write still waiting on the timer would put the discarded typing back into the note after
    // the rollback.
    if (m_textWriteTimer)
        m_textWriteTimer->stop();
    // The rollback comes before discardEditing(), which makes the editor show the note's value
    // again and so needs the saved one in place.
    if (m_managedObjectContext)
        m_managedObjectContext->rollback();
    // What was typed and not yet written goes too: the editor shows the saved text.
    if (m_editorBinding)
        m_editorBinding->discardEditing();
    refillSelectedRow();
    makeFirstResponder(notesTableView());
}

QStringList MasterViewController::preferredLanguages() const
{
    return m_preferredLanguages.value_or(QLocale::system().uiLanguages());
}

void MasterViewController::copyDataOnFirstRun()
{
    Defaults &defaults = Defaults::standard();
    // The key is stored under exactly this spelling. With another one the flag would read as
    // unset, and the sample notes would be added again.
    if (defaults.boolForKey(QStringLiteral("firtsRUN11Completed")))
        return;
    // Stored first, so that the sample notes are never attempted twice.
    defaults.setBool(true, QStringLiteral("firtsRUN11Completed"));
    defaults.setBool(true, QStringLiteral("markdownEnabled"));
    defaults.synchronize();
    // Only the first preferred language counts. With an empty list value(0) is an empty string,
    // which leads to the English notes.
    if (preferredLanguages().value(0) == QLatin1String("ru")) {
        noteFromFile(QStringLiteral("Help-RU"));
        noteFromFile(QStringLiteral("Hello-RU"));
    } else {
        noteFromFile(QStringLiteral("Help-EN"));
        noteFromFile(QStringLiteral("Hello-EN"));
    }
    // The sort mode is stored before refreshData(), so the first fill of the list already uses it.
    defaults.setInteger(400, QStringLiteral("SortModeDefaultsKey"));
    defaults.synchronize();
    refreshData();
    activateMarkdownIfEnabled();
}

void MasterViewController::noteFromFile(const QString &name)
{
    // The text is read before anything is inserted, so a missing or unreadable file leaves no
    // empty note behind.
    const std::optional<QString> text =
        readUtf8(m_resources->pathForResource(name, QStringLiteral("txt")));
    if (!text || !m_managedObjectContext) {
        Log::write(QStringLiteral("ОШИБКА"));
        return;
    }
    auto *note = qobject_cast<Note *>(
        m_managedObjectContext->insertNewObjectForEntityForName(QStringLiteral("Note")));
    if (!note)
        return;
    note->setNoteText(*text);
    note->setTimeStamp(QDateTime::currentDateTime());
    note->setNoteColorString(QStringLiteral("#FEF98D"));
    note->setHasColor(1);
    internallSave();
}

void MasterViewController::addNote(const QString &text)
{
    // Both setSelectedNote() and selectRow() below change the selection. The batch turns their
    // requests into one, carried out when this method returns.
    const HighlightBatch batch(this);
    Log::write(QStringLiteral("addNote"));
    if (!m_managedObjectContext)
        return;
    auto *note = qobject_cast<Note *>(
        m_managedObjectContext->insertNewObjectForEntityForName(QStringLiteral("Note")));
    if (!note)
        return;
    setSelectedNote(note);
    note->setNoteText(text.isNull() ? QString(QLatin1String("")) : text);
    note->setTimeStamp(QDateTime::currentDateTime());
    if (m_currentFolder)
        note->setFolder(m_currentFolder);
    const int selected = notesTableView()->selectedRow();
    // The new note takes the selected row and pushes that note down: with row 3 selected it
    // becomes row 3 and the old one row 4. With no selection (-1) it goes to row 0.
    const int row = selected > 0 ? selected : 0;
    m_model->insertNote(row, note);
    notesTableView()->selectRow(row);
    // Editing mode also keeps viewWillAppear() from starting a search. Nothing is saved here, so
    // until the next save cancelEditing() takes the new note away again.
    m_editingMode = true;
}

void MasterViewController::addNoteAction(QObject *)
{
    addNote(QStringLiteral(""));
    makeFirstResponder(noteTextView());
}

void MasterViewController::deleteNoteAction(QObject *)
{
    // m_deleteAlert is non-null while a confirmation is open, so a second request does not stack
    // another sheet on it.
    if (!m_selectedNote || m_deleteAlert)
        return;
    const int row = notesTableView()->selectedRow();
    auto *alert = new QMessageBox(m_view->window());
    alert->setIcon(QMessageBox::Warning);
    alert->setText(QStringLiteral("Are you sure you want to delete the note \"%1\"?")
                       .arg(m_selectedNote->noteTitle()));
    QPushButton *deleteNote =
        alert->addButton(QStringLiteral("Delete Note"), QMessageBox::DestructiveRole);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert->setDefaultButton(deleteNote);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once and the answer arrives here. The clicked button is compared because
    // the result code of a custom button has no fixed meaning. Closing with Escape counts as
    // Cancel, the button with the reject role.
    connect(alert, &QMessageBox::finished, this, [this, alert, deleteNote, row] {
        finishDelete(row, alert->clickedButton() == deleteNote);
    });
    m_deleteAlert = alert;
    alert->open();
}

void MasterViewController::finishDelete(int row, bool confirmed)
{
    const HighlightBatch batch(this);
    Note *note = m_selectedNote;
    if (!confirmed || !note || !m_managedObjectContext)
        return;
    // The count is taken before the removal, since rowAfterRemoving() and the tests below work
    // with the old number of rows.
    const qsizetype count = notesArray().size();
    // The row may be gone when the list changed while the sheet was shown.
    const bool rowExists = row >= 0 && row < count;
    // The row leaves the model before the note is deleted, so the list does not go on showing a
    // note that is going away.
    if (rowExists)
        m_model->removeNote(row);
    m_managedObjectContext->deleteObject(note);
    if (count < 2 || !rowExists)
        setSelectedNote(nullptr);
    internallSave();
    fetchWithFolderFilter();
    if (count < 2 || !rowExists)
        return;
    // The refetch may return fewer rows than expected, so the target is held to the last one. With
    // 5 rows and row 4 deleted the target is 3; if only 2 notes come back it is 1, and if none do
    // it is -1, which clears the selection.
    const int target = std::min(rowAfterRemoving(row, count), int(notesArray().size()) - 1);
    if (target >= 0)
        notesTableView()->selectRow(target);
    else
        setSelectedNote(nullptr);
}

void MasterViewController::moveNotes(const QList<int> &rows, Folder *folder)
{
    const HighlightBatch batch(this);
    setSelectedNote(nullptr);
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    // This copy keeps the row numbers valid while the notes change folder. A row given twice just
    // gets the same folder again.
    const QList<Note *> notes = notesArray();
    for (const int row : std::as_const(sorted)) {
        // Rows that no longer exist (the list changed during the drag) are skipped.
        if (row >= 0 && row < notes.size())
            notes[row]->setFolder(folder);
    }
    internallSave();
    // Fetching again drops the notes that no longer match the folder shown, so no rows are removed
    // by hand.
    fetchWithFolderFilter();
    selectFirstRow();
}

void MasterViewController::moveNote(int row, Folder *folder)
{
    const HighlightBatch batch(this);
    const qsizetype count = notesArray().size();
    if (row < 0 || row >= count)
        return;
    notesArray()[row]->setFolder(folder);
    // The row goes at once, and the fetch below fills the list anew, so a note that still matches
    // the filter comes back.
    m_model->removeNote(row);
    internallSave();
    fetchWithFolderFilter();
    // With 3 rows, moving row 0 selects row 0 again, now the next note, and moving row 2 selects
    // row 1. With a single row there is no neighbour to select.
    if (count >= 2)
        notesTableView()->selectRow(rowAfterRemoving(row, count));
}

void MasterViewController::starButtonAction(QObject *)
{
    if (m_selectedNote) {
        // A favourite value that was never set reads as false, so the first click stars the note.
        m_selectedNote->setFavorite(m_selectedNote->favorite().toBool() ? 0 : 1);
        // Set before textDidChange(), which refreshes the selected row only while a note is being
        // edited.
        m_editingMode = true;
        textDidChange();
    }
    // The button is drawn from the note's state and not from the click, so this runs without a
    // selected note too.
    setStarButtonState();
}
