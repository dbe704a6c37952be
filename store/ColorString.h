#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

// The colour string of a note: "#" and two hexadecimal digits each for red, green and blue.
namespace ColorString {

// "#rrggbb" in lower case. RGB-model colours give their components, any other kind black;
// each component is taken to single precision, multiplied by 255 in single precision and
// truncated. Alpha is dropped.
QString fromColor(const QColor &color);

// Every "#" removed, the leading hexadecimal number read (scanHexValue); red is bits 16-23,
// green 8-15, blue 0-7, each divided by 255; alpha 1.
QColor toColor(const QString &string);

// Reads a hexadecimal number at the start of `text` as an unsigned 32-bit value: leading white
// space skipped, an optional "0x"/"0X", stops at the first non-digit; no digits give 0 and a
// value too large for 32 bits gives 0xffffffff.
quint32 scanHexValue(QStringView text);

} // namespace ColorString
