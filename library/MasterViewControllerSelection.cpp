// The selected note: the table's selection, the editor's binding to the note, the pane's
// controls and colours, the editor's font and highlighting, and the editor's callbacks.
#include "library/MasterViewController.h"

#include "editor/CTextView.h"
#include "editor/MarkdownStyler.h"
#include "library/MyColorButton.h"
#include "library/NotesListModel.h"
#include "library/NotesListView.h"
#include "platform/foundation/Binding.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/UndoManager.h"
#include "platform/ui/BindingControls.h"
#include "store/ColorString.h"
#include "store/DLAttributedStringTransformer.h"
#include "store/Note.h"

#include <QLabel>
#include <QTimer>

#include <utility>

namespace {

// Typing runs this far ahead of the note at most while keys keep coming; each write reads
// the whole text, so it waits for a pause rather than following every key.
constexpr int textWriteDelayMs = 300;

} // namespace

void MasterViewController::bindEditor()
{
    const QList<Binding *> bindings = BindingControls::bindDeclaredBindings(m_view, this);
    m_editorBinding = Binding::find(noteTextView(), QStringLiteral("value"));
    if (!m_editorBinding)
        Log::write(QStringLiteral("The editor is not bound to the selected note"));
    m_textWriteTimer = new QTimer(this);
    m_textWriteTimer->setSingleShot(true);
    m_textWriteTimer->setInterval(textWriteDelayMs);
    connect(m_textWriteTimer, &QTimer::timeout, this, [this] {
        writeEditorText();
        textDidChange();
    });
}

void MasterViewController::setTextWriteDelayForTesting(int milliseconds)
{
    view();
    m_textWriteTimer->setInterval(milliseconds);
}

void MasterViewController::writeEditorText()
{
    if (m_textWriteTimer)
        m_textWriteTimer->stop();
    if (!m_editorBinding)
        return;
    UndoManager *undo = m_managedObjectContext ? m_managedObjectContext->undoManager() : nullptr;
    if (undo)
        undo->disableUndoRegistration();
    m_editorBinding->commitEditing();
    if (undo)
        undo->enableUndoRegistration();
}

void MasterViewController::setSelectedNote(Note *note)
{
    // What was typed belongs to the note shown so far, also when the same note is assigned
    // again (the binding would otherwise take the note's value over the edit).
    writeEditorText();
    m_selectedNote = note;
    if (m_highlightBatchDepth > 0)
        m_selectionChangePending = true;
    else
        emit selectedNoteChanged();
    observeValueForKeyPath(QStringLiteral("selectedNote"));
}

void MasterViewController::observeValueForKeyPath(const QString &keyPath)
{
    if (keyPath != QLatin1String("selectedNote"))
        return;
    internallSave();
    setNotesButtonState();
    setStarButtonState();
    const std::optional<QColor> noteColor =
        m_selectedNote ? std::optional<QColor>(m_selectedNote->noteColor()) : std::nullopt;
    // The note's own colour only paints the pane.
    m_paintingOwnColor = true;
    setNoteColor(noteColor);
    m_paintingOwnColor = false;
    colorPicker()->setColor(Qt::white);
    if (noteColor)
        colorPicker()->setColor(*noteColor);
    activateMarkdownIfEnabled();
}

void MasterViewController::setNotesButtonState()
{
    const bool hidden = !m_selectedNote;
    for (QWidget *control :
         std::initializer_list<QWidget *>{starNoteButton(), deleteButton(), shareButton(),
                                          dateLabel(), colorPickerButton(), colorPicker()})
        control->setHidden(hidden);
}

void MasterViewController::setStarButtonState()
{
    starNoteButton()->setIcon(m_unStarredImage);
    if (!m_selectedNote)
        return;
    starNoteButton()->setIcon(m_selectedNote->favorite().toBool() ? m_starredImage
                                                                  : m_unStarredImage);
    internallSave();
}

void MasterViewController::setNoteColor(const std::optional<QColor> &color)
{
    if (!m_rightViewLayer)
        rightPanelView()->setAutoFillBackground(true);
    const QColor shown = m_selectedNote && color ? *color : QColor(Qt::white);
    m_rightViewLayer = shown;
    QPalette palette = rightPanelView()->palette();
    palette.setColor(QPalette::Window, shown);
    rightPanelView()->setPalette(palette);

    if (!m_selectedNote || !color || m_paintingOwnColor)
        return;
    m_selectedNote->setNoteColor(*color);
    Log::write(QStringLiteral("Note Color %1").arg(ColorString::fromColor(*color)));
    internallSave();
    refillSelectedRow();
}

void MasterViewController::setNoteColorButton(QObject *sender)
{
    if (auto *button = qobject_cast<MyColorButton *>(sender))
        setNoteColor(button->color());
}

MasterViewController::HighlightBatch::HighlightBatch(MasterViewController *controller)
    : m_controller(controller)
{
    if (m_controller->m_highlightBatchDepth++ == 0)
        m_controller->m_batchStartNote = m_controller->m_selectedNote;
}

MasterViewController::HighlightBatch::~HighlightBatch()
{
    MasterViewController *c = m_controller;
    if (--c->m_highlightBatchDepth > 0)
        return;
    // An editor still showing the note it began with keeps its text and highlighting; a text
    // merged into that note meanwhile is highlighted by the editor as any change is.
    const bool noteChanged = c->m_selectedNote != c->m_batchStartNote;
    if (std::exchange(c->m_selectionChangePending, false) && noteChanged)
        emit c->selectedNoteChanged();
    if (std::exchange(c->m_highlightPending, false) && noteChanged)
        c->applyEditorHighlighting();
}

void MasterViewController::activateMarkdownIfEnabled()
{
    if (m_highlightBatchDepth > 0) {
        m_highlightPending = true;
        return;
    }
    applyEditorHighlighting();
}

void MasterViewController::applyEditorHighlighting()
{
    m_defaults = &Defaults::standard();
    const QFont font = DLAttributedStringTransformer::editorFont();
    CTextView *editor = noteTextView();
    if (m_defaults->boolForKey(QStringLiteral("markdownEnabled"))) {
        editor->changeFont1(font);
        editor->hl()->parseAndHighlightAll();
        return;
    }
    editor->hl()->deactivate();
    editor->hl()->clearHighlighting();
    editor->setFont(font);
}

void MasterViewController::tableViewSelectionDidChange()
{
    const HighlightBatch batch(this);
    activateMarkdownIfEnabled();
    internallSave();
    const int row = notesTableView()->selectedRow();
    if (row < 0)
        return;
    deleteButton()->setEnabled(true);
    setSelectedNote(m_model->noteAt(row));
}

void MasterViewController::refillSelectedRow()
{
    const int row = notesTableView()->selectedRow();
    if (row >= 0)
        m_model->refillRow(row);
}

void MasterViewController::textDidChange()
{
    if (m_editingMode)
        refillSelectedRow();
}

void MasterViewController::textDidChange(const Notification &)
{
    // The row follows the text once the text has reached the note.
    if (m_textWriteTimer)
        m_textWriteTimer->start();
}

void MasterViewController::textDidBeginEditing(const Notification &)
{
    // Typing with no note shown starts a new note that holds what was typed.
    if (!m_selectedNote)
        addNote(noteTextView()->string());
    m_editingMode = true;
}

void MasterViewController::textDidEndEditing(const Notification &notification)
{
    if (notification.sender() != noteTextView())
        return;
    m_editingMode = false;
    internallSave();
}
