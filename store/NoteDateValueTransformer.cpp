/*
 * Formats a date as text for display; a value that is neither none nor a QDateTime gives an
 * invalid QVariant.
 */
#include "store/NoteDateValueTransformer.h"

#include "platform/foundation/AttributedString.h"

#include <QDateTime>
#include <QLocale>

QVariant NoteDateValueTransformer::transformedValue(const QVariant &value) const
{
    // A given date is converted to local time, so a UTC stamp shows the user's clock.
    QDateTime date;
    if (isNone(value))
        date = QDateTime::currentDateTime();
    else if (value.metaType() == QMetaType::fromType<QDateTime>())
        date = value.toDateTime().toLocalTime();
    else
        return {};
    return QVariant::fromValue(AttributedString(QLocale().toString(date, QLocale::ShortFormat)));
}
