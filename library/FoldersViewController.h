#pragma once

#include "platform/ui/SourceListCellView.h"
#include "platform/ui/SourceListDelegate.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class Folder;
class LeftMenuItem;
class ManagedObjectContext;
class MasterViewController;
class QAbstractButton;
class QAction;
class QMessageBox;
class SourceList;
class SourceListItem;
struct Notification;

namespace Ui {
class FoldersViewController;
}

// The sidebar of the main window: the LIBRARY entries (Inbox, All Notes, Favorites), one row
// per folder and the COLORS entries, always expanded. A selection tells the notes list what
// to show ("CurrentFolderDidChange", then "JMSourceListSelectionDidChange"); folders are
// created, renamed in place and deleted here, and notes dropped on a row are filed through the
// notes list. Created once by the shell, which hands it the context before the view loads.
class FoldersViewController : public QObject,
                              public SourceListDataSource,
                              public SourceListDelegate,
                              public SourceListTextFieldDelegate {
    Q_OBJECT
public:
    explicit FoldersViewController(QObject *parent = nullptr);
    ~FoldersViewController() override;

    // --- Life cycle

    // The sidebar, loaded from the interface file "FoldersViewController" on the first call.
    // The caller places it (the widget then belongs to its new parent); until then the
    // controller owns it. Each time it is shown, viewDidAppear runs.
    QWidget *view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void viewDidAppear();

    // --- State

    ManagedObjectContext *managedObjectContext() const { return m_managedObjectContext; }
    void setManagedObjectContext(ManagedObjectContext *context);
    MasterViewController *masterView() const { return m_masterView; }
    void setMasterView(MasterViewController *masterView);

    SourceList *sourceList() const;
    QAbstractButton *removeBtn() const;
    SourceListItem *foldersLibrary() const { return m_foldersLibrary; }
    QList<SourceListItem *> sourceListItems() const;
    QList<LeftMenuItem *> menuObjects() const;
    QList<Folder *> fetchedFoldersList() const { return m_fetchedFoldersList; }
    // The delete confirmation while it is shown, else null.
    QMessageBox *deleteAlert() const { return m_deleteAlert; }

    // The folder's selection identifier: the number that ends its object URI ("0" while the
    // folder is unsaved).
    static QString getIdentifierForFolder(const Folder *folder);
    // The number after the last "/p" of a URI (the whole URI without one), read as a 32-bit
    // integer: leading spaces skipped, a sign, digits up to the first other character; 0
    // without digits, the 32-bit limit on overflow.
    static QString identifierForURI(const QString &uri);

    // Builds the tree anew from the fixed entries and the stored folders; sets no selection.
    void setUpDataModel();
    // Counts the notes an item shows and stores the count as its badge value.
    void setNotesCount(SourceListItem *item);
    void externalSetNotesCount();
    void refreshFromiCloud(const Notification &notification);

    // --- Outline data source and delegate

    qsizetype numberOfChildrenOfItem(SourceList *list, SourceListItem *item) override;
    SourceListItem *childOfItem(SourceList *list, qsizetype index, SourceListItem *item) override;
    bool isItemExpandable(SourceList *list, SourceListItem *item) override;
    bool itemHasIcon(SourceList *list, SourceListItem *item) override;
    QIcon iconForItem(SourceList *list, SourceListItem *item) override;
    bool itemHasBadge(SourceList *list, SourceListItem *item) override;
    qint64 badgeValueForItem(SourceList *list, SourceListItem *item) override;
    // A right press, or a left press with Control, gets a menu: the folder menu on a folder
    // row, an empty one elsewhere. Other presses get none.
    std::unique_ptr<QMenu> menuForEvent(SourceList *list, QMouseEvent *event,
                                        SourceListItem *item) override;
    Qt::DropAction validateDrop(SourceList *list, const QMimeData *info, SourceListItem *item,
                                int childIndex) override;
    bool acceptDrop(SourceList *list, const QMimeData *info, SourceListItem *item,
                    int childIndex) override;

    bool isGroupAlwaysExpanded(SourceList *list, SourceListItem *item) override;
    std::unique_ptr<SourceListTableCellView> viewForItem(SourceList *list,
                                                         SourceListItem *item) override;
    void selectionDidChange(SourceList *list) override;
    void deleteKeyPressedOnRows(SourceList *list, const QList<int> &rows) override;

    // Renaming: every change of a row's name field is stored in the selected folder and saved.
    void controlTextDidChange(SourceListTextField &field) override;

    // Asks to delete the item's folder; nothing for an item that shows no folder.
    void deleteFolder(SourceListItem *item);

public slots:
    void addFolderAction(QObject *sender);
    void refreshAction(QObject *sender);
    void showSettings(QObject *sender);
    void deleteButtonAction(QObject *sender);
    void renameFolderAction(QObject *sender);
    // Without a sender, selects the Inbox first; always announces the selection.
    void selectInbox(QObject *sender = nullptr);
    // The context menu's "Delete Folder ...": the menu item carries the folder's tree item.
    void deleteFolder(QAction *menuItem);

signals:
    // The settings button: the application shows its preferences.
    void showPreferences(QObject *sender);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void viewDidLoad();
    void handleSelection();
    void commitAndSave(const QString &method);
    void finishDeleting(Folder *folder);
    SourceListItem *itemForFolder(const Folder *folder) const;
    SourceListItem *selectedItem() const;
    // Buttons under the list take the look of its rows.
    void applyButtonAppearance(bool drawsDark);

    std::unique_ptr<Ui::FoldersViewController> m_ui;
    QPointer<QWidget> m_view;
    QPointer<ManagedObjectContext> m_managedObjectContext;
    QPointer<MasterViewController> m_masterView;

    std::vector<std::unique_ptr<SourceListItem>> m_sourceListItems;
    SourceListItem *m_foldersLibrary = nullptr;
    std::vector<std::unique_ptr<LeftMenuItem>> m_menuObjects;
    QList<Folder *> m_fetchedFoldersList;
    QIcon m_folderImage;

    QPointer<QMenu> m_contextMenu;
    QPointer<QMessageBox> m_deleteAlert;
    std::optional<bool> m_buttonsDrawDark;
};
