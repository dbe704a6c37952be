// Menu commands sent on to the notes list, the sidebar and the focused pane.
#include "app/AppDelegate.h"

#include "app/ShortCutSettings.h"
#include "editor/CTextView.h"
#include "library/FoldersViewController.h"
#include "library/MasterViewController.h"
#include "library/NotesListView.h"
#include "platform/foundation/Defaults.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/UndoManager.h"
#include "platform/shell/StatusItem.h"
#include "platform/ui/SourceList.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QUrl>

namespace {

// Keys of two stored settings; setting() falls back to the constants below when one of them is
// missing or empty.
const QString kFeedbackAddressKey = QStringLiteral("feedbackAddress");
const QString kHelpSiteKey = QStringLiteral("helpSite");
const QString kDefaultFeedbackAddress = QStringLiteral("support@orvalen.com");
const QString kDefaultHelpSite = QStringLiteral("https://www.orvalen.com");

// Calls receiver's slot `name`, with the sender when it takes one. A receiver that does not
// exist, or does not have the slot yet, gets nothing.
void forward(QObject *receiver, const char *name, QObject *sender)
{
    // The receiver getters return null until buildPanes() has made the controllers, so a command
    // sent earlier ends here quietly.
    if (!receiver)
        return;
    // The slot is looked up by name at run time, so a misspelled name still compiles and the
    // command then does nothing. Only methods known to the meta-object system, such as slots, can
    // be found.
    const QMetaObject *meta = receiver->metaObject();
    // indexOfMethod() compares normalized signatures, so there must be no space before the star:
    // "saveAction" becomes "saveAction(QObject*)".
    const QByteArray withSender = QByteArray(name) + "(QObject*)";
    if (meta->indexOfMethod(withSender.constData()) >= 0) {
        // The direct connection runs the slot before forward() returns. When a receiver has both
        // forms of a slot, the one with the sender wins and the other is not called.
        QMetaObject::invokeMethod(receiver, name, Qt::DirectConnection, Q_ARG(QObject *, sender));
        return;
    }
    if (meta->indexOfMethod((QByteArray(name) + "()").constData()) >= 0)
        QMetaObject::invokeMethod(receiver, name, Qt::DirectConnection);
}

QString setting(const QString &key, const QString &fallback)
{
    const QString value = Defaults::standard().stringForKey(key);
    return value.isEmpty() ? fallback : value;
}

// The focused text field's own undo history comes first; record changes have the rest.
bool undoInFocusedText(bool redo)
{
    // Returns true only when a text step was really taken. False tells undo() and redo() to turn
    // to the record changes, which also happens when a focused field has nothing left in its
    // history.
    QWidget *focus = QApplication::focusWidget();
    // Edits made while a text is still loading become undo steps once it is in whole.
    if (auto *view = qobject_cast<TextView *>(focus))
        view->finishLoading();
    if (auto *text = qobject_cast<QPlainTextEdit *>(focus)) {
        QTextDocument *document = text->document();
        if (redo ? !document->isRedoAvailable() : !document->isUndoAvailable())
            return false;
        redo ? text->redo() : text->undo();
        return true;
    }
    if (auto *field = qobject_cast<QLineEdit *>(focus)) {
        if (redo ? !field->isRedoAvailable() : !field->isUndoAvailable())
            return false;
        redo ? field->redo() : field->undo();
        return true;
    }
    return false;
}

} // namespace

QObject *AppDelegate::notesCommandReceiver() const
{
    return m_masterViewController;
}
QObject *AppDelegate::foldersCommandReceiver() const
{
    return m_foldersViewController;
}
CTextView *AppDelegate::noteTextView() const
{
    return m_masterViewController ? m_masterViewController->noteTextView() : nullptr;
}
QWidget *AppDelegate::notesTableView() const
{
    return m_masterViewController ? m_masterViewController->notesTableView() : nullptr;
}
QWidget *AppDelegate::sourceList() const
{
    return m_foldersViewController ? m_foldersViewController->sourceList() : nullptr;
}

// applyTheme() calls this at launch even when there was no split view to build the panes in, so
// both the controller and its list are checked.
void AppDelegate::reloadSidebar()
{
    if (m_foldersViewController && m_foldersViewController->sourceList())
        m_foldersViewController->sourceList()->reloadData();
}

// The delegate passes itself on as the sender, not the menu item, so a slot that takes a sender
// receives the AppDelegate. printNote() and addFolder() do the same, while cancelEditing() passes
// null.
void AppDelegate::addNote(QObject *)
{
    forward(notesCommandReceiver(), "addNoteAction", this);
}
void AppDelegate::saveNoteAction(QObject *sender)
{
    forward(notesCommandReceiver(), "saveAction", sender);
}
void AppDelegate::cancelEditing(QObject *)
{
    forward(notesCommandReceiver(), "cancelEditing", nullptr);
}
void AppDelegate::deleteNoteAction(QObject *sender)
{
    forward(notesCommandReceiver(), "deleteNoteAction", sender);
}
void AppDelegate::beginSearchNote(QObject *sender)
{
    forward(notesCommandReceiver(), "beginSearchNote", sender);
}
void AppDelegate::shareAction(QObject *sender)
{
    forward(notesCommandReceiver(), "shareNoteAction", sender);
}
void AppDelegate::printNote(QObject *)
{
    forward(notesCommandReceiver(), "printNote", this);
}
void AppDelegate::exportToMarkdown(QObject *sender)
{
    forward(notesCommandReceiver(), "exportToMarkdown", sender);
}
void AppDelegate::exportToPDF(QObject *sender)
{
    forward(notesCommandReceiver(), "exportToPDF", sender);
}
void AppDelegate::exportToHtml(QObject *sender)
{
    forward(notesCommandReceiver(), "exportToHtml", sender);
}

void AppDelegate::addFolder(QObject *)
{
    forward(foldersCommandReceiver(), "addFolderAction", this);
}
void AppDelegate::refreshAction(QObject *sender)
{
    forward(foldersCommandReceiver(), "refreshAction", sender);
}

// Launch calls this after buildPanes(), because sourceList() is null until the sidebar's
// controller exists.
void AppDelegate::focusToFolders(QObject *)
{
    if (m_window)
        m_window->makeFirstResponder(sourceList());
}
void AppDelegate::focusToNotesList(QObject *)
{
    if (m_window)
        m_window->makeFirstResponder(notesTableView());
}
void AppDelegate::focusToNote(QObject *)
{
    if (m_window)
        m_window->makeFirstResponder(noteTextView());
}

void AppDelegate::showPreferences(QObject *)
{
    // Launch normally creates the settings already. The check keeps a second instance from being
    // made, which would bind the global shortcuts again.
    if (!m_shortCutSettings)
        createShortCutSettings();
    Application::shared().activateIgnoringOtherApps(true);
    m_shortCutSettings->showWindow();
}

void AppDelegate::showQuickNote(QObject *)
{
    StatusItem::sharedInstance().showStatusItemWindow();
}

void AppDelegate::contactSupport(QObject *)
{
    // Both values go in through one arg() call, so a "%2" inside a stored address is not taken for
    // the subject's place.
    QString link = QStringLiteral("mailto:%1?Subject=%2")
                       .arg(setting(kFeedbackAddressKey, kDefaultFeedbackAddress),
                            QStringLiteral("Jotmark Notes Contact us"));
    // Strict parsing does not accept raw spaces, so they are escaped first: the subject becomes
    // "Jotmark%20Notes%20Contact%20us". The replacement covers the whole link, the stored address
    // included.
    link.replace(QLatin1Char(' '), QStringLiteral("%20"));
    const QUrl url(link, QUrl::StrictMode);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

void AppDelegate::helpSupport(QObject *)
{
    // The stored site is used as it stands, with the page's path added. If the result does not
    // parse as a strict URL, nothing is opened.
    const QUrl url(setting(kHelpSiteKey, kDefaultHelpSite) + QStringLiteral("/help.html"),
                   QUrl::StrictMode);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

void AppDelegate::undo(QObject *)
{
    // The text is tried first, and a step taken there ends the command, so one undo never changes
    // both the text and the records. The window is needed only to ask for the record undo manager,
    // so text undo works without one.
    if (undoInFocusedText(false) || !m_window)
        return;
    // The manager belongs to the managed object context and is null until setUpPersistentStack()
    // has supplied that context.
    if (UndoManager *manager = windowWillReturnUndoManager(*m_window);
        manager && manager->canUndo())
        manager->undo();
}

void AppDelegate::redo(QObject *)
{
    if (undoInFocusedText(true) || !m_window)
        return;
    if (UndoManager *manager = windowWillReturnUndoManager(*m_window);
        manager && manager->canRedo())
        manager->redo();
}

void AppDelegate::performClose(QObject *)
{
    if (m_window)
        m_window->close();
}

void AppDelegate::terminate(QObject *sender)
{
    Application::shared().terminate(sender);
}
