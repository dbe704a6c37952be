#pragma once

#include <QColor>

// Colours from 0-255 components.
namespace Extensions {

// The RGB colour red/255, green/255, blue/255 with `alpha` as given (0 to 1; a value outside
// is clamped, as the colour cannot hold it). Components above 255 or below 0 are clamped too.
QColor colorWithR(double red, double green, double blue, double alpha);

} // namespace Extensions
