/*
 * Edits one note at a time in a text view and carries its text to and from the record context.
 * viewWillAppear takes in a note text that changed elsewhere; viewWillDisappear and the save and
 * new-note buttons go through writeNote, which inserts a record when no live one is held and ends
 * in internallSave. The held note is reached through selectedNote, which checks it again at every
 * call, and m_writtenText tells another editor's change from the pad's own. The entry points that
 * write return early while no context is set, because writeNote and internallSave use it
 * unchecked.
 */
#include "app/DraftsPadViewController.h"

#include "ui_DraftsPadViewController.h"

#include "editor/CTextView.h"
#include "editor/MarkdownStyler.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/StoreError.h"
#include "platform/shell/ApplicationActivation.h"
#include "platform/shell/StatusItem.h"
#include "platform/text/TextStorage.h"
#include "store/DLAttributedStringTransformer.h"
#include "store/Note.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMessageBox>
#include <QToolButton>

namespace {

const QString kiCloudDataChanged = QStringLiteral("kiCloudDataChanged");

// A record still in its context: not deleted, not rolled back, not deleted by an import.
bool isLive(const Note *note)
{
    if (!note || note->isDeleted() || !note->managedObjectContext())
        return false;
    // Accepted before the ID test below, which would refuse a new record that still has a
    // temporary ID.
    if (note->isInserted())
        return true;
    // The context must still resolve the ID to this very object; a leftover object whose record is
    // gone or now has another object fails the comparison.
    const ManagedObjectID id = note->objectID();
    return !id.isTemporaryID() &&
           note->managedObjectContext()->objectWithURI(id.URIRepresentation()) == note;
}

} // namespace

std::unique_ptr<DraftsPadViewController> DraftsPadViewController::viewController()
{
    return std::make_unique<DraftsPadViewController>();
}

DraftsPadViewController::DraftsPadViewController()
    : m_ui(std::make_unique<Ui::DraftsPadViewController>()), m_view(std::make_unique<QWidget>())
{
    // setupUi creates the editor and the buttons inside m_view, so it has to run before
    // viewDidLoad connects them.
    m_ui->setupUi(m_view.get());
    setView(m_view.get());
    viewDidLoad();
}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
DraftsPadViewController::~DraftsPadViewController() = default;

void DraftsPadViewController::viewDidLoad()
{
    CTextView *editor = noteTextView();
    editor->setDelegate(this);
    // Focus given to the pad's view lands in the editor, so typing can start at once.
    m_view->setFocusProxy(editor);
    editor->installEventFilter(this);
    m_view->installEventFilter(this);
    connect(m_ui->newNoteButton, &QToolButton::clicked, this,
            [this] { createNewNote(m_ui->newNoteButton); });
    connect(m_ui->saveButton, &QToolButton::clicked, this,
            [this] { saveCreate(m_ui->saveButton); });
    connect(m_ui->notesListButton, &QToolButton::clicked, this,
            [this] { showNotesList(m_ui->notesListButton); });
    connect(m_ui->settingsButton, &QToolButton::clicked, this,
            [this] { showSettings(m_ui->settingsButton); });
}

CTextView *DraftsPadViewController::noteTextView() const
{
    return m_ui->noteTextView;
}

Note *DraftsPadViewController::selectedNote() const
{
    // The QPointer turns null when the object is destroyed; isLive also rules out an object that
    // still exists but whose record is gone.
    Note *note = m_selectedNote.data();
    return isLive(note) ? note : nullptr;
}

void DraftsPadViewController::setSelectedNote(Note *note)
{
    // The editor's text is left as it is, which is why createNewNote empties it separately.
    m_selectedNote = note;
    rememberWrittenText();
}

void DraftsPadViewController::rememberWrittenText()
{
    Note *note = selectedNote();
    m_writtenText = note ? note->noteText() : QString();
}

void DraftsPadViewController::activateMarkdownIfEnabled()
{
    const QFont font = DLAttributedStringTransformer::editorFont();
    CTextView *editor = noteTextView();
    if (Defaults::standard().boolForKey(QStringLiteral("markdownEnabled"))) {
        editor->changeFont1(font);
        editor->hl()->parseAndHighlightAll();
        return;
    }
    // With Markdown off there may be no styler; an existing one is deactivated before its
    // highlighting is cleared.
    if (MarkdownStyler *hl = editor->hl()) {
        hl->deactivate();
        hl->clearHighlighting();
    }
    editor->setFont(font);
    editor->textStorage().setFont(font);
}

void DraftsPadViewController::showNotesList(QObject *)
{
    ApplicationActivation::activateIgnoringOtherApps(m_mainWindow);
    StatusItem::sharedInstance().dismissStatusItemWindow();
}

void DraftsPadViewController::showSettings(QObject *sender)
{
    emit showPreferences(sender);
}

void DraftsPadViewController::writeNote()
{
    Note *note = selectedNote();
    // A note deleted elsewhere counts as none, so the text still in the editor is written to a new
    // record.
    if (!note) {
        note = qobject_cast<Note *>(
            m_context->insertNewObjectForEntityForName(QStringLiteral("Note")));
        m_selectedNote = note;
    }
    if (note) {
        note->setNoteText(noteTextView()->string());
        note->setTimeStamp(QDateTime::currentDateTime());
    }
    internallSave();
    // Taken after the save, so the next viewWillAppear doesn't mistake this write for another
    // editor's change.
    rememberWrittenText();
}

void DraftsPadViewController::createNewNote(QObject *)
{
    if (!m_context)
        return;
    // The old text is written before the editor is cleared, and releasing the note last makes the
    // next write insert a new record.
    writeNote();
    noteTextView()->setString(QString());
    setSelectedNote(nullptr);
}

void DraftsPadViewController::saveCreate(QObject *)
{
    if (!m_context)
        return;
    writeNote();
}

void DraftsPadViewController::viewWillAppear()
{
    Note *note = selectedNote();
    if (!note && m_selectedNote)
        setSelectedNote(nullptr); // deleted elsewhere
    if (note && note->noteText() != m_writtenText) {
        noteTextView()->setString(note->noteText());
        rememberWrittenText();
    }
    // Repeated at each opening, so a font or Markdown setting changed meanwhile takes effect.
    activateMarkdownIfEnabled();
}

void DraftsPadViewController::viewWillDisappear()
{
    if (!m_context)
        return;
    const QString text = noteTextView()->string();
    Note *note = selectedNote();
    // Emptying the pad deletes its note. Without a note, an empty pad returns below and leaves no
    // blank record behind.
    if (note && text.isEmpty()) {
        m_context->deleteObject(note);
        internallSave();
        setSelectedNote(nullptr);
        NotificationCenter::defaultCenter().post(kiCloudDataChanged);
        return;
    }
    if (text.isEmpty())
        return;
    writeNote();
    NotificationCenter::defaultCenter().post(kiCloudDataChanged);
}

void DraftsPadViewController::internallSave()
{
    // A failed commit is only logged; the save is still tried.
    if (!m_context->commitEditing())
        Log::write(
            QStringLiteral("%1:%2 unable to commit editing before saving")
                .arg(QStringLiteral("DraftsPadViewController"), QStringLiteral("internallSave")));
    StoreError error;
    if (m_context->save(&error))
        return;
    if (m_presentError) {
        m_presentError(error);
        return;
    }
    // open() doesn't block, so this method returns while the alert is still showing, and the alert
    // deletes itself when closed.
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Jotmark Notes"),
                                  QStringLiteral("The note could not be saved."), QMessageBox::Ok,
                                  m_view.get());
    alert->setInformativeText(error.description());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

QSize DraftsPadViewController::preferredContentSize() const
{
    return view() ? view()->size() : QSize(0, 0);
}

void DraftsPadViewController::keyUp(QKeyEvent *event)
{
    // Character 27 is the escape control character; keys that produce no text, such as Shift, are
    // ignored.
    const QString characters = event->text();
    if (characters.isEmpty() || characters.at(0) != QChar(27))
        return;
    StatusItem::sharedInstance().dismissStatusItemWindow();
}

bool DraftsPadViewController::eventFilter(QObject *watched, QEvent *event)
{
    // A key-up reaches the editor and, unhandled, the pad's view; act on the first only.
    if (event->type() == QEvent::KeyRelease &&
        (watched == noteTextView() || !noteTextView()->hasFocus()))
        keyUp(static_cast<QKeyEvent *>(event));
    return ViewController::eventFilter(watched, event);
}
