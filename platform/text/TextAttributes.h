#pragma once

#include <QFont>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>

// Attributes of a run of characters: names below mapped to values. Absent names take the
// view's look (its font, text colour, no background).
using TextAttributes = QVariantMap;

// Attribute names and the value types they take.
inline const QString NSFontAttributeName = QStringLiteral("NSFont");                       // QFont
inline const QString NSForegroundColorAttributeName = QStringLiteral("NSForegroundColor"); // QColor
inline const QString NSBackgroundColorAttributeName = QStringLiteral("NSBackgroundColor"); // QColor
inline const QString NSLinkAttributeName = QStringLiteral("NSLink"); // QString or QUrl
inline const QString NSUnderlineStyleAttributeName = QStringLiteral("NSUnderline"); // int
// A QCursor or a Qt::CursorShape (as int): the mouse cursor over the characters.
inline const QString NSCursorAttributeName = QStringLiteral("NSCursor");
// Accepted and kept like any attribute; it does not change the drawing.
inline const QString NSParagraphStyleAttributeName = QStringLiteral("NSParagraphStyle");

// Values of NSUnderlineStyleAttributeName.
inline constexpr int UnderlineStyleNone = 0;
inline constexpr int UnderlineStyleSingle = 1;

// Font traits as a bit mask: the traits a font has, or the conversions to apply to fonts.
using FontTraitMask = std::uint64_t;
namespace FontTrait {
inline constexpr FontTraitMask Italic = 0x1;
inline constexpr FontTraitMask Bold = 0x2;
inline constexpr FontTraitMask Unbold = 0x4;
inline constexpr FontTraitMask Expanded = 0x20;
inline constexpr FontTraitMask Condensed = 0x40;
inline constexpr FontTraitMask Unitalic = 0x1000000;
} // namespace FontTrait

// The traits a font has: Italic, Bold, Expanded, Condensed (never the Un- conversions).
FontTraitMask traitsOfFont(const QFont &font);

// The font converted by a trait mask. Where the mask holds a trait and its opposite (Bold and
// Unbold, Italic and Unitalic, Expanded and Condensed) the result is the plain form: not bold,
// not italic, normal width.
QFont convertFontTraits(const QFont &font, FontTraitMask traits);
