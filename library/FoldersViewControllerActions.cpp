// The sidebar's actions: selection, folder creation, renaming and deletion, the context menu,
// drops of notes, badge counts and the refresh after changes from elsewhere.
#include "library/FoldersViewController.h"

#include "library/LeftMenuItem.h"
#include "library/MasterViewController.h"
#include "library/NoteDragPayload.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/ui/SourceList.h"
#include "platform/ui/SourceListItem.h"
#include "store/Folder.h"

#include "ui_FoldersViewController.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// Null for a missing item as well as for headings and fixed entries, so callers can pass the
// result of selectedItem() unchecked.
Folder *folderOf(const SourceListItem *item)
{
    return item ? qobject_cast<Folder *>(item->representedObject()) : nullptr;
}

LeftMenuItem *entryOf(const SourceListItem *item)
{
    return item ? qobject_cast<LeftMenuItem *>(item->representedObject()) : nullptr;
}

QString described(const QString &value)
{
    // Tells a null string from an empty one, which is logged as nothing.
    return value.isNull() ? QStringLiteral("(null)") : value;
}

// Rows 2 and 5 give "(2, 5)"; an empty list gives "()".
QString describedRows(const QList<int> &rows)
{
    QStringList numbers;
    for (int row : rows)
        numbers.append(QString::number(row));
    return QStringLiteral("(%1)").arg(numbers.join(QStringLiteral(", ")));
}

} // namespace

SourceListItem *FoldersViewController::selectedItem() const
{
    SourceList *list = sourceList();
    // Null before the view is loaded, or when the list has no item at the selected row.
    return list ? list->itemAtRow(list->selectedRow()) : nullptr;
}

// Finds the row by comparing addresses, and only among the direct children of the FOLDERS group.
SourceListItem *FoldersViewController::itemForFolder(const Folder *folder) const
{
    if (!m_foldersLibrary)
        return nullptr;
    for (SourceListItem *item : m_foldersLibrary->children()) {
        if (item->representedObject() == folder)
            return item;
    }
    return nullptr;
}

// --- Selection

void FoldersViewController::selectionDidChange(SourceList *)
{
    handleSelection();
}

// Announces the selected row to the rest of the application and sets the remove button to match.
// The view must be loaded, as the list and the button are used without a check; selectInbox makes
// sure of that before calling.
void FoldersViewController::handleSelection()
{
    SourceList *list = sourceList();
    const int row = list->selectedRow();
    SourceListItem *item = list->itemAtRow(row);
    list->scrollRowToVisible(row);
    // Without an item nothing is posted.
    if (!item) {
        removeBtn()->setEnabled(false);
        return;
    }
    NotificationCenter &center = NotificationCenter::defaultCenter();
    if (Folder *folder = folderOf(item)) {
        center.post(QStringLiteral("CurrentFolderDidChange"),
                    QVariant::fromValue(static_cast<QObject *>(folder)));
        center.post(QStringLiteral("JMSourceListSelectionDidChange"),
                    getIdentifierForFolder(folder));
        removeBtn()->setEnabled(true);
        return;
    }
    // Posted without an object, which tells observers that no folder is current.
    center.post(QStringLiteral("CurrentFolderDidChange"));
    Log::write(QStringLiteral("folder (null)"));
    LeftMenuItem *entry = entryOf(item);
    const QString identifier = entry ? entry->identifier() : QString();
    // A group heading has no entry, so its identifier is null and goes out as an invalid QVariant,
    // not as an empty string. A colour row sends its colour text, such as "#feea3d" for Yellow.
    center.post(QStringLiteral("JMSourceListSelectionDidChange"),
                identifier.isNull() ? QVariant() : QVariant(identifier));
    Log::write(described(identifier));
    // Fixed entries and headings cannot be deleted.
    removeBtn()->setEnabled(false);
}

void FoldersViewController::selectInbox(QObject *sender)
{
    SourceList *list = sourceList();
    if (!list)
        return;
    if (!sender) {
        Log::write(QStringLiteral("slected %1").arg(list->selectedRow()));
        // Row 0 is the LIBRARY heading and the Inbox is its first child; the groups are always
        // expanded, so the Inbox is at row 1. Changing the order of the groups or of the library
        // entries breaks this.
        list->selectRowIndexes({1}, false);
        Log::write(QString::number(list->selectedRow()));
    }
    list->scrollRowToVisible(list->selectedRow());
    // Called directly, so the selection is announced even when the selected row has not changed.
    handleSelection();
}

void FoldersViewController::refreshAction(QObject *)
{
    setUpDataModel();
    // A rebuild sets no selection, so one has to be made afterwards.
    selectInbox(nullptr);
}

void FoldersViewController::showSettings(QObject *sender)
{
    emit showPreferences(sender);
}

// --- Creating and renaming

void FoldersViewController::addFolderAction(QObject *)
{
    SourceList *list = sourceList();
    if (!m_managedObjectContext || !list || !m_foldersLibrary)
        return;
    auto *folder = qobject_cast<Folder *>(
        m_managedObjectContext->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    if (!folder)
        return;
    folder->setFolderName(QStringLiteral("New Folder"));
    m_fetchedFoldersList.append(folder);
    // Saves before the row is added. If the save fails the user sees the error, and the row is
    // still added and opened for editing.
    commitAndSave(QStringLiteral("addFolderAction:"));

    // Last in its group, whatever its name, until the next rebuild sorts it in.
    SourceListItem *item = m_foldersLibrary->appendChild(
        SourceListItem::itemWithRepresentedObject(folder, m_folderImage));
    // The item must already be in the tree, since its index is read from there: after three
    // existing folders it is 3.
    list->insertItemsAtIndexes({int(m_foldersLibrary->indexOfChild(item))}, m_foldersLibrary);
    int row = list->rowForItem(item);
    if (row == -1) {
        list->reloadData();
        row = 0;
    }
    list->editColumn(0, row, nullptr, true);
}

void FoldersViewController::controlTextDidChange(SourceListTextField &field)
{
    if (field.tag != 100)
        return;
    // The field does not say which row it belongs to, so the selected row decides which folder is
    // renamed. If that row shows no folder, the text is not stored.
    if (Folder *folder = folderOf(selectedItem())) {
        folder->setFolderName(field.stringValue);
        commitAndSave(QStringLiteral("controlTextDidChange:"));
    }
}

void FoldersViewController::renameFolderAction(QObject *)
{
    SourceList *list = sourceList();
    // Works on whichever row is selected; viewForItem makes the name field editable for folders
    // only.
    if (list && list->selectedRow() >= 0)
        list->editColumn(0, list->selectedRow(), nullptr, true);
}

// --- Deleting

void FoldersViewController::deleteButtonAction(QObject *)
{
    if (SourceListItem *item = selectedItem())
        deleteFolder(item);
}

void FoldersViewController::deleteKeyPressedOnRows(SourceList *, const QList<int> &rows)
{
    // The rows are used for the log only; the deletion concerns the selected item.
    Log::write(QStringLiteral("Delete key pressed on rows %1").arg(describedRows(rows)));
    if (SourceListItem *item = selectedItem())
        deleteFolder(item);
}

void FoldersViewController::deleteFolder(QAction *menuItem)
{
    if (!menuItem || !m_foldersLibrary)
        return;
    // The menu closes with every rebuild, so its item is still one of the tree's.
    auto *item = reinterpret_cast<SourceListItem *>(menuItem->data().value<quintptr>());
    // The address is looked up among the folder rows before it is used as an item. A menu item
    // without data yields a null pointer and stops here.
    if (item && m_foldersLibrary->indexOfChild(item) >= 0)
        deleteFolder(item);
}

void FoldersViewController::deleteFolder(SourceListItem *item)
{
    Folder *folder = folderOf(item);
    // One confirmation at a time: further requests are ignored while an alert exists. The guarded
    // pointer turns null when the alert is destroyed, which allows the next one.
    if (!folder || m_deleteAlert)
        return;
    auto *alert = new QMessageBox(m_view ? m_view->window() : nullptr);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(QStringLiteral("Are you sure you want to delete the Folder \"%1\"?\n"
                                  "(All notes will be moved to the Inbox)")
                       .arg(folder->folderName()));
    QPushButton *deleteButton =
        alert->addButton(QStringLiteral("Delete Folder"), QMessageBox::DestructiveRole);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return therefore confirms the deletion, while Escape takes Cancel, the only button with the
    // reject role.
    alert->setDefaultButton(deleteButton);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // The tree may be rebuilt while the sheet is shown: the answer goes to the folder.
    const QPointer<Folder> target(folder);
    // Compares the button itself, so Cancel leaves the folder alone. The guarded target is null if
    // the Folder object has been destroyed in the meantime.
    connect(alert, &QMessageBox::buttonClicked, this,
            [this, target, deleteButton](QAbstractButton *button) {
                if (button == deleteButton && target)
                    finishDeleting(target);
            });
    m_deleteAlert = alert;
    // Returns at once; the answer arrives later through buttonClicked.
    alert->open();
}

void FoldersViewController::finishDeleting(Folder *folder)
{
    // Checked again here because the context may have gone, or the folder may have been deleted
    // another way, while the question was open.
    if (!m_managedObjectContext || folder->isDeleted())
        return;
    if (SourceListItem *item = itemForFolder(folder)) {
        // The list is told first, because the index can only be found while the item is still in
        // the tree. The item must not be used after removeChild.
        sourceList()->removeItemsAtIndexes({int(m_foldersLibrary->indexOfChild(item))},
                                           m_foldersLibrary);
        m_foldersLibrary->removeChild(item);
    }
    m_managedObjectContext->deleteObject(folder);
    StoreError error;
    // A failed save is logged, not shown, and the sidebar is rebuilt all the same.
    if (!m_managedObjectContext->save(&error))
        Log::write(QStringLiteral("Unresolved error %1, {message = %2}")
                       .arg(error.description(), error.message));
    // Replaces every item, so no item pointer from above may be used after it; the Inbox is then
    // selected, as the rebuild leaves no selection.
    setUpDataModel();
    selectInbox(nullptr);
}

// --- Context menu

std::unique_ptr<QMenu> FoldersViewController::menuForEvent(SourceList *, QMouseEvent *event,
                                                           SourceListItem *item)
{
    const bool menuPress =
        event->type() == QEvent::MouseButtonPress &&
        (event->button() == Qt::RightButton ||
         (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier)));
    if (!menuPress)
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    if (folderOf(item)) {
        QAction *add = menu->addAction(QStringLiteral("New Folder ..."));
        add->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
        connect(add, &QAction::triggered, this, [this, add] { addFolderAction(add); });
        menu->addSeparator();
        QAction *remove = menu->addAction(QStringLiteral("Delete Folder ..."));
        // Carries the item's address as an integer, which deleteFolder(QAction *) turns back into
        // a pointer. It stays valid only until the next rebuild.
        remove->setData(QVariant::fromValue(reinterpret_cast<quintptr>(item)));
        connect(remove, &QAction::triggered, this, [this, remove] { deleteFolder(remove); });
    }
    // The caller owns the menu; this guarded pointer lets setUpDataModel close it before the item
    // it refers to is destroyed.
    m_contextMenu = menu.get();
    return menu;
}

// --- Drops

Qt::DropAction FoldersViewController::validateDrop(SourceList *, const QMimeData *,
                                                   SourceListItem *item, int)
{
    if (folderOf(item))
        return Qt::MoveAction;
    QString identifier = item ? item->identifier() : QString();
    // Headings carry an identifier of their own, while a fixed row gets it from its entry. The
    // Inbox row thus gives "inbox" and accepts the drop; the FOLDERS heading gives "folders" and
    // refuses. A null item has neither and is refused.
    if (identifier.isEmpty()) {
        const LeftMenuItem *entry = entryOf(item);
        identifier = entry ? entry->identifier() : QString();
    }
    if (identifier.isEmpty())
        return Qt::IgnoreAction;
    static const QStringList refused{QStringLiteral("library"), QStringLiteral("folders"),
                                     QStringLiteral("favorites"), QStringLiteral("allnotes")};
    return refused.contains(identifier) ? Qt::IgnoreAction : Qt::MoveAction;
}

bool FoldersViewController::acceptDrop(SourceList *, const QMimeData *info, SourceListItem *item,
                                       int)
{
    // Data without readable note rows, or a missing notes list, refuses the drop before anything
    // is moved.
    const std::optional<QList<int>> rows = NoteDragPayload::read(info);
    if (!rows || !m_masterView)
        return false;
    // A row that shows no folder, such as the Inbox, passes null as the target.
    m_masterView->moveNotes(*rows, folderOf(item));
    // A move can change the count of the selected row as well as that of the target, so both are
    // counted again.
    setNotesCount(selectedItem());
    setNotesCount(item);
    return true;
}

// --- Badges

void FoldersViewController::setNotesCount(SourceListItem *item)
{
    if (!item || !m_managedObjectContext)
        return;
    Folder *folder = folderOf(item);
    QString identifier;
    if (folder)
        identifier = getIdentifierForFolder(folder);
    else if (const LeftMenuItem *entry = entryOf(item))
        identifier = entry->identifier();

    FetchRequest request(QStringLiteral("Note"));
    // The names cannot clash with a folder's identifier, which is always a number. The Inbox
    // counts the notes that have no folder.
    if (identifier == QLatin1String("inbox"))
        request.predicate = Predicate::withFormat(QStringLiteral("folder = %@ or folder = %@"),
                                                  {QVariant(), QVariant()});
    else if (identifier == QLatin1String("favorites"))
        request.predicate = Predicate::withFormat(QStringLiteral("favorite = %d"), {1});
    else if (identifier != QLatin1String("allnotes"))
        request.predicate = Predicate::withFormat(
            QStringLiteral("folder = %@"),
            {folder ? QVariant::fromValue(static_cast<ManagedObject *>(folder)) : QVariant()});
    // If the count fails, the item keeps its previous badge value.
    if (const std::optional<qsizetype> count =
            m_managedObjectContext->countForFetchRequest(request))
        item->setBadgeValue(qint64(*count));
}

void FoldersViewController::externalSetNotesCount()
{
    // Only the selected row is counted again; other rows keep the values they have.
    setNotesCount(selectedItem());
}

// --- Changes from elsewhere

void FoldersViewController::refreshFromiCloud(const Notification &)
{
    Log::write(QStringLiteral("FOLDERS refreshFromiCloud"));
    // Skipped for good while the user edits a note or searches; no retry follows.
    if (m_masterView && (m_masterView->editingMode() || m_masterView->searchingMode()))
        return;
    // Unlike refreshAction, this selects nothing after the rebuild.
    setUpDataModel();
}
