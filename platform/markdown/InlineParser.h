#pragma once

#include "platform/markdown/BlockParser.h"
#include "platform/markdown/CharClasses.h"
#include "platform/markdown/LinkReferences.h"
#include "platform/markdown/TextFinder.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

class pmh_ElementListsBuilder;

namespace markdown {

// The inline pass over one region: code spans, emphasis, links and images, automatic links,
// inline HTML, comments and entities. One left-to-right scan; emphasis pairs through a stack of
// open delimiter runs per character, brackets through a stack of open "[", and every forward
// search goes through a remembering finder, so no input makes it rescan text.
class InlineParser {
public:
    // At most this many open brackets, and open runs per emphasis character, are kept; beyond
    // it the oldest are dropped, so a pairing more than this deep is lost but the stacks stay
    // small on any input.
    static constexpr std::size_t maxOpen = 1024;

    InlineParser(std::string_view text, const LinkReferences &references,
                 pmh_ElementListsBuilder &out);

    // Regions must come in text order.
    void parse(InlineRegion region);

private:
    struct Delimiter {
        std::size_t start; // first unused delimiter character
        std::size_t count;  // unused delimiter characters
        std::size_t length; // characters of the whole run
    };
    struct Bracket {
        std::size_t pos; // "[" or the "!" of "!["
        bool image;
    };
    struct BacktickRuns {
        std::vector<std::size_t> starts;
        std::size_t next = 0;
    };

    std::size_t codeSpan(std::size_t i);
    std::size_t delimiterRun(std::size_t i);
    std::size_t closeBracket(std::size_t i);
    std::size_t inlineLinkEnd(std::size_t afterParen, std::size_t &destBegin, std::size_t &destEnd);
    std::size_t angleBracket(std::size_t i);
    std::size_t autoLink(std::size_t i);
    std::size_t htmlTagEnd(std::size_t i);
    std::size_t entity(std::size_t i);
    void indexBacktickRuns(std::size_t from);
    void dropDelimitersAfter(std::size_t pos);
    void pushBracket(std::size_t pos, bool image);
    void pushDelimiter(std::vector<Delimiter> &stack, Delimiter d);

    std::string_view m_text;
    const LinkReferences &m_references;
    pmh_ElementListsBuilder &m_out;

    TextFinder<StringSearch> m_commentClose;
    TextFinder<ByteSearch> m_closeParen;
    TextFinder<ByteSearch> m_closeAngle;
    TextFinder<ByteSearch> m_closeBracket;
    TextFinder<ByteSearch> m_openBracket;
    TextFinder<ByteSearch> m_doubleQuote;
    TextFinder<ByteSearch> m_singleQuote;
    // A link title's closer: a backslash lets a title hold its own quote or parenthesis.
    TextFinder<UnescapedByteSearch> m_titleDoubleQuote;
    TextFinder<UnescapedByteSearch> m_titleSingleQuote;
    TextFinder<UnescapedByteSearch> m_titleCloseParen;
    TextFinder<PredicateSearch<isWhiteSpace>> m_whiteSpace;
    TextFinder<PredicateSearch<isNotWhiteSpace>> m_nonWhiteSpace;

    // State of the current region.
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::vector<Delimiter> m_stars;
    std::vector<Delimiter> m_underscores;
    std::vector<Bracket> m_brackets;
    std::size_t m_linkFloor = 0;   // "[" brackets below this stack index may not open a link
    std::size_t m_lastBracket = 0; // last "[" or "]" seen, to tell labels without brackets
    bool m_runsIndexed = false;
    std::unordered_map<std::size_t, BacktickRuns> m_runs; // backtick runs by length
};

} // namespace markdown
