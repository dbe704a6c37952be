#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

// Link reference definitions of one text ("[label]: url"), looked up by label. Labels match
// without regard to ASCII case and with runs of white space taken as one space.

namespace markdown {

// Labels longer than this are never references; it bounds the work of every lookup.
inline constexpr std::size_t maxLabelLength = 999;

class LinkReferences {
public:
    // Keeps the first definition of a label.
    void define(std::string_view label, std::string_view url);

    // The url defined for `label`, or nullptr.
    const std::string *find(std::string_view label) const;

    bool empty() const { return m_urls.empty(); }

private:
    std::unordered_map<std::string, std::string> m_urls;
};

std::string normalizedLabel(std::string_view label);

} // namespace markdown
