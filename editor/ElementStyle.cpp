/*
 * Turns the linked attribute list of one style-sheet rule into text attributes and font traits.
 * Colours and underlining are stored as they are met, while font family and size are only noted,
 * since one font has to be made of both once the list is read. What the rule does not mention is
 * left out of the attributes.
 */
#include "editor/ElementStyle.h"

#include "platform/markdown/StyleSheet.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>

ElementStyle::ElementStyle(std::int32_t elementType, TextAttributes attributesToAdd,
                           QStringList attributesToRemove, FontTraitMask fontTraitsToAdd)
    : m_elementType(elementType), m_attributesToAdd(std::move(attributesToAdd)),
      m_attributesToRemove(std::move(attributesToRemove)), m_fontTraitsToAdd(fontTraitsToAdd)
{}

ElementStyle::ElementStyle(const pmh_style_attribute *attributes, const QFont &baseFont)
    : m_elementType(attributes->lang_element_type)
{
    int notedSize = 0;
    bool sizeIsRelative = false;
    QString notedFamily;
    for (const pmh_style_attribute *a = attributes; a; a = a->next) {
        switch (a->type) {
        case pmh_attr_type_foreground_color:
            m_attributesToAdd.insert(NSForegroundColorAttributeName,
                                     colorFromARGBColor(a->value.color));
            break;
        case pmh_attr_type_background_color:
            m_attributesToAdd.insert(NSBackgroundColorAttributeName,
                                     colorFromARGBColor(a->value.color));
            break;
        // The size may come before or after the family in the list, so neither can be applied
        // here. A later size replaces both the number and whether it is relative.
        case pmh_attr_type_font_size_pt:
            notedSize = a->value.size.size_pt;
            sizeIsRelative = a->value.size.is_relative;
            break;
        case pmh_attr_type_font_family:
            notedFamily = QString::fromStdString(a->value.text);
            break;
        case pmh_attr_type_font_style:
            // Slant and weight go into the trait mask, not into a font, so they can be applied to
            // whatever font the text has by then.
            if (a->value.styles.italic)
                m_fontTraitsToAdd |= FontTrait::Italic;
            if (a->value.styles.bold)
                m_fontTraitsToAdd |= FontTrait::Bold;
            if (a->value.styles.underlined)
                m_attributesToAdd.insert(NSUnderlineStyleAttributeName, UnderlineStyleSingle);
            break;
        case pmh_attr_type_caret_color:
        case pmh_attr_type_other:
            break;
        }
    }

    // Without a font attribute the element keeps the font already on the text.
    if (notedFamily.isEmpty() && notedSize == 0)
        return;
    // The font of the family's name alone: a size-only rule takes the base family without the
    // base font's weight or slant. A base family that is only a request (no such font
    // installed) still gives a sized font.
    if (!notedFamily.isEmpty() && !QFontDatabase::hasFamily(notedFamily))
        return;
    // A rule naming a family that is not installed has returned above, so it sets no font at all,
    // not even its size.
    QFont font(notedFamily.isEmpty() ? baseFont.family() : notedFamily);
    // A font sized in pixels reports a point size of -1; QFontInfo then gives the size of the font
    // really used.
    double baseSize = baseFont.pointSizeF();
    if (baseSize <= 0)
        baseSize = QFontInfo(baseFont).pointSizeF();
    double size = baseSize;
    // On a base of 12, a relative 2 gives 14, a relative -10 gives 2 and is raised to 4, and an
    // absolute 14 gives 14.
    if (notedSize != 0)
        size = std::max(4.0, sizeIsRelative ? baseSize + notedSize : double(notedSize));
    font.setPointSizeF(size);
    m_attributesToAdd.insert(NSFontAttributeName, font);
}

QColor ElementStyle::colorFromARGBColor(const pmh_attr_argb_color &color)
{
    return QColor(color.red, color.green, color.blue, color.alpha);
}
