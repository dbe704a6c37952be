/*
 * Works out the window's top left corner from the icon's rectangle, then clamps it to the
 * available area.
 */
#include "platform/shell/StatusItemPlacement.h"

#include <algorithm>

namespace StatusItemPlacement {

QPoint windowOrigin(QSize windowSize, QRect iconGeometry, QRect availableGeometry)
{
    int x;
    int y;
    if (iconGeometry.isValid()) {
        // An icon at x 1000, 24 wide, with a window 300 wide gives 1000 + (24 - 300) / 2 = 862.
        // QRect's right and bottom are inclusive, hence each + 1.
        x = iconGeometry.x() + (iconGeometry.width() - windowSize.width()) / 2;
        if (iconGeometry.center().y() > availableGeometry.center().y())
            y = iconGeometry.top() - kGap - windowSize.height();
        else
            y = iconGeometry.bottom() + 1 + kGap;
    } else {
        x = availableGeometry.right() + 1 - kGap - windowSize.width();
        y = availableGeometry.top() + kGap;
    }
    // A window larger than the screen keeps its top left corner on screen.
    x = std::max(availableGeometry.left(),
                 std::min(x, availableGeometry.right() + 1 - windowSize.width()));
    y = std::max(availableGeometry.top(),
                 std::min(y, availableGeometry.bottom() + 1 - windowSize.height()));
    return {x, y};
}

} // namespace StatusItemPlacement
