// Filling the notes list: the sidebar's filter, search, sort order, fetches and the refresh
// after changes from elsewhere.
#include "library/MasterViewController.h"

#include "editor/CTextView.h"
#include "library/NotesListModel.h"
#include "library/NotesListView.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/recordstore/ManagedObject.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "store/Folder.h"
#include "store/Note.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTimer>

namespace {

// The colours the sidebar lists by name; "more" is every other colour.
const QVariantList &sidebarColorStrings()
{
    static const QVariantList strings{QStringLiteral("#ffffff"), QStringLiteral("#feea3d"),
                                      QStringLiteral("#8af0fc"), QStringLiteral("#7df283"),
                                      QStringLiteral("#f5b1b1"), QStringLiteral("#9bb5fc"),
                                      QStringLiteral("#dadada")};
    return strings;
}

// Keeps a null identifier apart from an empty one in the log: null prints as "(null)", empty
// prints as nothing.
QString described(const QString &value)
{
    return value.isNull() ? QStringLiteral("(null)") : value;
}

} // namespace

// The order of the tests matters. "allnotes", "inbox" and "favorites" win even while a folder is
// still set, but a set folder wins over "more" and over the colour strings, so those two work only
// once m_currentFolder is null. No value means no filter, not an empty result.
std::optional<Predicate>
MasterViewController::getFilterPredicateByFolderIdentifier(const QString &identifier)
{
    if (identifier == QLatin1String("allnotes"))
        return std::nullopt;
    // Both arguments are null values, so this matches the notes that lie in no folder.
    if (identifier == QLatin1String("inbox"))
        return Predicate::withFormat(QStringLiteral("folder = %@ or folder = %@"),
                                     {QVariant(), QVariant()});
    if (identifier == QLatin1String("favorites"))
        return Predicate::withFormat(QStringLiteral("favorite = %d"), {1});
    if (m_currentFolder)
        return Predicate::withFormat(
            QStringLiteral("folder = %@"),
            {QVariant::fromValue(static_cast<ManagedObject *>(m_currentFolder.data()))});
    // The list is wrapped in one QVariant so that it fills the single placeholder as a whole.
    if (identifier == QLatin1String("more"))
        return Predicate::withFormat(QStringLiteral(" NOT noteColorString IN %@ "),
                                     {QVariant(sidebarColorStrings())});
    Log::write(QStringLiteral("identifier - %1").arg(described(identifier)));
    return Predicate::withFormat(QStringLiteral("noteColorString = %@"),
                                 {identifier.isNull() ? QVariant() : QVariant(identifier)});
}

// Any stored mode below 100, zero included, counts as 100. A mode that matches no case, such as
// 250, gives no descriptor, and the fetch then runs unsorted.
std::optional<SortDescriptor> MasterViewController::sortDescriptor() const
{
    qint64 mode = Defaults::standard().integerForKey(QStringLiteral("SortModeDefaultsKey"));
    if (mode < 100)
        mode = 100;
    switch (mode) {
    case 100:
        return SortDescriptor{QStringLiteral("noteText"), true};
    case 200:
        return SortDescriptor{QStringLiteral("noteText"), false};
    case 300:
        return SortDescriptor{QStringLiteral("timeStamp"), true};
    case 400:
        return SortDescriptor{QStringLiteral("timeStamp"), false};
    default:
        return std::nullopt;
    }
}

// No value stands for a missing context or a failed fetch; a fetch that finds nothing gives an
// empty list instead.
std::optional<QList<Note *>>
MasterViewController::fetchNotesWithPredicate(const std::optional<Predicate> &predicate)
{
    if (!m_managedObjectContext) {
        Log::write(QStringLiteral("error: no managed object context"));
        return std::nullopt;
    }
    FetchRequest request(QStringLiteral("Note"));
    request.predicate = predicate;
    if (const auto sort = sortDescriptor())
        request.sortDescriptors = {*sort};
    StoreError error;
    const auto records = m_managedObjectContext->executeFetchRequest(request, &error);
    if (!records) {
        Log::write(QStringLiteral("error: %1").arg(error.description()));
        return std::nullopt;
    }
    QList<Note *> notes;
    notes.reserve(records->size());
    // The cast is unchecked and relies on the request naming the "Note" entity.
    for (ManagedObject *record : *records)
        notes.append(static_cast<Note *>(record));
    return notes;
}

// A failed fetch empties the list rather than leaving the former rows in place.
void MasterViewController::setNotesArray(std::optional<QList<Note *>> notes)
{
    m_model->setNotes(notes.value_or(QList<Note *>()));
}

// Reads m_folderIdentifier and, through the predicate, m_currentFolder, so both must be up to date
// before the call.
void MasterViewController::fetchWithFolderFilter()
{
    setNotesArray(
        fetchNotesWithPredicate(getFilterPredicateByFolderIdentifier(m_folderIdentifier)));
}

void MasterViewController::selectFirstRow()
{
    if (!notesArray().isEmpty())
        notesTableView()->selectRow(0);
}

void MasterViewController::refreshData()
{
    // Holds back the selection signal and the highlighting until the function ends, so the editor
    // is refreshed at most once, and not at all when the same note is selected again.
    const HighlightBatch batch(this);
    setNotesArray(fetchNotesWithPredicate(std::nullopt));
    selectFirstRow();
}

// Stores the folder without fetching, so it has to run before changeCurrentFolderID, which fetches
// with it. A sender that is not a Folder gives null, which opens the way for "more" and the
// colours.
void MasterViewController::changeCurrentFolder(const Notification &notification)
{
    m_currentFolder = qobject_cast<Folder *>(notification.sender());
}

void MasterViewController::changeCurrentFolderID(const Notification &notification)
{
    const HighlightBatch batch(this);
    m_folderIdentifier = notification.object.toString();
    fetchWithFolderFilter();
    // Disabled first because the list may be empty; selecting a row enables the button again
    // through tableViewSelectionDidChange.
    deleteButton()->setEnabled(false);
    setSelectedNote(nullptr);
    selectFirstRow();
}

void MasterViewController::updateFilter(QObject *)
{
    const HighlightBatch batch(this);
    // Deselecting before the fetch writes pending typing into the note it belongs to, before the
    // list is replaced.
    setSelectedNote(nullptr);
    const QString text = searchField()->text();
    if (!text.isEmpty()) {
        m_searchingMode = true;
        // The text is the sole condition, so a search ignores the sidebar's filter, and [c] makes
        // it ignore case.
        setNotesArray(fetchNotesWithPredicate(
            Predicate::withFormat(QStringLiteral("(noteText CONTAINS[c] %@)"), {text})));
    } else {
        fetchWithFolderFilter();
        m_searchingMode = false;
    }
    selectFirstRow();
}

void MasterViewController::changeNotesSortOrder()
{
    // The list keeps its order for now; the new mode is read by the next fetch.
    if (m_editingMode || m_searchingMode)
        return;
    // The selected row number stays as it was: the selection handling does not run.
    const int row = notesTableView()->selectedRow();
    const QSignalBlocker blocker(notesTableView()->selectionModel());
    fetchWithFolderFilter();
    notesTableView()->selectRow(row);
}

void MasterViewController::refreshFromiCloud(const Notification &)
{
    if (!m_editingMode && !m_searchingMode) {
        refreshData();
        return;
    }
    // A further notification replaces the waiting timer, so one timer at most is pending and its
    // interval starts again.
    if (m_timer)
        m_timer->stop();
    delete m_timer;
    m_timer = new QTimer(this);
    m_timer->setInterval(m_retryIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { loadDataOnTimer(); });
    // The timer repeats, so the refresh is tried again at each interval until neither editing nor
    // searching is going on.
    m_timer->start();
}

void MasterViewController::loadDataOnTimer()
{
    // Leaves the timer running for the next try.
    if (m_searchingMode || m_editingMode)
        return;
    refreshData();
    if (m_timer) {
        m_timer->stop();
        // This runs inside the timer's own timeout signal, so the timer must outlive the call; a
        // plain delete would destroy the sender while it is still emitting.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

// Runs the handling of a changed selection without assigning a note; it ends in
// activateMarkdownIfEnabled, which fetches the editor font again.
void MasterViewController::changesNotesFont()
{
    observeValueForKeyPath(QStringLiteral("selectedNote"));
    NotificationCenter::defaultCenter().post(
        NSTextDidChangeNotification, QVariant::fromValue(static_cast<QObject *>(noteTextView())));
}

void MasterViewController::changesMarkDownEnabled()
{
    activateMarkdownIfEnabled();
}

void MasterViewController::changeMarkDownStyle(const Notification &)
{
    // The editors always use the style sheet "Basic".
}
