/*
 * Converts between QColor and the colour text stored with a note. Writing truncates each component
 * to a byte; reading goes through scanHexValue(), which accepts any text and yields a number, so
 * toColor() has no failure result.
 */
#include "store/ColorString.h"

namespace ColorString {

namespace {

int hexDigit(QChar c)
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

// Truncates rather than rounds: 0.5 gives 127.5 and so 127, written as 7f.
int component(float value)
{
    const float scaled = value * 255.0f; // single precision on purpose: see fromColor
    return int(scaled);
}

} // namespace

QString fromColor(const QColor &color)
{
    float red = 0;
    float green = 0;
    float blue = 0;
    switch (color.spec()) {
    case QColor::Rgb:
        red = color.redF();
        green = color.greenF();
        blue = color.blueF();
        break;
    case QColor::ExtendedRgb:
    case QColor::Hsv:
    case QColor::Hsl: {
        // These kinds are converted first, so that the components read below are plain RGB ones.
        const QColor rgb = color.toRgb();
        red = rgb.redF();
        green = rgb.greenF();
        blue = rgb.blueF();
        break;
    }
    // The components stay at zero, which gives "#000000".
    case QColor::Cmyk:
    case QColor::Invalid:
        break;
    }
    return QStringLiteral("#%1%2%3")
        .arg(component(red), 2, 16, QLatin1Char('0'))
        .arg(component(green), 2, 16, QLatin1Char('0'))
        .arg(component(blue), 2, 16, QLatin1Char('0'));
}

QColor toColor(const QString &string)
{
    QString digits = string;
    digits.remove(QLatin1Char('#'));
    // "#ff8000" reads as 0xff8000, so red is 255, green 128 and blue 0. With eight digits the top
    // byte is ignored: "#ff112233" gives the colour 112233.
    const quint32 value = scanHexValue(digits);
    const double red = double((value >> 16) & 0xff) / 255.0;
    const double green = double((value >> 8) & 0xff) / 255.0;
    const double blue = double(value & 0xff) / 255.0;
    return QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
}

quint32 scanHexValue(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    // The prefix is skipped only when a digit follows it; "0xg" is read as the digit 0, stopping
    // at the x.
    if (i + 2 < text.size() && text[i] == QLatin1Char('0') &&
        (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X')) &&
        hexDigit(text[i + 2]) >= 0)
        i += 2;
    quint64 value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            break;
        value = value * 16 + quint64(digit);
        if (value > 0xffffffffu) {
            // Capping at each step keeps the 64-bit value from wrapping however many digits
            // follow.
            overflow = true;
            value = 0xffffffffu;
        }
    }
    return overflow ? 0xffffffffu : quint32(value);
}

} // namespace ColorString
