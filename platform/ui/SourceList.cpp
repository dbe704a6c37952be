/*
 * Drives a sidebar outline whose tree sits in a model and whose decisions are handed to a data
 * source and a delegate. Row numbers are not stored: they are positions in a list of shown indexes
 * that is rebuilt for each query, so a number goes stale once rows open, close, come or go. Mouse
 * and key events are filtered here before QTreeView sees them, which keeps group rows out of the
 * selection; drags are answered here alone. The selected items are also remembered by serial,
 * since a reload empties the selection model.
 */
#include "platform/ui/SourceList.h"

#include "platform/ui/SourceListCellPainter.h"
#include "platform/ui/SourceListCellView.h"
#include "platform/ui/SourceListDelegate.h"
#include "platform/ui/SourceListItem.h"
#include "platform/ui/SourceListModel.h"

#include <QDragEnterEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace {

const QString headerCellIdentifier = QStringLiteral("HeaderCell");
const QString mainCellIdentifier = QStringLiteral("MainCell");

} // namespace

SourceList::SourceList(QWidget *parent) : QTreeView(parent)
{
    m_model = new SourceListModel(this);
    setModel(m_model);
    m_painter = new SourceListCellPainter(m_model, this);
    setItemDelegate(m_painter);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setExpandsOnDoubleClick(false);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setEditTriggers(SelectedClicked | EditKeyPressed);
    // Menus are opened from mousePressEvent, so the separate context menu event is not wanted.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setFrameShape(NoFrame);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(DropOnly);
    setDropIndicatorShown(false); // drawn here, where the drop is proposed
    // QTreeView has no way to forbid collapsing one row, so a collapse is undone right after it
    // happened.
    connect(this, &QTreeView::collapsed, this, &SourceList::keepGroupExpanded);
}

SourceList::~SourceList() = default;

void SourceList::setDataSource(SourceListDataSource *dataSource)
{
    m_dataSource = dataSource;
    reloadData();
}

void SourceList::setDelegate(SourceListDelegate *delegate)
{
    m_delegate = delegate;
    reloadData();
}

bool SourceList::isGroupRow(const QModelIndex &index) const
{
    return m_model->levelForIndex(index) == 0;
}

// Walks the tree depth first with a stack. Siblings are pushed last to first, so the topmost is
// popped first: with an open group A holding a and b, then a group B, the result is A, a, b, B.
// Children of a collapsed row are left out, and a position in this list is the row number used
// throughout the class.
QList<QModelIndex> SourceList::shownIndexes() const
{
    QList<QModelIndex> shown;
    std::vector<QModelIndex> pending;
    for (int row = m_model->rowCount() - 1; row >= 0; --row)
        pending.push_back(m_model->index(row, 0));
    while (!pending.empty()) {
        const QModelIndex index = pending.back();
        pending.pop_back();
        shown.append(index);
        if (!isExpanded(index))
            continue;
        for (int row = m_model->rowCount(index) - 1; row >= 0; --row)
            pending.push_back(m_model->index(row, 0, index));
    }
    return shown;
}

int SourceList::numberOfRows() const
{
    return int(shownIndexes().size());
}

QModelIndex SourceList::indexForRow(int row) const
{
    const QList<QModelIndex> shown = shownIndexes();
    return row >= 0 && row < shown.size() ? shown[row] : QModelIndex();
}

int SourceList::rowForIndex(const QModelIndex &index) const
{
    // An index inside a collapsed group is valid but not in the list, and indexOf then gives -1
    // too.
    return index.isValid() ? int(shownIndexes().indexOf(index)) : -1;
}

SourceListItem *SourceList::itemAtRow(int row) const
{
    return m_model->itemForIndex(indexForRow(row));
}

int SourceList::rowForItem(const SourceListItem *item) const
{
    return rowForIndex(m_model->indexForItem(item));
}

int SourceList::levelForItem(const SourceListItem *item) const
{
    return m_model->levelForIndex(m_model->indexForItem(item));
}

QRect SourceList::rectOfRow(int row) const
{
    // visualRect covers only the indented cell; the row is widened to the whole viewport. A row
    // that is not shown gives an empty rectangle.
    const QRect cell = visualRect(indexForRow(row));
    return cell.isValid() ? QRect(0, cell.top(), viewport()->width(), cell.height()) : QRect();
}

QList<int> SourceList::selectedRowIndexes() const
{
    QList<int> rows;
    const QList<QModelIndex> shown = shownIndexes();
    for (int row = 0; row < shown.size(); ++row) {
        if (selectionModel()->isSelected(shown[row]))
            rows.append(row);
    }
    return rows;
}

int SourceList::selectedRow() const
{
    const QList<int> rows = selectedRowIndexes();
    return rows.isEmpty() ? -1 : rows.first();
}

// Works on the selection model directly, so several rows can be selected although the view's own
// mode allows the user just one. If no given row qualifies, a call that does not extend still
// clears the selection.
void SourceList::selectRowIndexes(const QList<int> &rows, bool byExtendingSelection)
{
    const QList<QModelIndex> shown = shownIndexes();
    QItemSelection selection;
    QModelIndex last;
    for (int row : rows) {
        if (row < 0 || row >= shown.size() || isGroupRow(shown[row]))
            continue;
        selection.select(shown[row], shown[row]);
        last = shown[row];
    }
    // The current index moves first and without selecting, so that keyboard movement continues
    // from the last row and the selection changes only once, below.
    if (last.isValid())
        selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
    const auto command =
        byExtendingSelection ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect;
    selectionModel()->select(selection, command | QItemSelectionModel::Rows);
}

void SourceList::deselectAll()
{
    selectionModel()->clearSelection();
}

void SourceList::scrollRowToVisible(int row)
{
    const QModelIndex index = indexForRow(row);
    if (index.isValid())
        scrollTo(index);
}

void SourceList::insertItemsAtIndexes(const QList<int> &indexes, SourceListItem *parent)
{
    m_model->insertChildren(parent, indexes);
    // Groups exist only at the root, so insertions deeper down cannot bring a new one to expand.
    if (!parent)
        expandAlwaysExpandedGroups();
}

void SourceList::removeItemsAtIndexes(const QList<int> &indexes, SourceListItem *parent)
{
    // A removed row leaves the selection, as the item it showed does; no other row takes
    // its place (an item view would select a neighbour).
    const QModelIndex parentIndex = m_model->indexForItem(parent);
    // Climbs from an index to its ancestors, because removing a row takes its whole subtree along:
    // a selected grandchild counts as removed when the child above it goes.
    const auto isRemoved = [&](QModelIndex index) {
        for (; index.isValid(); index = index.parent()) {
            if (index.parent() == parentIndex && indexes.contains(index.row()))
                return true;
        }
        return false;
    };
    // Has to happen while the rows still exist; after removeChildren the indexes could no longer
    // be matched.
    if (isRemoved(currentIndex()))
        selectionModel()->clearCurrentIndex();
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (std::any_of(selected.begin(), selected.end(), isRemoved))
        selectionModel()->clearSelection();
    m_model->removeChildren(parent, indexes);
}

void SourceList::editColumn(int column, int row, QEvent *event, bool select)
{
    const QModelIndex index = indexForRow(row);
    if (column != 0 || !index.isValid())
        return;
    if (select)
        selectRowIndexes({row}, false);
    scrollTo(index);
    if (m_model->flags(index).testFlag(Qt::ItemIsEditable)) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        // AllEditTriggers opens the editor regardless of the triggers set in the constructor.
        edit(index, AllEditTriggers, event);
    }
}

// Finds the editor among the viewport's direct children, where the item view places it. Hidden
// line edits are passed over, as a closed editor may linger until its deferred deletion.
QWidget *SourceList::fieldEditor() const
{
    if (state() != EditingState)
        return nullptr;
    const QList<QLineEdit *> editors =
        viewport()->findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    for (QLineEdit *editor : editors) {
        if (editor->isVisible())
            return editor;
    }
    return nullptr;
}

std::unique_ptr<SourceListTableCellView>
SourceList::makeViewWithIdentifier(const QString &identifier) const
{
    if (identifier != headerCellIdentifier && identifier != mainCellIdentifier)
        return nullptr;
    return std::make_unique<SourceListTableCellView>(identifier);
}

SourceListTableCellView *SourceList::viewAtRow(int row) const
{
    return m_model->cellViewForIndex(indexForRow(row));
}

// Calls may nest: only the outermost begin stops repainting, and only the matching end resumes it.
// A surplus end is ignored, so the depth never falls below zero.
void SourceList::beginUpdates()
{
    if (m_updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void SourceList::endUpdates()
{
    if (m_updateDepth > 0 && --m_updateDepth == 0)
        setUpdatesEnabled(true);
}

void SourceList::reloadData()
{
    // A copy, because selecting rows again below runs selectionChanged, which empties and refills
    // the member.
    const QList<quint64> selected = m_selectedSerials;
    m_model->reload(); // the selection model clears itself without a signal
    expandAlwaysExpandedGroups();
    if (selected.isEmpty())
        return;
    // When the same items come back (only their row views are made anew, as after a change
    // of look), they stay selected and nothing changed. New items never take an old selection.
    QList<int> rows;
    // Read after the groups were expanded; before that their children would not be listed and
    // could not be found by serial.
    const QList<QModelIndex> shown = shownIndexes();
    for (int row = 0; row < shown.size(); ++row) {
        if (selected.contains(m_model->itemForIndex(shown[row])->serial()))
            rows.append(row);
    }
    // All or nothing: if two items were selected and one comes back, 1 is not 2, so the selection
    // stays empty and the change is reported.
    if (rows.size() == selected.size()) {
        // Mutes the report to the delegate while selectionChanged still records the serials.
        m_restoresSelection = true;
        selectRowIndexes(rows, false);
        m_restoresSelection = false;
    } else {
        // The reset sent no signal, so selectionChanged did not run and both steps are done by
        // hand.
        m_selectedSerials.clear();
        reportSelectionChange();
    }
}

void SourceList::expandAlwaysExpandedGroups()
{
    if (!m_delegate)
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex group = m_model->index(row, 0);
        if (m_delegate->isGroupAlwaysExpanded(this, m_model->itemForIndex(group)))
            expand(group);
    }
}

// Runs after each collapse and opens the group again if the delegate wants it open.
void SourceList::keepGroupExpanded(const QModelIndex &index)
{
    if (isGroupRow(index) && m_delegate &&
        m_delegate->isGroupAlwaysExpanded(this, m_model->itemForIndex(index)))
        expand(index);
}

void SourceList::registerForDraggedTypes(const QStringList &types)
{
    m_draggedTypes = types;
}

void SourceList::setIndentationPerLevel(double points)
{
    // QTreeView takes whole pixels only, so 13.5 becomes 14.
    setIndentation(qRound(points));
}

void SourceList::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, color);
    viewport()->setPalette(palette);
    // A translucent colour lets what lies behind the list show through.
    viewport()->setAutoFillBackground(color.alpha() == 255);
}

void SourceList::reportSelectionChange()
{
    if (m_delegate)
        m_delegate->selectionDidChange(this);
}

void SourceList::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    // Serials are kept instead of indexes or item pointers, since they can still be compared after
    // a reload has replaced the tree.
    m_selectedSerials.clear();
    for (const QModelIndex &index : selectionModel()->selectedRows())
        m_selectedSerials.append(m_model->itemForIndex(index)->serial());
    if (!m_restoresSelection)
        reportSelectionChange();
}

void SourceList::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A press that asks for a menu, or that lands on a group row, leaves the selection
    // alone; so do the moves and the release that follow it.
    m_ignoresPress = true;
    // The data source is asked first, whatever the button. No menu means an ordinary press; an
    // empty menu swallows the press and shows nothing.
    if (m_dataSource) {
        if (std::unique_ptr<QMenu> menu =
                m_dataSource->menuForEvent(this, event, m_model->itemForIndex(index))) {
            event->accept();
            if (menu->isEmpty())
                return;
            // popup returns at once, so the menu must outlive this call. It gives up its
            // unique_ptr and is deleted once it hides, deferred so that it can finish its own work
            // first.
            QMenu *shown = menu.release();
            connect(shown, &QMenu::aboutToHide, shown, &QObject::deleteLater);
            shown->popup(event->globalPosition().toPoint());
            return;
        }
    }
    if (event->button() != Qt::LeftButton || (index.isValid() && isGroupRow(index))) {
        event->accept();
        return;
    }
    m_ignoresPress = false;
    QTreeView::mousePressEvent(event);
}

void SourceList::mouseMoveEvent(QMouseEvent *event)
{
    // Moves without a button held are plain hovering and still reach the base class.
    if (m_ignoresPress && event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

void SourceList::mouseReleaseEvent(QMouseEvent *event)
{
    // Ends the ignored press and resets the flag in one step, so the next press starts afresh.
    if (std::exchange(m_ignoresPress, false)) {
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

// Qt sends a double click in place of the second press, so mousePressEvent does not see it and the
// same filter is needed here.
void SourceList::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || (index.isValid() && isGroupRow(index))) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void SourceList::keyPressEvent(QKeyEvent *event)
{
    const bool deleteKey = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    // While a name is edited these keys belong to the text. With rows selected the key is consumed
    // even without a delegate; with none it goes on to the base class.
    if (deleteKey && state() != EditingState) {
        const QList<int> rows = selectedRowIndexes();
        if (!rows.isEmpty()) {
            if (m_delegate)
                m_delegate->deleteKeyPressedOnRows(this, rows);
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

// Lets QTreeView pick the target, then steps past group rows in the direction of travel. Moving
// down from the last child of one group first meets the next group's row and goes on to that
// group's first child. Left and right do not search further, so they never land on a group.
QModelIndex SourceList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    QModelIndex next = QTreeView::moveCursor(action, modifiers);
    const bool vertical = action != MoveLeft && action != MoveRight;
    const bool backwards =
        action == MoveUp || action == MovePageUp || action == MoveHome || action == MovePrevious;
    while (next.isValid() && isGroupRow(next))
        next = !vertical ? QModelIndex() : backwards ? indexAbove(next) : indexBelow(next);
    // With no selectable row that way, the cursor stays where it is.
    return next.isValid() ? next : currentIndex();
}

bool SourceList::carriesDraggedType(const QMimeData *pasteboard) const
{
    return pasteboard &&
           std::any_of(m_draggedTypes.begin(), m_draggedTypes.end(),
                       [pasteboard](const QString &type) { return pasteboard->hasFormat(type); });
}

SourceList::DropProposal SourceList::proposalAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    // Below the last row the default proposal stands: on the root, with no child index and an
    // empty indicator.
    if (!index.isValid())
        return {};
    const QRect cell = visualRect(index);
    const QRect row(0, cell.top(), viewport()->width(), cell.height());
    SourceListItem *item = m_model->itemForIndex(index);
    SourceListItem *parentItem = m_model->itemForIndex(index.parent());
    // Near a row's top or bottom edge the drop falls between rows, as in an item view.
    const int margin = qBound(2, qRound(row.height() / 5.5), 12);
    if (point.y() - row.top() < margin)
        return {parentItem, index.row(), QRect(row.left(), row.top(), row.width(), 2), true};
    if (row.bottom() - point.y() < margin) {
        const QRect line(row.left(), row.bottom() - 1, row.width(), 2);
        // The gap under an open row lies above its first child, so the drop goes into that row at
        // 0 and not after it among its siblings.
        if (isExpanded(index) && m_model->rowCount(index) > 0)
            return {item, 0, line, true};
        return {parentItem, index.row() + 1, line, true};
    }
    return {item, -1, row, false};
}

// Also stores the proposal, which paintEvent draws and dropEvent passes on, so it has to run
// before either uses it. The data source's answer counts only if the drag's origin permits that
// action.
Qt::DropAction SourceList::validate(QDropEvent *event)
{
    if (!m_dataSource || !carriesDraggedType(event->mimeData()))
        return Qt::IgnoreAction;
    m_dropProposal = proposalAt(event->position().toPoint());
    const Qt::DropAction action = m_dataSource->validateDrop(
        this, event->mimeData(), m_dropProposal.item, m_dropProposal.childIndex);
    return event->possibleActions().testFlag(action) ? action : Qt::IgnoreAction;
}

void SourceList::clearDropIndicator()
{
    if (m_showsDropIndicator) {
        m_showsDropIndicator = false;
        viewport()->update();
    }
}

void SourceList::dragEnterEvent(QDragEnterEvent *event)
{
    // The first move event decides where the drop may go.
    if (carriesDraggedType(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SourceList::dragMoveEvent(QDragMoveEvent *event)
{
    const Qt::DropAction action = validate(event);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        clearDropIndicator();
        return;
    }
    // The data source may choose another action than the one proposed, so it is set explicitly
    // before accepting.
    event->setDropAction(action);
    event->accept();
    m_showsDropIndicator = true;
    // The whole viewport is repainted, because the old indicator may lie on a different row than
    // the new one.
    viewport()->update();
}

void SourceList::dragLeaveEvent(QDragLeaveEvent *event)
{
    clearDropIndicator();
    event->accept();
}

void SourceList::dropEvent(QDropEvent *event)
{
    clearDropIndicator();
    // Asked again for the exact drop point. Without a data source the answer is IgnoreAction, so
    // the pointer is not null when acceptDrop is reached.
    const Qt::DropAction action = validate(event);
    if (action == Qt::IgnoreAction ||
        !m_dataSource->acceptDrop(this, event->mimeData(), m_dropProposal.item,
                                  m_dropProposal.childIndex)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

// Replaces QTreeView's row drawing instead of extending it: the background spans the viewport,
// then the cell is painted in its indented rectangle. The selected state is set by hand so that
// both parts agree.
void SourceList::drawRow(QPainter *painter, const QStyleOptionViewItem &options,
                         const QModelIndex &index) const
{
    const bool selected = selectionModel()->isSelected(index);
    const QRect row(0, options.rect.top(), viewport()->width(), options.rect.height());
    m_painter->paintRowBackground(painter, row, index, selected, palette());
    QStyleOptionViewItem cell = options;
    cell.rect = visualRect(index);
    cell.state.setFlag(QStyle::State_Selected, selected);
    m_painter->paint(painter, cell, index);
}

void SourceList::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    // Opened only after the base class has finished, since a widget takes one active painter at a
    // time; what follows lands on top of the rows.
    QPainter painter(viewport());
    const QList<QModelIndex> shown = shownIndexes();
    if (!shown.isEmpty()) {
        // The material of the rows goes on under the last one, so the list reads as one pane.
        const int bottom = visualRect(shown.last()).bottom() + 1;
        if (bottom < viewport()->height()) {
            if (const SourceListTableCellView *view = m_model->cellViewForIndex(shown.last()))
                SourceListCellPainter::paintMaterial(
                    &painter, QRect(0, bottom, viewport()->width(), viewport()->height() - bottom),
                    *view);
        }
    }
    // Drawn last so that no row covers it.
    if (m_showsDropIndicator) {
        const QColor accent = palette().color(QPalette::Highlight);
        if (m_dropProposal.between) {
            painter.fillRect(m_dropProposal.indicator, accent);
        } else {
            painter.setPen(QPen(accent, 2));
            // The pen is 2 wide and centred on the outline, so insetting by 1 keeps the stroke
            // inside the row.
            painter.drawRoundedRect(m_dropProposal.indicator.adjusted(1, 1, -1, -1), 4, 4);
        }
    }
}
