#pragma once

#include "library/MKColorSwatchCell.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <memory>
#include <vector>

// What a swatch matrix hands a picked colour to: the control that owns the popover.
class MKColorSwatchTarget {
public:
    virtual ~MKColorSwatchTarget() = default;
    virtual void setColorAndClose(const QColor &color) = 0;
};

// The grid of colour swatches in a picker popover. Row 0 is the top row; the cell in row r,
// column c shows colour number r * colCount + c. A left-button press on a cell picks its colour at
// once; a press between cells, or with another button, does nothing.
class MKColorSwatchMatrix : public QWidget {
    Q_OBJECT
public:
    // `target` is not owned; it owns the popover the matrix lives in, so it outlives it.
    MKColorSwatchMatrix(const QRect &frame, int rows, int columns, const QList<QColor> &colors,
                        MKColorSwatchTarget *target, QWidget *parent = nullptr);
    ~MKColorSwatchMatrix() override;

    const QList<QColor> &colors() const { return m_colors; }
    qint32 colCount() const { return m_colCount; }
    int numberOfRows() const { return m_rows; }
    MKColorSwatchTarget *targetColorWell() const { return m_target; }

    QSize cellSize() const { return m_cellSize; }
    void setCellSize(QSize size);
    QSize intercellSpacing() const { return m_intercellSpacing; }
    void setIntercellSpacing(QSize spacing);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);

    MKColorSwatchCell *cellAtRow(int row, int column) const;
    QRect cellFrameAtRow(int row, int column) const;
    // The row and column of the cell under `point`; false in a gap or outside every cell.
    bool getRow(int *row, int *column, QPoint point) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<MKColorSwatchCell> makeCellAtRow(int row, int column) const;

    QList<QColor> m_colors;
    qint32 m_colCount;
    int m_rows;
    MKColorSwatchTarget *m_target;
    std::vector<std::unique_ptr<MKColorSwatchCell>> m_cells;
    QSize m_cellSize;
    QSize m_intercellSpacing;
    QColor m_backgroundColor;
    bool m_drawsBackground = false;
};
