/*
 * Turns a right click in an item view into a row selection and asks the delegate for a menu for
 * the selected rows.
 */
#include "platform/ui/ContextMenu.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QItemSelectionModel>

#include <algorithm>

namespace ContextMenu {

QMenu *menuForEvent(QAbstractItemView *table, const QContextMenuEvent &event,
                    ContextMenuDelegate *delegate)
{
    if (event.reason() != QContextMenuEvent::Mouse)
        return nullptr;
    const QPoint point = table->viewport()->mapFromGlobal(event.globalPos());
    const QModelIndex clicked = table->indexAt(point);
    QItemSelectionModel *selection = table->selectionModel();
    if (!clicked.isValid() || !selection)
        return nullptr;
    if (!selection->isRowSelected(clicked.row(), clicked.parent()))
        selection->setCurrentIndex(clicked,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Checked after the selection step, so a right click selects its row even without a delegate.
    if (!delegate)
        return nullptr;
    QList<int> rows;
    for (const QModelIndex &index : selection->selectedRows())
        rows.append(index.row());
    // The selection model promises no row order, while the delegate is promised ascending rows.
    std::sort(rows.begin(), rows.end());
    return delegate->tableView(table, rows);
}

} // namespace ContextMenu
