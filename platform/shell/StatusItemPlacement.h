#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the status item's window goes: centred under the tray icon (above it when the icon sits
// in the lower half of the screen), or at the top right of the screen when the tray gives no
// icon geometry; always kept inside the screen's available area.
namespace StatusItemPlacement {

constexpr int kGap = 4;

QPoint windowOrigin(QSize windowSize, QRect iconGeometry, QRect availableGeometry);

} // namespace StatusItemPlacement
