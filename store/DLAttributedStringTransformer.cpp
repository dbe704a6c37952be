/*
 * Wraps a note's plain text in an attributed string whose single attribute is the editor font. The
 * font is looked up for each transformation, so a changed default shows in the next one.
 */
#include "store/DLAttributedStringTransformer.h"

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Defaults.h"

#include <QFontDatabase>

namespace {

constexpr qreal fallbackPointSize = 12;

} // namespace

QFont DLAttributedStringTransformer::editorFont()
{
    const Defaults &defaults = Defaults::standard();
    const QString name = defaults.stringForKey(QStringLiteral("editorFontName"));
    const float size = defaults.floatForKey(QStringLiteral("editorFontSize"));
    // QFont accepts an unknown family name and silently substitutes another, so the name is
    // checked first. In this case the stored size is not used either: 18 with an unknown name
    // still gives 12 points.
    if (name.isEmpty() || !QFontDatabase::families().contains(name, Qt::CaseInsensitive)) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(fallbackPointSize);
        return font;
    }
    QFont font(name);
    // A size of zero or less (also an unset one) means the default size.
    font.setPointSizeF(size > 0 ? qreal(size) : fallbackPointSize);
    return font;
}

QVariant DLAttributedStringTransformer::transformedValue(const QVariant &value) const
{
    const std::optional<QString> text = stringValue(value);
    if (!text)
        return {};
    return QVariant::fromValue(
        AttributedString(*text, {{AttributedString::FontAttributeName, editorFont()}}));
}
