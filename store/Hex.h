#pragma once

#include <QColor>
#include <QString>

#include <optional>

// Colours as "#rrggbb" texts.
namespace Hex {

// "#" and two lower-case hexadecimal digits each for red, green and blue (alpha is not
// read); none for an invalid colour.
std::optional<QString> hexadecimalValue(const QColor &color);
// The opaque colour of the hexadecimal number at the start of `string` (one leading "#"
// dropped); black when the string is null or holds no number there.
QColor colorFromHexadecimalValue(const QString &string);

} // namespace Hex
