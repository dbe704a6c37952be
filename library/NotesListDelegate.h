#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

// Paints a notes-list row from its NoteCell: the title, up to two detail lines, the date,
// the star mark of a favourite and the colour mark. Every row has the same height, so the
// list never measures rows it does not show.
class NotesListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    NotesListDelegate(const QIcon &starMark, QObject *parent = nullptr);

    static int rowHeight(const QFont &font);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QIcon m_starMark;
};
