#pragma once

#include <QWidget>

class QParallelAnimationGroup;

// The frameless window of the status item: holds one content view, slides and fades in and
// out, and tells when it stops being the active window.
class StatusItemWindow : public QWidget {
    Q_OBJECT
public:
    StatusItemWindow();
    ~StatusItemWindow() override;

    void setContentView(QWidget *view);
    QWidget *contentView() const { return m_content; }

    // Shows at `origin` and asks to become the active window.
    void present(QPoint origin, bool slide, bool fade);
    // Hides, animated when asked.
    void takeAway(bool slide, bool fade);

signals:
    // The window was active and is not any more.
    void deactivated();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void animate(QPoint from, QPoint to, qreal fromOpacity, qreal toOpacity, bool hideAtEnd);

    QWidget *m_content = nullptr;
    QParallelAnimationGroup *m_animation = nullptr;
    bool m_wasActive = false;
};
