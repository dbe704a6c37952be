#include "library/NotesListDelegate.h"

#include "library/NoteCell.h"
#include "library/NotesListModel.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int margin = 10;
constexpr int lineGap = 2;
constexpr int markSize = 10;
constexpr int starSize = 14;

QFont titleFont(const QFont &base)
{
    QFont font = base;
    font.setBold(true);
    return font;
}

QFont smallFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.85 : 9);
    return font;
}

// Elisions kept at most: those of many screens of rows.
constexpr qsizetype elisionLimit = 6000;

// Draws `elided` (a text elided to the width of `rect`) on one line of `rect`. Drawn at its
// baseline rather than laid out in the rectangle: the same pixels for half the work. Only a
// rectangle narrower than one character can be overrun (by the ellipsis), so only that one is
// clipped.
void drawElided(QPainter *painter, const QFontMetrics &metrics, const QRect &rect,
                const QString &elided)
{
    const bool clipped = rect.width() < metrics.maxWidth();
    if (clipped) {
        painter->save();
        painter->setClipRect(rect, Qt::IntersectClip);
    }
    painter->drawText(QPointF(rect.left(), rect.top() + metrics.ascent()), elided);
    if (clipped)
        painter->restore();
}

} // namespace

NotesListDelegate::NotesListDelegate(const QIcon &starMark, QObject *parent)
    : QStyledItemDelegate(parent), m_starMark(starMark)
{}

const QString &NotesListDelegate::elided(const QFontMetrics &metrics, bool title,
                                         const QString &text, int width) const
{
    ElisionKey key{text, width, title};
    if (const auto found = m_elisions.constFind(key); found != m_elisions.constEnd())
        return *found;
    if (m_elisions.size() >= elisionLimit)
        m_elisions.clear();
    const QString elision = metrics.elidedText(text, Qt::ElideRight, width);
    return *m_elisions.insert(std::move(key), elision);
}

int NotesListDelegate::rowHeight(const QFont &font)
{
    const QFontMetrics title(titleFont(font));
    const QFontMetrics small(smallFont(font));
    return margin + title.height() + lineGap + 2 * small.height() + lineGap + margin;
}

QSize NotesListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {200, rowHeight(option.font)};
}

void NotesListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    const auto cell = index.data(NotesListModel::NoteCellRole).value<NoteCell>();
    const QPalette &palette = option.palette;
    const QRect rect = option.rect;
    painter->save();

    // Selected rows are drawn in the regular highlight, never the emphasized one.
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(rect, palette.color(QPalette::Inactive, QPalette::Highlight));
    const QColor text =
        palette.color(QPalette::Inactive, selected ? QPalette::HighlightedText : QPalette::Text);
    QColor dim = text;
    dim.setAlphaF(0.6);

    if (option.font != m_elisionFont) {
        m_elisions.clear();
        m_elisionFont = option.font;
    }
    const QFont title = titleFont(option.font);
    const QFont small = smallFont(option.font);
    const QFontMetrics titleMetrics(title);
    const QFontMetrics smallMetrics(small);
    int right = rect.right() - margin;
    int top = rect.top() + margin;

    // The date, then the star to its left, on the title line.
    painter->setFont(small);
    painter->setPen(dim);
    const int dateWidth = smallMetrics.horizontalAdvance(cell.dateTextField);
    painter->drawText(QRect(right - dateWidth, top, dateWidth, titleMetrics.height()),
                      Qt::AlignRight | Qt::AlignVCenter, cell.dateTextField);
    right -= dateWidth + (dateWidth > 0 ? margin / 2 : 0);
    if (!cell.imageViewHidden) {
        const int y = top + (titleMetrics.height() - starSize) / 2;
        m_starMark.paint(painter, QRect(right - starSize, y, starSize, starSize));
        right -= starSize + margin / 2;
    }

    int left = rect.left() + margin;
    if (!cell.colorViewHidden) {
        const int y = top + (titleMetrics.height() - markSize) / 2;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor(0, 0, 0, 60), 1));
        painter->setBrush(cell.colorViewColor);
        painter->drawEllipse(QRectF(left + 0.5, y + 0.5, markSize - 1, markSize - 1));
        left += markSize + margin / 2;
    }

    painter->setFont(title);
    painter->setPen(text);
    const QRect titleRect(left, top, std::max(0, right - left), titleMetrics.height());
    drawElided(painter, titleMetrics, titleRect,
               elided(titleMetrics, true, cell.textField, titleRect.width()));
    top += titleMetrics.height() + lineGap;

    painter->setFont(small);
    painter->setPen(dim);
    const int detailLeft = rect.left() + margin;
    const int detailWidth = std::max(0, rect.right() - margin - detailLeft);
    const QStringList lines = cell.detailTextField.split(u'\n');
    for (int i = 0; i < std::min<qsizetype>(2, lines.size()); ++i) {
        drawElided(painter, smallMetrics,
                   QRect(detailLeft, top, detailWidth, smallMetrics.height()),
                   elided(smallMetrics, false, lines[i], detailWidth));
        top += smallMetrics.height();
    }

    // A one-pixel rectangle: a line drawn with a translucent pen costs the raster engine
    // hundreds of times as much.
    painter->fillRect(
        QRect(rect.left() + margin, rect.bottom(), rect.right() - rect.left() - margin + 1, 1),
        QColor(0, 0, 0, 25));
    painter->restore();
}
