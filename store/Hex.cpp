#include "store/Hex.h"

#include <cmath>

namespace Hex {

namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

QString twoDigits(int component)
{
    return QString::asprintf("%02x", component);
}

// The hexadecimal number at the start of `text` as an unsigned 32-bit value: leading white
// space skipped, an optional "0x"/"0X", reading stops at the first non-digit; 0 without
// digits, all bits set when the number does not fit.
quint32 scanHexInt(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
        hexDigitValue(text[i + 2]) >= 0)
        i += 2;
    quint64 value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0)
            break;
        value = value * 16 + quint64(digit);
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    return overflow ? 0xFFFFFFFFu : quint32(value);
}

} // namespace

std::optional<QString> hexadecimalValue(const QColor &color)
{
    if (!color.isValid())
        return std::nullopt;
    const QColor rgb = color.toRgb();
    // Just under 256, so that 1.0 gives 255 and every v/255 gives v back.
    constexpr double scale = 255.99998474121094;
    const auto component = [&](float value) { return int(std::trunc(double(value) * scale)); };
    return QStringLiteral("#%1%2%3").arg(twoDigits(component(rgb.redF())),
                                         twoDigits(component(rgb.greenF())),
                                         twoDigits(component(rgb.blueF())));
}

QColor colorFromHexadecimalValue(const QString &string)
{
    QStringView rest(string);
    if (rest.startsWith(u'#'))
        rest = rest.mid(1);
    const quint32 value = scanHexInt(rest);
    const double red = double((value >> 16) & 0xFF) / 255.0;
    const double green = double((value >> 8) & 0xFF) / 255.0;
    const double blue = double(value & 0xFF) / 255.0;
    return QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
}

} // namespace Hex
