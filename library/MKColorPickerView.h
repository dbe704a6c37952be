#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QWidget>

class MKColorSwatchMatrix;
class MKColorSwatchTarget;

// The content of a colour picker popover: a dark-grey view holding the swatch matrix, which
// leaves a 1-point dark-grey line around and between the swatches.
class MKColorPickerView : public QWidget {
    Q_OBJECT
public:
    MKColorPickerView(const QList<QColor> &colors, qint64 rows, qint64 columns, QSize swatchSize,
                      MKColorSwatchTarget *target, QWidget *parent = nullptr);

    MKColorSwatchMatrix *matrix() const { return m_matrix; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MKColorSwatchMatrix *m_matrix;
};
