/*
 * Reads a font's traits as bits and applies such bits to a copy, keeping whatever no bit names.
 */
#include "platform/text/TextAttributes.h"

FontTraitMask traitsOfFont(const QFont &font)
{
    FontTraitMask traits = 0;
    if (font.italic())
        traits |= FontTrait::Italic;
    // DemiBold counts as bold, while the conversion sets Bold, so a round trip can make a font
    // heavier.
    if (font.weight() >= QFont::DemiBold)
        traits |= FontTrait::Bold;
    // AnyStretch is 0, below Unstretched (100): without its own test, a font with no stretch set
    // would count as condensed.
    if (font.stretch() > QFont::Unstretched)
        traits |= FontTrait::Expanded;
    else if (font.stretch() != QFont::AnyStretch && font.stretch() < QFont::Unstretched)
        traits |= FontTrait::Condensed;
    return traits;
}

QFont convertFontTraits(const QFont &font, FontTraitMask traits)
{
    using namespace FontTrait;
    // An Un- conversion wins over its trait, so a mask holding both gives the plain form.
    QFont converted = font;
    if (traits & Unbold)
        converted.setWeight(QFont::Normal);
    else if (traits & Bold)
        converted.setWeight(QFont::Bold);
    if (traits & Unitalic)
        converted.setItalic(false);
    else if (traits & Italic)
        converted.setItalic(true);
    if ((traits & Expanded) && (traits & Condensed))
        converted.setStretch(QFont::Unstretched);
    else if (traits & Expanded)
        converted.setStretch(QFont::Expanded);
    else if (traits & Condensed)
        converted.setStretch(QFont::Condensed);
    return converted;
}
