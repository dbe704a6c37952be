// The rows the notes list paints: a delegate that has painted rows before (and kept their
// elided texts) paints exactly what a new one paints, at any width and in any font.
#include "library/NotesListDelegate.h"
#include "library/NoteCell.h"
#include "library/NotesListModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <memory>

namespace {

// Three rows in a plain item model, each with a different mix of parts: row 1 shows the image, row
// 2 the colour, and row 0 neither.
class NotesListDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString words = QStringLiteral("a line of words long enough to be cut short ");
        for (int i = 0; i < 3; ++i) {
            NoteCell cell;
            cell.textField = QStringLiteral("Title %1: ").arg(i) + words.repeated(3);
            // The first detail line grows with the row, from one run of the words to three, and a
            // short second line follows it.
            cell.detailTextField = words.repeated(i + 1) + '\n' + QStringLiteral("short");
            cell.dateTextField = QStringLiteral("10:4%1").arg(i);
            cell.imageViewHidden = i != 1;
            cell.colorViewHidden = i != 2;
            cell.colorViewColor = QColor("#feea3d");
            auto *item = new QStandardItem;
            item->setData(QVariant::fromValue(cell), NotesListModel::NoteCellRole);
            m_model.appendRow(item);
        }
    }

    // Row `row` painted `width` pixels wide in `font`, selected or not.
    QImage paint(const NotesListDelegate &delegate, int row, int width, const QFont &font,
                 bool selected = false) const
    {
        QStyleOptionViewItem option;
        // Comes first because it also sets the rectangle and the state, which are then replaced or
        // added to below.
        option.initFrom(&m_widget);
        option.font = font;
        // The height follows the font, so a larger font also gives a taller image.
        option.rect = QRect(0, 0, width, NotesListDelegate::rowHeight(font));
        if (selected)
            option.state |= QStyle::State_Selected;
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage starts with undefined pixels. Without the fill, spots the delegate leaves
        // unpainted could differ between two equal rows.
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, m_model.index(row, 0));
        return image;
    }

    QStandardItemModel m_model;
    QWidget m_widget;
    // One icon for all delegates of a test, so a difference in the images cannot come from the
    // star.
    QIcon m_star = starMark();

private:
    static QIcon starMark()
    {
        QPixmap star(14, 14);
        star.fill(Qt::darkYellow);
        return QIcon(star);
    }
};

TEST_F(NotesListDelegateTest, ARowPaintedAgainAtAnotherWidthOrInAnotherFontIsPaintedAnew)
{
    // Lives through the whole loop and so carries what it kept from earlier rows, widths and
    // fonts, while `fresh` is made anew for each comparison.
    const NotesListDelegate used(m_star);
    const QFont base = QApplication::font();
    QFont larger = base;
    larger.setPointSizeF(base.pointSizeF() * 1.5);
    // Going back to 400 after 180, and to the base font after the larger one, catches kept texts
    // that no longer fit. With 4 widths, 3 rows, 3 font steps and 2 selection states, 72 pairs of
    // images are compared.
    for (const int width : {400, 180, 400, 30}) {
        for (int row = 0; row < m_model.rowCount(); ++row) {
            for (const QFont &font : {base, larger, base}) {
                const NotesListDelegate fresh(m_star);
                EXPECT_EQ(paint(used, row, width, font), paint(fresh, row, width, font))
                    << "row " << row << " at " << width << " pixels";
                EXPECT_EQ(paint(used, row, width, font, true),
                          paint(fresh, row, width, font, true));
            }
        }
    }
}

} // namespace
