#pragma once

#include <QColor>
#include <QList>
#include <QModelIndex>
#include <QStringList>
#include <QTreeView>

#include <memory>

class QMimeData;
class SourceListCellPainter;
class SourceListDataSource;
class SourceListDelegate;
class SourceListItem;
class SourceListModel;
class SourceListTableCellView;

// A sidebar outline: level-0 items are group rows (never selected or edited, expanded when
// the delegate says so and then never collapsed), deeper items are rows that can be
// selected. Rows are numbered top to bottom over what is shown, as in an outline view; the
// tree comes from the data source, row views and user actions go through the delegate.
class SourceList : public QTreeView {
    Q_OBJECT
public:
    explicit SourceList(QWidget *parent = nullptr);
    ~SourceList() override;

    SourceListDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(SourceListDataSource *dataSource);
    SourceListDelegate *delegate() const { return m_delegate; }
    void setDelegate(SourceListDelegate *delegate);
    SourceListModel *sourceListModel() const { return m_model; }

    int numberOfRows() const;
    // Null for a row that is not shown.
    SourceListItem *itemAtRow(int row) const;
    // -1 for an item that is not shown.
    int rowForItem(const SourceListItem *item) const;
    // 0 for a group, -1 for an item the list does not hold.
    int levelForItem(const SourceListItem *item) const;
    QModelIndex indexForRow(int row) const;
    int rowForIndex(const QModelIndex &index) const;
    QRect rectOfRow(int row) const;

    // The (first) selected row, -1 when none.
    int selectedRow() const;
    QList<int> selectedRowIndexes() const;
    // Group rows and rows that are not shown are skipped.
    void selectRowIndexes(const QList<int> &rows, bool byExtendingSelection);
    void deselectAll();
    void scrollRowToVisible(int row);

    // Shows the children at `indexes` of `parent` (null: the root), taken from the data
    // source, which already holds them.
    void insertItemsAtIndexes(const QList<int> &indexes, SourceListItem *parent);
    // Drops the rows of the children at `indexes` of `parent`; call before the data source
    // lets go of them.
    void removeItemsAtIndexes(const QList<int> &indexes, SourceListItem *parent);
    // Starts editing the name of `row` in place when its row view's text field is editable,
    // after selecting the row alone when `select` is set. Only column 0 exists.
    void editColumn(int column, int row, QEvent *event, bool select);
    // The in-place editor while a name is edited, else null.
    QWidget *fieldEditor() const;

    // A new row view of a registered identifier ("HeaderCell", "MainCell"); null otherwise.
    std::unique_ptr<SourceListTableCellView>
    makeViewWithIdentifier(const QString &identifier) const;
    // The row view the list holds for a shown row (made on first use), else null.
    SourceListTableCellView *viewAtRow(int row) const;

    // Group changes between begin and end; the tree itself changes through the operations
    // above and reloadData.
    void beginUpdates();
    void endUpdates();
    // Asks the data source for the whole tree again and makes every row view anew. Items that
    // come back keep their selection; a selection whose items are gone is cleared, and that
    // change is reported.
    void reloadData();

    // Drags are offered to the data source only when they carry one of these types.
    void registerForDraggedTypes(const QStringList &types);
    QStringList registeredDraggedTypes() const { return m_draggedTypes; }
    void setIndentationPerLevel(double points);
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &options,
                 const QModelIndex &index) const override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;

private:
    // Where a drop at a point of the viewport is proposed: on `item` (childIndex -1) or
    // between its children before `childIndex`; item null is the root.
    struct DropProposal {
        SourceListItem *item = nullptr;
        int childIndex = -1;
        QRect indicator;      // the row (on an item) or a line (between rows)
        bool between = false; // whether the indicator is a line
    };
    DropProposal proposalAt(const QPoint &point) const;
    bool carriesDraggedType(const QMimeData *pasteboard) const;
    Qt::DropAction validate(QDropEvent *event);
    void clearDropIndicator();
    void expandAlwaysExpandedGroups();
    void keepGroupExpanded(const QModelIndex &index);
    void reportSelectionChange();
    QList<QModelIndex> shownIndexes() const;
    bool isGroupRow(const QModelIndex &index) const;

    SourceListModel *m_model;
    SourceListCellPainter *m_painter;
    SourceListDataSource *m_dataSource = nullptr;
    SourceListDelegate *m_delegate = nullptr;
    QStringList m_draggedTypes;
    QColor m_backgroundColor;
    DropProposal m_dropProposal;
    bool m_showsDropIndicator = false;
    bool m_ignoresPress = false; // until the release of a press the list did not take
    bool m_restoresSelection = false;
    QList<quint64> m_selectedSerials; // of the selected items, which may be gone
    int m_updateDepth = 0;
};
