/*
 * Writes and reads colours as hexadecimal text, using ColorString's scanner for reading but its
 * own scaling for writing.
 */
#include "store/Hex.h"

#include "store/ColorString.h"

#include <cmath>

namespace Hex {

namespace {

QString twoDigits(int component)
{
    return QString::asprintf("%02x", component);
}

} // namespace

std::optional<QString> hexadecimalValue(const QColor &color)
{
    if (!color.isValid())
        return std::nullopt;
    // Colours of other models are converted, so a CMYK colour keeps its look here, where
    // ColorString::fromColor() gives black.
    const QColor rgb = color.toRgb();
    // Just under 256, so that 1.0 gives 255 and every v/255 gives v back.
    constexpr double scale = 255.99998474121094;
    // For 128/255 the product is about 128.5, which truncates to 128.
    const auto component = [&](float value) { return int(std::trunc(double(value) * scale)); };
    return QStringLiteral("#%1%2%3").arg(twoDigits(component(rgb.redF())),
                                         twoDigits(component(rgb.greenF())),
                                         twoDigits(component(rgb.blueF())));
}

QColor colorFromHexadecimalValue(const QString &string)
{
    QStringView rest(string);
    // Only one "#" is dropped: in "##ff0000" the second stops the scan at once and the result is
    // black.
    if (rest.startsWith(u'#'))
        rest = rest.mid(1);
    const quint32 value = ColorString::scanHexValue(rest);
    const double red = double((value >> 16) & 0xFF) / 255.0;
    const double green = double((value >> 8) & 0xFF) / 255.0;
    const double blue = double(value & 0xFF) / 255.0;
    return QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
}

} // namespace Hex
