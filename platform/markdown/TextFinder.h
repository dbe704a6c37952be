#pragma once

#include "platform/markdown/CharClasses.h"

#include <cstddef>
#include <cstring>
#include <string_view>

// Forward searches that remember their last answer. The parser asks "where is the next X at or
// after p" from many starting points; because the answer for p also holds for every start
// between p and that answer, each byte of the text is scanned about once per finder, which keeps
// unclosed constructs (comments, quotes, link targets) from costing quadratic time.

namespace markdown {

template <typename Search> class TextFinder {
public:
    TextFinder(std::string_view text, Search search) : m_text(text), m_search(search) {}

    // Position of the next match at or after `from`, or the text's size when there is none.
    std::size_t next(std::size_t from)
    {
        if (from >= m_text.size())
            return m_text.size();
        if (m_valid && from >= m_from && from <= m_found)
            return m_found;
        if (m_valid && from < m_from) {
            // Only the gap before the remembered start is unknown.
            std::size_t inGap = m_search(m_text, from, m_from);
            if (inGap >= m_from)
                inGap = m_found;
            m_from = from;
            m_found = inGap;
            return m_found;
        }
        m_from = from;
        m_found = m_search(m_text, from, m_text.size());
        m_valid = true;
        return m_found;
    }

private:
    std::string_view m_text;
    Search m_search;
    bool m_valid = false;
    std::size_t m_from = 0;
    std::size_t m_found = 0;
};

// Searches for one byte; returns `to` or more when absent in [from, to).
struct ByteSearch {
    char byte;
    std::size_t operator()(std::string_view text, std::size_t from, std::size_t to) const
    {
        const void *hit = std::memchr(text.data() + from, byte, to - from);
        return hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - text.data()) : to;
    }
};

// Searches for one byte that no backslash escapes: one preceded by an even run of backslashes.
// Whether a byte is escaped depends on the text alone, never on where the search starts, so the
// finder's remembered answers stay true; each backslash run is counted once, for the byte after it.
struct UnescapedByteSearch {
    char byte;
    std::size_t operator()(std::string_view text, std::size_t from, std::size_t to) const
    {
        for (std::size_t at = ByteSearch{byte}(text, from, to); at < to;
             at = ByteSearch{byte}(text, at + 1, to)) {
            std::size_t backslashes = 0;
            while (backslashes < at && text[at - 1 - backslashes] == '\\')
                ++backslashes;
            if (backslashes % 2 == 0)
                return at;
        }
        return to;
    }
};

// Searches for a short string; a match may start in [from, to) and end after `to`.
struct StringSearch {
    std::string_view needle;
    std::size_t operator()(std::string_view text, std::size_t from, std::size_t to) const
    {
        std::size_t end = to + needle.size() - 1;
        if (end > text.size())
            end = text.size();
        std::size_t hit = text.substr(0, end).find(needle, from);
        return hit == std::string_view::npos ? to : hit;
    }
};

// Searches for a short string of lower-case ASCII, matching either case.
struct CaseInsensitiveSearch {
    std::string_view needle;
    std::size_t operator()(std::string_view text, std::size_t from, std::size_t to) const
    {
        for (std::size_t i = from; i < to && i + needle.size() <= text.size(); ++i) {
            std::size_t k = 0;
            while (k < needle.size() && asciiLower(text[i + k]) == needle[k])
                ++k;
            if (k == needle.size())
                return i;
        }
        return to;
    }
};

// Searches for the first byte for which the predicate holds.
template <bool (*Predicate)(char)> struct PredicateSearch {
    std::size_t operator()(std::string_view text, std::size_t from, std::size_t to) const
    {
        for (std::size_t i = from; i < to; ++i) {
            if (Predicate(text[i]))
                return i;
        }
        return to;
    }
};

} // namespace markdown
