/*
 * Reduces an attribute set to the values its drawing depends on, so that sets differing only in
 * other attributes compare equal and hash alike.
 */
#include "platform/text/DrawnLook.h"

#include "platform/text/AttributeValues.h"

#include <QHash>

// Only a link's presence is kept: links to different targets can share one look.
DrawnLook::DrawnLook(const TextAttributes &attributes)
    : font(attributes.value(NSFontAttributeName)),
      foreground(attributes.value(NSForegroundColorAttributeName)),
      background(attributes.value(NSBackgroundColorAttributeName)),
      underline(attributes.value(NSUnderlineStyleAttributeName)),
      link(attributes.contains(NSLinkAttributeName))
{}

bool operator==(const DrawnLook &a, const DrawnLook &b)
{
    return a.link == b.link && sameAttributeValue(a.foreground, b.foreground) &&
           sameAttributeValue(a.background, b.background) &&
           sameAttributeValue(a.underline, b.underline) && sameAttributeValue(a.font, b.font);
}

// Any field hashed here must also be compared in operator==, or equal looks could hash apart.
std::size_t DrawnLook::Hash::operator()(const DrawnLook &look) const
{
    std::size_t h = qHash(look.link);
    h = h * 31 + cheapAttributeHash(look.foreground);
    h = h * 31 + cheapAttributeHash(look.background);
    h = h * 31 + cheapAttributeHash(look.underline);
    return h * 31 + cheapFontHash(look.font);
}
