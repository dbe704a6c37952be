/*
 * Turns a theme number into a window background by indexing a fixed table, in which a null entry
 * stands for white.
 */
#include "app/Themes.h"

#include "store/Hex.h"

#include <algorithm>
#include <array>

namespace Themes {

QColor backgroundColor(qint64 theme)
{
    static const std::array<const char *, 12> kColours = {
        "#ECECEC", nullptr,   "#3C539A", "#1665AB", "#22CFCE", "#EABF00",
        "#313F4B", "#8959a8", "#4d4d4c", "#FDF7E2", "#313F4B", "#8abeb7"};
    // For example, 7 is raised to 1000 and takes entry 0, while 1003 takes entry 3, "#1665AB".
    const qint64 number = std::max(theme, kFirstTheme);
    if (number > kLastTheme)
        return {};
    const char *colour = kColours[std::size_t(number - kFirstTheme)];
    // 1001 is the platform's white rather than a colour string.
    return colour ? Hex::colorFromHexadecimalValue(QString::fromLatin1(colour)) : QColor(Qt::white);
}

} // namespace Themes
