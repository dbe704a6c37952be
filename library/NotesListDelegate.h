#pragma once

#include <QFont>
#include <QHash>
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
    // The text as drawn in `width` pixels of `metrics`' font: elided at the right when it is
    // wider. Kept by text and width: rows are painted again far more often than their texts
    // change, and eliding lays the whole text out.
    const QString &elided(const QFontMetrics &metrics, bool title, const QString &text,
                          int width) const;

    struct ElisionKey {
        QString text;
        int width;
        bool title;
        friend bool operator==(const ElisionKey &, const ElisionKey &) = default;
        friend size_t qHash(const ElisionKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.width, key.title);
        }
    };

    QIcon m_starMark;
    mutable QFont m_elisionFont; // the font the kept elisions were made in
    mutable QHash<ElisionKey, QString> m_elisions;
};
