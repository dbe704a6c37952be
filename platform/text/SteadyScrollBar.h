#pragma once

#include <QRect>
#include <QScrollBar>

#include <optional>

// A scroll bar that repaints for a change of its range, steps or value only when what it draws
// changes. A long text gaining a line changes the range but moves the handle by less than a
// pixel, and the style's gradient fills of a whole bar cost a key the most of its paint.
class SteadyScrollBar : public QScrollBar {
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What a change of range, steps or value can alter in the drawing.
    struct Look {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look &) const = default;
    };
    Look look() const;

    std::optional<Look> m_painted;
};
