/*
 * Presents the tree of a SourceListDataSource as Qt model indexes, using a private tree of nodes
 * filled on demand. An index carries a pointer to its Node, and since nodes are held by unique_ptr
 * that pointer survives changes among the siblings. index(), rowCount() and hasChildren() load a
 * node's children on first use, while insertChildren() and removeChildren() touch only nodes
 * already loaded. Each node also caches its row view, shared by data(), flags() and the painter,
 * so text typed in an editor is what DisplayRole returns next.
 */
#include "platform/ui/SourceListModel.h"

#include "platform/ui/SourceList.h"
#include "platform/ui/SourceListCellView.h"
#include "platform/ui/SourceListDelegate.h"
#include "platform/ui/SourceListItem.h"

#include <algorithm>

struct SourceListModel::Node {
    SourceListItem *item = nullptr;
    Node *parent = nullptr;
    int level = -1; // -1 for the root
    // True once loading was tried, even if it gave no children; this tells an empty node from one
    // not asked about yet.
    bool loaded = false;
    std::vector<std::unique_ptr<Node>> children;
    std::unique_ptr<SourceListTableCellView> view;

    // Searched among the siblings on each call instead of being stored, so inserts and removals
    // need no renumbering.
    int row() const
    {
        if (!parent)
            return 0;
        const auto &siblings = parent->children;
        const auto found = std::find_if(siblings.begin(), siblings.end(),
                                        [this](const auto &node) { return node.get() == this; });
        return int(found - siblings.begin());
    }
};

SourceListModel::SourceListModel(SourceList *list)
    : QAbstractItemModel(list), m_list(list), m_root(std::make_unique<Node>())
{}

SourceListModel::~SourceListModel() = default;

std::unique_ptr<SourceListModel::Node> SourceListModel::makeNode(SourceListItem *item,
                                                                 Node *parent) const
{
    auto node = std::make_unique<Node>();
    node->item = item;
    node->parent = parent;
    // The root is at -1, so its children get 0, the level that flags() and cellViewForIndex()
    // treat as a header.
    node->level = parent->level + 1;
    return node;
}

void SourceListModel::load(Node *node) const
{
    if (node->loaded)
        return;
    // Set before the data source is called, so a call back into the model from there does not
    // start loading the same node again.
    node->loaded = true;
    SourceListDataSource *source = m_list->dataSource();
    if (!source || (node->item && !source->isItemExpandable(m_list, node->item)))
        return;
    const qsizetype count = source->numberOfChildrenOfItem(m_list, node->item);
    for (qsizetype i = 0; i < count; ++i) {
        // A null child is skipped, so the node can hold fewer rows than the source counted, and
        // later rows then sit at lower indexes than in the source.
        if (SourceListItem *child = source->childOfItem(m_list, i, node->item))
            node->children.push_back(makeNode(child, node));
    }
}

SourceListModel::Node *SourceListModel::nodeForIndex(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_root.get();
}

QModelIndex SourceListModel::indexForNode(const Node *node) const
{
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->row(), 0, const_cast<Node *>(node));
}

SourceListModel::Node *SourceListModel::nodeForItem(const SourceListItem *item) const
{
    if (!item)
        return m_root.get();
    // Walks only the nodes loaded so far and never loads more, so an item below a node not yet
    // loaded gives null.
    std::vector<Node *> pending{m_root.get()};
    while (!pending.empty()) {
        Node *node = pending.back();
        pending.pop_back();
        for (const auto &child : node->children) {
            if (child->item == item)
                return child.get();
            pending.push_back(child.get());
        }
    }
    return nullptr;
}

QModelIndex SourceListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    Node *node = nodeForIndex(parent);
    load(node);
    if (row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex SourceListModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    // The parent of a top-level row is the root node, which indexForNode turns into the invalid
    // index Qt expects.
    return indexForNode(nodeForIndex(child)->parent);
}

int SourceListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    Node *node = nodeForIndex(parent);
    load(node);
    return int(node->children.size());
}

int SourceListModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool SourceListModel::hasChildren(const QModelIndex &parent) const
{
    // Counting loads the children, so merely asking whether a row can be expanded queries the data
    // source for them.
    return rowCount(parent) > 0;
}

QVariant SourceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    Node *node = nodeForIndex(index);
    SourceListDataSource *source = m_list->dataSource();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cellViewForIndex(index)->textField.stringValue;
    case Qt::DecorationRole:
        if (source && source->itemHasIcon(m_list, node->item))
            return source->iconForItem(m_list, node->item);
        return {};
    case BadgeRole:
        if (source && source->itemHasBadge(m_list, node->item))
            return source->badgeValueForItem(m_list, node->item);
        // The invalid QVariant means "no badge", which the painter tests with isValid(); a badge
        // of 0 is valid and gets drawn.
        return {};
    case LevelRole:
        return node->level;
    default:
        return {};
    }
}

Qt::ItemFlags SourceListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Node *node = nodeForIndex(index);
    // Group rows are enabled but neither selectable nor editable, even if their row view has an
    // editable field.
    if (node->level == 0)
        return Qt::ItemIsEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (cellViewForIndex(index)->textField.editable)
        flags |= Qt::ItemIsEditable;
    return flags;
}

SourceListItem *SourceListModel::itemForIndex(const QModelIndex &index) const
{
    return index.isValid() ? nodeForIndex(index)->item : nullptr;
}

QModelIndex SourceListModel::indexForItem(const SourceListItem *item) const
{
    return item ? indexForNode(nodeForItem(item)) : QModelIndex();
}

int SourceListModel::levelForIndex(const QModelIndex &index) const
{
    return index.isValid() ? nodeForIndex(index)->level : -1;
}

SourceListTableCellView *SourceListModel::cellViewForIndex(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    Node *node = nodeForIndex(index);
    if (!node->view) {
        if (SourceListDelegate *delegate = m_list->delegate())
            node->view = delegate->viewForItem(m_list, node->item);
        // Reached without a delegate or when it returns null; the level then picks the identifier,
        // which in turn decides how the painter draws the row.
        if (!node->view) {
            node->view = m_list->makeViewWithIdentifier(
                node->level == 0 ? QStringLiteral("HeaderCell") : QStringLiteral("MainCell"));
            node->view->textField.stringValue = node->item->title();
        }
    }
    return node->view.get();
}

void SourceListModel::reload()
{
    beginResetModel();
    // Frees all nodes and row views, so older indexes and view pointers must not be used
    // afterwards; the reset signals around it make views drop theirs.
    m_root = std::make_unique<Node>();
    endResetModel();
}

void SourceListModel::insertChildren(SourceListItem *parent, QList<int> indexes)
{
    Node *node = nodeForItem(parent);
    if (!node || !node->loaded)
        return; // the children are asked for when the node is first shown
    SourceListDataSource *source = m_list->dataSource();
    // Ascending order makes each index right at the moment it is used. With two children and
    // indexes {3, 1}, inserting at 1 first grows the list to three, so 3 is then a valid end
    // position; taken first, it would be skipped as out of range.
    std::sort(indexes.begin(), indexes.end());
    const QModelIndex parentIndex = indexForNode(node);
    for (int i : indexes) {
        SourceListItem *child = source ? source->childOfItem(m_list, i, parent) : nullptr;
        if (!child || i < 0 || i > int(node->children.size()))
            continue;
        beginInsertRows(parentIndex, i, i);
        node->children.insert(node->children.begin() + i, makeNode(child, node));
        endInsertRows();
    }
}

void SourceListModel::removeChildren(SourceListItem *parent, QList<int> indexes)
{
    Node *node = nodeForItem(parent);
    if (!node || !node->loaded)
        return;
    // Descending order keeps the remaining indexes valid. Removing {1, 3} from A B C D E drops D,
    // then B; ascending order would drop B, then E.
    std::sort(indexes.begin(), indexes.end(), std::greater<>());
    const QModelIndex parentIndex = indexForNode(node);
    for (int i : indexes) {
        if (i < 0 || i >= int(node->children.size()))
            continue;
        // Qt needs this call while the row still exists and endRemoveRows() once it is gone, so
        // one pair encloses each single erase.
        beginRemoveRows(parentIndex, i, i);
        node->children.erase(node->children.begin() + i);
        endRemoveRows();
    }
}
