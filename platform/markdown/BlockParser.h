#pragma once

#include "platform/markdown/LinkReferences.h"
#include "platform/markdown/TextFinder.h"

#include <cstddef>
#include <string_view>
#include <vector>

class pmh_ElementListsBuilder;

namespace markdown {

// A stretch of text whose inline syntax (emphasis, links, code...) the inline pass reads: a
// paragraph or a header's text. Byte offsets.
struct InlineRegion {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The block pass: one walk over the lines that finds headers, quotes, list markers, code blocks,
// HTML blocks, rules and reference definitions, and hands out the inline regions in text order.
// Open quotes and list items are a stack matched against each line's prefix, so the work per
// line is proportional to the prefix it consumes, never to the nesting depth alone.
class BlockParser {
public:
    BlockParser(std::string_view text, pmh_ElementListsBuilder &out);

    void parse();

    const std::vector<InlineRegion> &regions() const { return m_regions; }
    const LinkReferences &references() const { return m_references; }

private:
    struct Line {
        std::size_t start = 0;
        std::size_t end = 0; // before the line end
        std::size_t next = 0;
    };
    // A place in the current line; `pending` columns of a partly consumed tab lie before pos.
    struct Cursor {
        std::size_t pos = 0;
        unsigned col = 0;
        unsigned pending = 0;
    };
    struct Indent {
        unsigned cols = 0;
        std::size_t firstNonSpace = 0;
    };
    enum class ContainerKind { Quote, Item };
    struct Container {
        ContainerKind kind;
        std::size_t start; // the quote's ">"
        // A list item's content column, counted from where its parent's content begins on the
        // line, so an item inside quotes lines up however the quote markers are spaced.
        unsigned contentIndent;
    };
    // Quotes and list items nested deeper than this read as text: the stack, and the elements
    // one line can make, stay small on any input.
    static constexpr std::size_t maxContainerDepth = 1024;

    // Html ends at a blank line; RawHtml (pre, script, style, textarea) at the line that holds
    // its closing tag, blank lines included.
    enum class LeafKind { None, Paragraph, IndentedCode, Fenced, Html, RawHtml, Comment };
    struct Leaf {
        LeafKind kind = LeafKind::None;
        std::size_t start = 0;
        std::size_t lastEnd = 0; // end of its last line with content
        char fenceChar = 0;
        std::size_t fenceLength = 0;
        std::size_t closeAt = 0; // where the comment's "-->" or the raw block's end tag starts
    };
    enum class LineStart {
        Text,
        Quote,
        ListMarker,
        AtxHeader,
        Fence,
        HRule,
        CommentBlock,
        HtmlBlock,
        Reference,
    };
    struct Reference {
        std::size_t labelBegin = 0;
        std::size_t labelEnd = 0;
        std::size_t urlBegin = 0;
        std::size_t urlEnd = 0;
        std::size_t end = 0;
        Line lastLine; // a definition may put its url and its title on lines of their own
    };

    Line lineAt(std::size_t pos) const;
    void processLine();
    void processLeafLine(Cursor c);
    void openContainers(Cursor &c);

    Indent indentOf(const Cursor &c) const;
    void consumeColumns(Cursor &c, unsigned cols) const;
    void consumeIndent(Cursor &c) const;
    unsigned column(const Cursor &c) const { return c.col - c.pending; }
    std::size_t trimmedEnd(std::size_t from) const;
    std::size_t trimmedEnd(const Line &line, std::size_t from) const;
    std::size_t skipSpaces(const Line &line, std::size_t from) const;

    LineStart classify(std::size_t p, unsigned indent);
    std::size_t listMarkerEnd(std::size_t p) const; // 0 when none
    bool isHRule(std::size_t p) const;
    bool isFence(std::size_t p) const;
    bool isClosingFence(std::size_t p) const;
    bool isHtmlBlockStart(std::size_t p) const;
    std::size_t rawHtmlClose(std::size_t p); // m_text.size() when p opens no raw block
    bool hasCommentClose(std::size_t p);
    bool interruptsParagraph(std::size_t marker) const;
    bool readReference(std::size_t p, Reference &ref) const;
    bool readReferenceTitle(const Line &line, std::size_t from, Reference &ref) const;

    void closeLeaf();
    void closeContainers(std::size_t keep);
    void emit(int type, std::size_t begin, std::size_t end);

    std::string_view m_text;
    pmh_ElementListsBuilder &m_out;
    TextFinder<StringSearch> m_commentClose;
    TextFinder<CaseInsensitiveSearch> m_rawHtmlCloses[3];
    std::vector<Container> m_containers;
    std::vector<std::size_t> m_quoteIndexes; // indexes into m_containers of the open quotes
    Leaf m_leaf;
    Line m_line;
    std::size_t m_prevLineEnd = 0;
    // The last white-space run measured on this line: scanning it again for every container
    // that consumes part of it would cost the run's length per container.
    mutable std::size_t m_runFrom = 0;
    mutable std::size_t m_runEnd = 0;
    mutable unsigned m_runEndCol = 0;
    mutable std::size_t m_runLine = static_cast<std::size_t>(-1);
    // Where the last failed rule check on this line met a foreign character; a later check on
    // the same line with the same character before that point fails the same way.
    mutable std::size_t m_ruleLine = static_cast<std::size_t>(-1);
    mutable char m_ruleChar = 0;
    mutable std::size_t m_ruleFrom = 0;
    mutable std::size_t m_ruleFail = 0;
    std::vector<InlineRegion> m_regions;
    LinkReferences m_references;
};

} // namespace markdown
