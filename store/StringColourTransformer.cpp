#include "store/StringColourTransformer.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

// Numbers are read with a '.' decimal point whatever the user's locale.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// An RGB colour holds components from 0 to 1 only; anything else (NaN too) is clamped.
float unitComponent(double value)
{
    return std::isnan(value) ? 0.0f : float(std::clamp(value, 0.0, 1.0));
}

} // namespace

QVariant StringColourTransformer::transformedValue(const QVariant &value) const
{
    std::array<double, 4> components{0, 0, 0, 1};
    if (!isNone(value) && value.metaType() == QMetaType::fromType<QString>()) {
        const QByteArray utf8 = value.toString().toUtf8();
        // As scanning "%lf %lf %lf %lf": each number may follow any white space, and reading
        // stops at the first one that cannot be read.
        const char *position = utf8.constData();
        for (double &component : components) {
            char *end = nullptr;
            const double number = strtod_l(position, &end, cLocale());
            if (end == position)
                break;
            component = number;
            position = end;
        }
    }
    return QColor::fromRgbF(unitComponent(components[0]), unitComponent(components[1]),
                            unitComponent(components[2]), unitComponent(components[3]));
}

QVariant StringColourTransformer::reverseTransformedValue(const QVariant &value) const
{
    float red = 0, green = 0, blue = 0, alpha = 1;
    if (!isNone(value) && value.metaType() == QMetaType::fromType<QColor>()) {
        const QColor color = value.value<QColor>();
        if (color.isValid())
            color.toRgb().getRgbF(&red, &green, &blue, &alpha);
    }
    return QString::asprintf("%.3f %.3f %.3f %.3f", double(red), double(green), double(blue),
                             double(alpha));
}

QString StringColourTransformer::toString(const QColor &color)
{
    return StringColourTransformer().reverseTransformedValue(color).toString();
}

QColor StringColourTransformer::fromString(const QString &text)
{
    return StringColourTransformer().transformedValue(text).value<QColor>();
}
