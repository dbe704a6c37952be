#pragma once

#include <QList>

class QAbstractItemView;
class QContextMenuEvent;
class QMenu;

// Gives a table the menu for the rows a right click acts on.
class ContextMenuDelegate {
public:
    virtual ~ContextMenuDelegate() = default;
    // A new menu for `rows` (ascending) of `table`; the caller owns it.
    virtual QMenu *tableView(QAbstractItemView *table, const QList<int> &rows) = 0;
};

// Row menus for tables and lists.
namespace ContextMenu {

// The menu for a context-menu event on `table`. A right click on a row that is not selected
// first selects it alone; then `delegate` (when there is one) gives the menu for the selected
// rows. A click below the last row, or a menu asked for from the keyboard, gives null: the
// table's default (no menu). The caller owns the menu.
QMenu *menuForEvent(QAbstractItemView *table, const QContextMenuEvent &event,
                    ContextMenuDelegate *delegate);

} // namespace ContextMenu
