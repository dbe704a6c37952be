/*
 * Scales 0-255 components to the 0-1 range QColor takes.
 */
#include "store/ColorExtensions.h"

#include <algorithm>
#include <cmath>

namespace Extensions {

namespace {

float unitComponent(double value)
{
    // NaN is caught first because std::clamp would pass it through; it counts as 0.
    return std::isnan(value) ? 0.0f : float(std::clamp(value, 0.0, 1.0));
}

} // namespace

QColor colorWithR(double red, double green, double blue, double alpha)
{
    return QColor::fromRgbF(unitComponent(red / 255.0), unitComponent(green / 255.0),
                            unitComponent(blue / 255.0), unitComponent(alpha));
}

} // namespace Extensions
