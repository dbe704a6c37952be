#include "platform/text/SteadyScrollBar.h"
#include "platform/text/TextView.h"

#include "tests/text/PaintCounter.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// What the screen shows of `bar`, a window: the offscreen screen hands out its backing store, so
// this is what the last paints left, not a fresh rendering.
QImage shown(QWidget &bar)
{
    return bar.screen()->grabWindow(bar.winId()).toImage();
}

using Change = std::function<void(QScrollBar &)>;

struct ChangeCase {
    const char *name;
    int maximum;
    int value;
    std::vector<Change> changes; // each followed by its paint
    bool paints;                 // whether the steady bar paints for the last change
};

// A steady bar and a plain one, each a window of its own (the style's gradients start where the
// window does), both given the same changes.
class SteadyScrollBarTest : public ::testing::TestWithParam<ChangeCase> {
protected:
    SteadyScrollBarTest()
    {
        for (QScrollBar *bar : {static_cast<QScrollBar *>(&steady), &plain}) {
            bar->resize(16, 400);
            bar->setRange(0, GetParam().maximum);
            bar->setPageStep(40);
            bar->setValue(GetParam().value);
            bar->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(bar));
        }
        QApplication::processEvents();
    }

    SteadyScrollBar steady{Qt::Vertical};
    QScrollBar plain{Qt::Vertical};
};

TEST_P(SteadyScrollBarTest, ShowsWhatAPlainBarShows)
{
    PaintCounter counter(&steady);
    for (const Change &change : GetParam().changes) {
        counter.paints = 0;
        change(steady);
        change(plain);
        QApplication::processEvents();
        ASSERT_EQ(shown(steady), shown(plain));
    }
    EXPECT_EQ(counter.paints > 0, GetParam().paints);
}

const Change growByARow = [](QScrollBar &bar) { bar.setMaximum(bar.maximum() + 1); };

INSTANTIATE_TEST_SUITE_P(
    Changes, SteadyScrollBarTest,
    ::testing::Values(
        ChangeCase{"ALongTextGainsARow", 200000, 1000, {growByARow}, false},
        ChangeCase{"ALongTextGainsRowsUntilTheHandleMoves",
                   200000,
                   150000,
                   {[](QScrollBar &bar) { bar.setMaximum(bar.maximum() + 30000); }},
                   true},
        ChangeCase{"AShortTextGainsARow", 10, 0, {growByARow}, true},
        ChangeCase{"ScrollingALineInALongText",
                   200000,
                   1000,
                   {[](QScrollBar &bar) { bar.setValue(bar.value() + 1); }},
                   false},
        ChangeCase{"ScrollingToTheEnd",
                   200000,
                   199999,
                   {[](QScrollBar &bar) { bar.setValue(bar.maximum()); }},
                   true},
        ChangeCase{
            "TheTextFitsOnScreen", 50, 20, {[](QScrollBar &bar) { bar.setMaximum(0); }}, true},
        ChangeCase{
            "TheTextOutgrowsTheScreen", 0, 0, {[](QScrollBar &bar) { bar.setMaximum(50); }}, true},
        ChangeCase{"APageStepChange", 100, 0, {[](QScrollBar &bar) { bar.setPageStep(80); }}, true},
        ChangeCase{"ChangesBackWithinOneEvent",
                   100,
                   0,
                   {[](QScrollBar &bar) {
                       bar.setMaximum(5);
                       bar.setMaximum(100);
                   }},
                   true},
        ChangeCase{"ChangesBetweenPaints",
                   200000,
                   1000,
                   {[](QScrollBar &bar) { bar.setValue(100000); }, growByARow,
                    [](QScrollBar &bar) { bar.setValue(1000); }},
                   true}),
    [](const ::testing::TestParamInfo<ChangeCase> &row) { return std::string(row.param.name); });

// A line typed into a long note leaves the view's scroll bars unpainted.
TEST(SteadyScrollBarInAView, ANewLineInALongNotePaintsNoScrollBar)
{
    TextView view;
    view.resize(600, 400);
    view.setString(QStringLiteral("a line\n").repeated(20000));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setSelectedRange({7000, 0});
    QApplication::processEvents();
    const int rows = view.verticalScrollBar()->maximum();
    PaintCounter counter(view.verticalScrollBar());
    view.insertText(QStringLiteral("\n"));
    QApplication::processEvents();
    EXPECT_EQ(view.verticalScrollBar()->maximum(), rows + 1);
    EXPECT_EQ(counter.paints, 0);
}

} // namespace
