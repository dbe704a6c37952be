#pragma once

#include "platform/text/TextAttributes.h"

#include <QColor>
#include <QFont>
#include <QStringList>

#include <cstdint>

struct pmh_attr_argb_color;
struct pmh_style_attribute;

// The look of one Markdown element type: attributes set over each element, attribute names
// removed before that, and font traits applied afterwards.
class ElementStyle {
public:
    ElementStyle(std::int32_t elementType, TextAttributes attributesToAdd,
                 QStringList attributesToRemove, FontTraitMask fontTraitsToAdd);
    // The style of one style-sheet rule, from its attribute list (head first, each attribute
    // overriding what an earlier one set) on the given base font. `attributes` is not null.
    ElementStyle(const pmh_style_attribute *attributes, const QFont &baseFont);

    // A sheet colour as an RGB colour, each component divided by 255.
    static QColor colorFromARGBColor(const pmh_attr_argb_color &color);

    std::int32_t elementType() const { return m_elementType; }
    const TextAttributes &attributesToAdd() const { return m_attributesToAdd; }
    const QStringList &attributesToRemove() const { return m_attributesToRemove; }
    FontTraitMask fontTraitsToAdd() const { return m_fontTraitsToAdd; }

private:
    std::int32_t m_elementType = 0;
    TextAttributes m_attributesToAdd;
    QStringList m_attributesToRemove;
    FontTraitMask m_fontTraitsToAdd = 0;
};
