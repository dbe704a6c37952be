#pragma once

#include <QIcon>
#include <QList>
#include <QMenu>

#include <memory>

class QMimeData;
class QMouseEvent;
class SourceList;
class SourceListItem;
class SourceListTableCellView;

// Where a source list takes its tree from. `item` null stands for the invisible root.
class SourceListDataSource {
public:
    virtual ~SourceListDataSource() = default;

    virtual qsizetype numberOfChildrenOfItem(SourceList *list, SourceListItem *item) = 0;
    virtual SourceListItem *childOfItem(SourceList *list, qsizetype index,
                                        SourceListItem *item) = 0;
    virtual bool isItemExpandable(SourceList *list, SourceListItem *item) = 0;

    virtual bool itemHasIcon(SourceList *, SourceListItem *) { return false; }
    virtual QIcon iconForItem(SourceList *, SourceListItem *) { return {}; }
    virtual bool itemHasBadge(SourceList *, SourceListItem *) { return false; }
    virtual qint64 badgeValueForItem(SourceList *, SourceListItem *) { return 0; }

    // The menu to show for a mouse press on `item` (null over empty space); null for none.
    virtual std::unique_ptr<QMenu> menuForEvent(SourceList *, QMouseEvent *, SourceListItem *)
    {
        return nullptr;
    }

    // A drop proposed on `item` (null: the root) at `childIndex` among its children (-1: on
    // the item itself). Qt::IgnoreAction refuses it.
    virtual Qt::DropAction validateDrop(SourceList *, const QMimeData *, SourceListItem *, int)
    {
        return Qt::IgnoreAction;
    }
    virtual bool acceptDrop(SourceList *, const QMimeData *, SourceListItem *, int)
    {
        return false;
    }
};

// What a source list asks about looks and tells about the user's actions.
class SourceListDelegate {
public:
    virtual ~SourceListDelegate() = default;

    // A group answered as always expanded is expanded at every reload and cannot collapse.
    virtual bool isGroupAlwaysExpanded(SourceList *, SourceListItem *) { return false; }
    // The row view for `item`, usually made with SourceList::makeViewWithIdentifier; null
    // lets the list show the item's title.
    virtual std::unique_ptr<SourceListTableCellView> viewForItem(SourceList *, SourceListItem *)
    {
        return nullptr;
    }
    // After every change of the selection, by the user or in code.
    virtual void selectionDidChange(SourceList *) {}
    // Backspace, Delete or forward delete with at least one row selected.
    virtual void deleteKeyPressedOnRows(SourceList *, const QList<int> &) {}
};
