#pragma once

#include <QTableView>

class ContextMenuDelegate;

// The notes table: one column of painted rows, all the same height, dragged out as notes
// (only within the application). A right click asks the context-menu delegate for the menu
// of the rows it acts on. Keys the table does not use (Return among them) go on to its
// parent.
class NotesListView : public QTableView {
    Q_OBJECT
public:
    explicit NotesListView(QWidget *parent = nullptr);

    void setContextMenuDelegate(ContextMenuDelegate *delegate) { m_menuDelegate = delegate; }
    // The row selected last (the current row when it is selected), or -1 with none.
    int selectedRow() const;
    // Selects `row` alone and makes it current; nothing for a row outside the list.
    void selectRow(int row);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ContextMenuDelegate *m_menuDelegate = nullptr;
};
