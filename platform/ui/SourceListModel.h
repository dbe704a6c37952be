#pragma once

#include <QAbstractItemModel>
#include <QList>

#include <memory>
#include <vector>

class SourceList;
class SourceListItem;
class SourceListTableCellView;

// The Qt model behind a source list. It keeps the tree as the data source last gave it: a
// node's children are asked for once, when the view first needs them, and change only by
// the list's insert, remove and reload operations, so the model stays consistent with the
// signals it has sent whatever the data source holds meanwhile. Items are never dereferenced
// here; they are handed back to the data source and the delegate.
class SourceListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        BadgeRole = Qt::UserRole + 1, // the badge value (qint64) when the item has a badge
        LevelRole,                    // the row's level: 0 for a group
    };

    explicit SourceListModel(SourceList *list);
    ~SourceListModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    SourceListItem *itemForIndex(const QModelIndex &index) const;
    // The index of a shown item; invalid for the root (null) or an item the model does not hold.
    QModelIndex indexForItem(const SourceListItem *item) const;
    int levelForIndex(const QModelIndex &index) const;
    // The row view of an index, made through the list's delegate on first use and kept until
    // the next reload.
    SourceListTableCellView *cellViewForIndex(const QModelIndex &index) const;

    void reload();
    // Takes the children at `indexes` of `parent` (null: the root) from the data source; the
    // indexes are those of the data source after the insertion.
    void insertChildren(SourceListItem *parent, QList<int> indexes);
    // Drops the children at `indexes` of `parent` as the model holds them.
    void removeChildren(SourceListItem *parent, QList<int> indexes);

private:
    struct Node;

    Node *nodeForIndex(const QModelIndex &index) const;
    Node *nodeForItem(const SourceListItem *item) const;
    QModelIndex indexForNode(const Node *node) const;
    // Asks the data source for the node's children when it has not yet.
    void load(Node *node) const;
    std::unique_ptr<Node> makeNode(SourceListItem *item, Node *parent) const;

    SourceList *m_list;
    std::unique_ptr<Node> m_root;
};
