/*
 * Stores urls under a normalised label and normalises again on lookup, so both sides must use
 * normalizedLabel to meet.
 */
#include "platform/markdown/LinkReferences.h"

#include "platform/markdown/CharClasses.h"

namespace markdown {

std::string normalizedLabel(std::string_view label)
{
    std::string out;
    out.reserve(label.size());
    bool pendingSpace = false;
    for (char c : label) {
        if (isWhiteSpace(c)) {
            // The space is written only once another character follows, so white space at both
            // ends vanishes: "  Foo \n Bar " gives "foo bar".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace)
            out.push_back(' ');
        pendingSpace = false;
        out.push_back(asciiLower(c));
    }
    return out;
}

void LinkReferences::define(std::string_view label, std::string_view url)
{
    m_urls.emplace(normalizedLabel(label), std::string(url));
}

const std::string *LinkReferences::find(std::string_view label) const
{
    // The limit applies to the raw label, before normalising copies it.
    if (m_urls.empty() || label.size() > maxLabelLength)
        return nullptr;
    auto it = m_urls.find(normalizedLabel(label));
    return it == m_urls.end() ? nullptr : &it->second;
}

} // namespace markdown
