/*
 * Sets up a table that looks and scrolls like a plain list, and adds row selection helpers and its
 * own handling of menus and keys. selectRow() makes a row both current and selected, which is the
 * state selectedRow() looks for first.
 */
#include "library/NotesListView.h"

#include "platform/ui/ContextMenu.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

#include <memory>

NotesListView::NotesListView(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    setEditTriggers(NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(DragOnly);
    setDefaultDropAction(Qt::MoveAction);
    horizontalHeader()->hide();
    // The last column fills the width, so the hidden horizontal scroll bar is not missed.
    horizontalHeader()->setStretchLastSection(true);
    // Fixed row heights: nothing measures rows that are not on screen.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lets the row height be set freely, without the style's minimum getting in the way.
    verticalHeader()->setMinimumSectionSize(1);
}

int NotesListView::selectedRow() const
{
    const QItemSelectionModel *selection = selectionModel();
    if (!selection || !selection->hasSelection())
        return -1;
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), {}))
        return current.row();
    // The current row can be unselected, as after a Ctrl-click that deselects it. The lowest
    // selected row on screen then counts: with 2 and 5 selected and 7 current, the result is 5.
    int last = -1;
    for (const QModelIndex &index : selection->selectedRows())
        last = std::max(last, index.row());
    return last;
}

void NotesListView::selectRow(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
}

void NotesListView::contextMenuEvent(QContextMenuEvent *event)
{
    const std::unique_ptr<QMenu> menu(ContextMenu::menuForEvent(this, *event, m_menuDelegate));
    if (!menu) {
        QTableView::contextMenuEvent(event);
        return;
    }
    event->accept();
    // exec() returns once the menu has closed, so the pointer can delete it afterwards.
    menu->exec(event->globalPos());
}

void NotesListView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Ignoring the event passes it to the parent; the base class would first take Return as
        // activating the current row.
        event->ignore();
        return;
    }
    QTableView::keyPressEvent(event);
}
