/*
 * Draws the rows of a source list from the row views kept by SourceListModel, and edits their
 * names in place. Drawing has two layers: paintRowBackground fills the material and selection,
 * while paint adds icon, badge and text and fills no background of its own. Both choose colours
 * from the view's appearance, so a change to a selection fill needs a matching look at the text
 * colour. Editing bypasses setModelData: each user edit goes straight into the row view's text
 * field and on to that field's delegate.
 */
#include "platform/ui/SourceListCellPainter.h"

#include "platform/ui/SourceListCellView.h"
#include "platform/ui/SourceListModel.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPersistentModelIndex>
#include <QPixmap>

namespace {

constexpr int headerHeight = 26;
constexpr int rowHeight = 24;
constexpr int iconSize = 16;
constexpr int leftPadding = 6;
constexpr int iconTextGap = 6;
constexpr int rightPadding = 6;

// The two materials: translucent, so the window colour behind the list shows through.
const QColor darkMaterial(18, 22, 27, 150);
const QColor lightMaterial(255, 255, 255, 140);
// Drawn over the material, not instead of it; the low alphas (46 and 36 of 255) let the material
// and the text colour stay as they are on a selected row.
const QColor darkSelection(255, 255, 255, 46);
const QColor lightSelection(0, 0, 0, 36);

// VibrantDark on a Light background counts as light, which is the case drawsDark() excludes, so no
// row is both. An Inherited row is neither, whatever its background style, and takes its colours
// from the palette.
bool drawsLight(const SourceListTableCellView &view)
{
    return view.appearance == SourceListAppearance::LightContent ||
           (view.appearance != SourceListAppearance::Inherited &&
            view.backgroundStyle == SourceListBackgroundStyle::Light);
}

bool isHeader(const SourceListTableCellView &view)
{
    return view.identifier() == QLatin1String("HeaderCell");
}

// Shared by header titles and badge numbers; a 10 point font becomes bold 8.5 point.
QFont headerFont(QFont font)
{
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

// An icon marked as a mask takes the colour of the text beside it.
QPixmap iconPixmap(const QIcon &icon, const QColor &tint, qreal ratio)
{
    QPixmap pixmap = icon.pixmap(QSize(iconSize, iconSize), ratio);
    if (icon.isMask() && !pixmap.isNull()) {
        QPainter tinter(&pixmap);
        // SourceIn keeps the alpha already in the pixmap and replaces only the colour, so the fill
        // takes the icon's shape.
        tinter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tinter.fillRect(pixmap.rect(), tint);
    }
    return pixmap;
}

} // namespace

SourceListCellPainter::SourceListCellPainter(SourceListModel *model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{}

QColor SourceListCellPainter::textColor(const SourceListTableCellView &view,
                                        const QPalette &palette, bool header)
{
    if (view.drawsDark())
        return header ? QColor(168, 178, 189) : QColor(236, 239, 242);
    if (drawsLight(view))
        return header ? QColor(96, 96, 104) : QColor(28, 28, 30);
    return header ? palette.color(QPalette::PlaceholderText) : palette.color(QPalette::Text);
}

// An Inherited row gets no fill, leaving whatever was painted there before.
void SourceListCellPainter::paintMaterial(QPainter *painter, const QRect &rect,
                                          const SourceListTableCellView &view)
{
    if (view.drawsDark())
        painter->fillRect(rect, darkMaterial);
    else if (drawsLight(view))
        painter->fillRect(rect, lightMaterial);
}

void SourceListCellPainter::paintRowBackground(QPainter *painter, const QRect &rect,
                                               const QModelIndex &index, bool selected,
                                               const QPalette &palette) const
{
    const SourceListTableCellView *view = m_model->cellViewForIndex(index);
    if (!view)
        return;
    paintMaterial(painter, rect, *view);
    if (!selected)
        return;
    if (view->drawsDark())
        painter->fillRect(rect, darkSelection);
    else if (drawsLight(*view))
        painter->fillRect(rect, lightSelection);
    else
        painter->fillRect(rect, palette.color(QPalette::Highlight));
}

QRect SourceListCellPainter::iconRect(const QRect &cell) const
{
    // In a 24 pixel row starting at y 0, center().y() is 11, so the icon starts at 4 and leaves 4
    // pixels above and below.
    return {cell.left() + leftPadding, cell.center().y() - iconSize / 2 + 1, iconSize, iconSize};
}

QRect SourceListCellPainter::textRect(const QRect &cell, bool header) const
{
    const int left =
        header ? cell.left() + leftPadding : cell.left() + leftPadding + iconSize + iconTextGap;
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. For a row cell 200
    // wide at x 0, left is 28 and the width 199 - 6 - 28 + 1 = 166, which leaves 6 pixels free on
    // the right.
    return {left, cell.top(), cell.right() - rightPadding - left + 1, cell.height()};
}

void SourceListCellPainter::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const SourceListTableCellView *view = m_model->cellViewForIndex(index);
    if (!view)
        return;
    const bool header = isHeader(*view);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    QColor color = textColor(*view, option.palette, header);
    // Only an Inherited row is selected with the palette's Highlight, so only there does the text
    // need the matching HighlightedText.
    if (selected && view->appearance == SourceListAppearance::Inherited)
        color = option.palette.color(QPalette::HighlightedText);

    // Nothing may return between here and restore(), or this row's font, pen and render hint would
    // leak into later painting.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect text = textRect(option.rect, header);
    if (!header && !view->imageView.image.isNull()) {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(iconRect(option.rect), iconPixmap(view->imageView.image, color, ratio));
    }
    const QVariant badge = index.data(SourceListModel::BadgeRole);
    if (!header && !view->badgeView.hidden && badge.isValid()) {
        const QString number = QString::number(badge.toLongLong());
        QFont font = headerFont(option.font);
        const QFontMetrics metrics(font);
        // A number 14 pixels wide gives a pill of 24, one 5 pixels wide the minimum of 20, so the
        // pill stays wider than its height of 16.
        const int width = std::max(metrics.horizontalAdvance(number) + 10, 20);
        const QRect pill(option.rect.right() - rightPadding - width + 1,
                         option.rect.center().y() - 8, width, 16);
        QPainterPath path;
        path.addRoundedRect(pill, 8, 8);
        QColor fill = textColor(*view, option.palette, true);
        fill.setAlpha(90);
        painter->fillPath(path, fill);
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(pill, Qt::AlignCenter, number);
        // Narrows the title's rectangle so that the elision below stops short of the pill.
        text.setRight(pill.left() - iconTextGap);
    }
    QFont font = header ? headerFont(option.font) : option.font;
    // Set again here because the badge branch leaves its own small bold font on the painter.
    painter->setFont(font);
    painter->setPen(color);
    const QString title =
        QFontMetrics(font).elidedText(view->textField.stringValue, Qt::ElideRight, text.width());
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
    painter->restore();
}

QSize SourceListCellPainter::sizeHint(const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const SourceListTableCellView *view = m_model->cellViewForIndex(index);
    const bool header = view && isHeader(*view);
    return {option.rect.width(), header ? headerHeight : rowHeight};
}

QWidget *SourceListCellPainter::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                             const QModelIndex &index) const
{
    SourceListTableCellView *view = m_model->cellViewForIndex(index);
    if (!view || !view->textField.editable)
        return nullptr;
    auto *editor = new QLineEdit(parent);
    // Rows can move or vanish while the editor is open; a persistent index follows its row and
    // turns invalid when the row goes, which cellViewForIndex answers with null.
    const QPersistentModelIndex edited(index);
    // The editor is the connection's context, so the connection ends with it. textEdited is
    // emitted for user edits only, so the setText call in setEditorData does not come back here as
    // a change.
    connect(editor, &QLineEdit::textEdited, editor, [this, edited](const QString &text) {
        SourceListTableCellView *cell = m_model->cellViewForIndex(edited);
        if (!cell)
            return; // the row went away while it was edited
        // Stored before the delegate is told, because the delegate reads the new text from the
        // field.
        cell->textField.stringValue = text;
        if (cell->textField.delegate)
            cell->textField.delegate->controlTextDidChange(cell->textField);
    });
    return editor;
}

void SourceListCellPainter::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *field = qobject_cast<QLineEdit *>(editor);
    const SourceListTableCellView *view = m_model->cellViewForIndex(index);
    // Qt can call this again while the editor is open, when the row's data changes; a field the
    // user has already typed in is left alone so that no typing is lost.
    if (!field || !view || field->isModified())
        return;
    field->setText(view->textField.stringValue);
    field->selectAll();
}

// Overridden to do nothing because QStyledItemDelegate would otherwise pass the editor's text to
// the model's setData.
void SourceListCellPainter::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const
{}

void SourceListCellPainter::updateEditorGeometry(QWidget *editor,
                                                 const QStyleOptionViewItem &option,
                                                 const QModelIndex &) const
{
    // Uses the row layout without the badge's narrowing, so the editor also covers the badge while
    // it is open.
    editor->setGeometry(textRect(option.rect, false).adjusted(-3, 1, 0, -1));
}
