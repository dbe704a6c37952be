/*
 * Builds the fallback look of highlighted Markdown as plain values, keeping no state between
 * calls. Colours given as hue, saturation and brightness become RGB, are packed with font traits
 * into element styles, and are listed in an order that decides overlaps. The selection look is
 * read from a throwaway view instead of being spelled out.
 */
#include "editor/MarkdownStylerDefaults.h"

#include "platform/markdown/MarkdownElements.h"
#include "platform/text/TextView.h"

#include <QColor>

namespace MarkdownStylerDefaults {

namespace {

// A colour from hue, saturation and brightness, as 8-bit RGB.
QColor hsb(float hue, float saturation, float brightness)
{
    // Going through rgb() leaves an opaque colour in RGB form; QColor's equality also compares the
    // form, so an HSV colour would differ from its RGB twin. For example, (0.5, 1.0, 0.4) gives
    // red 0, green 102, blue 102.
    return QColor(QColor::fromHsvF(hue, saturation, brightness, 1.0f).rgb());
}

ElementStyle style(std::int32_t type, const QColor &foreground, const QColor &background = {},
                   FontTraitMask traits = 0, const QStringList &toRemove = {})
{
    TextAttributes add;
    add.insert(NSForegroundColorAttributeName, foreground);
    // A default-constructed QColor is invalid and means no background, so the attribute is left
    // out.
    if (background.isValid())
        add.insert(NSBackgroundColorAttributeName, background);
    return ElementStyle(type, add, toRemove, traits);
}

} // namespace

QList<ElementStyle> styles()
{
    const QColor headerInk = hsb(0.67f, 1.0f, 0.4f);
    const QColor headerPaper = hsb(0.67f, 0.2f, 1.0f);
    const QColor plum = hsb(0.87f, 1.0f, 0.4f);
    const QColor teal = hsb(0.5f, 1.0f, 0.4f);
    const QColor tealPaper = hsb(0.5f, 0.2f, 1.0f);
    const QColor green = hsb(0.34f, 1.0f, 0.4f);
    const QColor greenPaper = hsb(0.34f, 0.2f, 1.0f);
    const QColor grey = hsb(0.0f, 0.0f, 0.5f);

    QList<ElementStyle> list;
    // Relies on the six header constants being consecutive.
    for (std::int32_t header = pmh_H1; header <= pmh_H6; ++header)
        list << style(header, headerInk, headerPaper, FontTrait::Bold);
    // Order matters: the block quote comes last, so its plum beats a link's teal where they
    // overlap.
    list << style(pmh_HRULE, hsb(0.0f, 0.0f, 0.2f), hsb(0.0f, 0.0f, 0.9f))
         << style(pmh_LIST_BULLET, plum) << style(pmh_LIST_ENUMERATOR, plum)
         << style(pmh_LINK, teal, tealPaper) << style(pmh_AUTO_LINK_URL, teal, tealPaper)
         << style(pmh_AUTO_LINK_EMAIL, teal, tealPaper)
         << style(pmh_IMAGE, plum, hsb(0.87f, 0.2f, 1.0f))
         << style(pmh_REFERENCE, hsb(0.0f, 0.2f, 0.5f)) << style(pmh_CODE, green, greenPaper)
         << style(pmh_EMPH, hsb(0.15f, 1.0f, 0.4f), {}, FontTrait::Italic)
         << style(pmh_STRONG, plum, {}, FontTrait::Bold) << style(pmh_HTML_ENTITY, grey)
         << style(pmh_COMMENT, grey) << style(pmh_VERBATIM, green, greenPaper)
         << style(pmh_BLOCKQUOTE, plum, {}, FontTrait::Unbold, {NSBackgroundColorAttributeName});
    return list;
}

TextAttributes selectedTextAttributes()
{
    TextView fresh;
    fresh.resize(1, 1);
    return fresh.selectedTextAttributes();
}

} // namespace MarkdownStylerDefaults
