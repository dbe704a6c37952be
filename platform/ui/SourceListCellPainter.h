#pragma once

#include <QStyledItemDelegate>

class SourceListModel;
class SourceListTableCellView;

// Paints a source list's row views and edits their names in place: "HeaderCell" rows as a
// small bold title, "MainCell" rows as an icon, a name and a badge unless the row view hides
// it. Edits reach the name field's delegate on every change; nothing is written to the model
// when editing ends, the field having seen every change already.
class SourceListCellPainter : public QStyledItemDelegate {
    Q_OBJECT
public:
    SourceListCellPainter(SourceListModel *model, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // The row's material and selection across the whole row, under the cell itself.
    void paintRowBackground(QPainter *painter, const QRect &rect, const QModelIndex &index,
                            bool selected, const QPalette &palette) const;
    // The material alone (below the last row).
    static void paintMaterial(QPainter *painter, const QRect &rect,
                              const SourceListTableCellView &view);
    // The colour of a row's text, in which mask icons are drawn too.
    static QColor textColor(const SourceListTableCellView &view, const QPalette &palette,
                            bool header);

private:
    QRect iconRect(const QRect &cell) const;
    QRect textRect(const QRect &cell, bool header) const;

    SourceListModel *m_model;
};
