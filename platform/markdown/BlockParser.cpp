/*
 * Splits Markdown text into block elements in one pass over its lines. For each line, processLine
 * matches the open quotes and list items against the prefix, then either continues the open leaf
 * block or lets openContainers and processLeafLine read the rest. A block that may span lines
 * waits in m_leaf until closeLeaf emits it or, for a paragraph, records an inline region; one-line
 * blocks are emitted at once. The helpers read m_line, so it must be set first, and a reference
 * definition moves it forward over the lines it takes.
 */
#include "platform/markdown/BlockParser.h"

#include "platform/markdown/CharClasses.h"
#include "platform/markdown/ElementListsBuilder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace markdown {

namespace {

constexpr std::array<std::string_view, 62> blockTags = {
    "address",    "article",  "aside",   "blockquote", "body",   "canvas",   "center", "dd",
    "del",        "details",  "dialog",  "dir",        "div",    "dl",       "dt",     "fieldset",
    "figcaption", "figure",   "footer",  "form",       "frame",  "frameset", "h1",     "h2",
    "h3",         "h4",       "h5",      "h6",         "head",   "header",   "hr",     "html",
    "iframe",     "ins",      "legend",  "li",         "main",   "math",     "menu",   "nav",
    "noframes",   "noscript", "ol",      "optgroup",   "option", "p",        "pre",    "script",
    "section",    "style",    "summary", "table",      "tbody",  "td",       "tfoot",  "th",
    "thead",      "title",    "tr",      "ul",         "video",  "audio",
};

// Tags whose block runs to its end tag, blank lines included, with that end tag in lower case.
constexpr std::array<std::string_view, 3> rawBlockTags = {"pre", "script", "style"};
// Must keep the order of rawBlockTags: rawHtmlClose uses one index for both the tag and the finder
// of its end.
constexpr std::array<std::string_view, 3> rawBlockEnds = {"</pre>", "</script>", "</style>"};

// Folds only `name`, so `lowerCase` must already be in lower case: "DIV" equals "div", but nothing
// equals "Div".
bool equalsIgnoringCase(std::string_view name, std::string_view lowerCase)
{
    if (name.size() != lowerCase.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (asciiLower(name[i]) != lowerCase[i])
            return false;
    }
    return true;
}

bool isBlockTag(std::string_view name)
{
    return std::any_of(blockTags.begin(), blockTags.end(),
                       [name](std::string_view tag) { return equalsIgnoringCase(name, tag); });
}

// Tags that are block level only when they stand alone on their line; elsewhere they mark
// text inside a paragraph, as in `<del>*gone*</del>`.
bool isBlockTagWhenAlone(std::string_view name)
{
    return equalsIgnoringCase(name, "del") || equalsIgnoringCase(name, "ins");
}

} // namespace

// Keeps a view of the text and a reference to the builder, so both must outlive the parser.
BlockParser::BlockParser(std::string_view text, pmh_ElementListsBuilder &out)
    : m_text(text), m_out(out), m_commentClose(text, StringSearch{"-->"}),
      m_rawHtmlCloses{{text, CaseInsensitiveSearch{rawBlockEnds[0]}},
                      {text, CaseInsensitiveSearch{rawBlockEnds[1]}},
                      {text, CaseInsensitiveSearch{rawBlockEnds[2]}}}
{}

void BlockParser::parse()
{
    std::size_t pos = 0;
    while (pos < m_text.size()) {
        m_line = lineAt(pos);
        processLine();
        m_prevLineEnd = m_line.end;
        // Read after processLine, which may have moved m_line to the last line of a reference
        // definition; those lines are then not parsed twice.
        pos = m_line.next;
    }
    // The end of the text closes what is still open, so a last paragraph or an unclosed fence is
    // reported too.
    closeContainers(0);
}

// Accepts LF, CR and CRLF as line ends. In "ab\r\ncd" from 0 the LF is at 3 and the CR at 2, so
// end is 2 and next is 4.
BlockParser::Line BlockParser::lineAt(std::size_t pos) const
{
    const char *base = m_text.data();
    const std::size_t n = m_text.size();
    const void *lf = std::memchr(base + pos, '\n', n - pos);
    std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - base) : n;
    Line line;
    line.start = pos;
    // Searching only up to the LF keeps a CR of a later line from ending this one.
    const void *cr = std::memchr(base + pos, '\r', end - pos);
    if (cr) {
        line.end = static_cast<std::size_t>(static_cast<const char *>(cr) - base);
        line.next = line.end + 1;
        if (line.next < n && base[line.next] == '\n')
            ++line.next;
    } else {
        line.end = end;
        line.next = end < n ? end + 1 : n;
    }
    return line;
}

BlockParser::Indent BlockParser::indentOf(const Cursor &c) const
{
    // Columns are absolute within the line, so the run's end column holds for every start in it.
    if (m_runLine != m_line.start || c.pos < m_runFrom || c.pos > m_runEnd) {
        unsigned col = c.col;
        std::size_t p = c.pos;
        while (p < m_line.end && isSpaceOrTab(m_text[p])) {
            // A tab runs to the next multiple of four: at column 2 it is 2 columns wide, at column
            // 4 it is 4.
            col += m_text[p] == '\t' ? 4 - col % 4 : 1;
            ++p;
        }
        m_runLine = m_line.start;
        m_runFrom = c.pos;
        m_runEnd = p;
        m_runEndCol = col;
    }
    // c.col already counts the whole of a partly consumed tab, so its pending columns are added
    // back to the width.
    return Indent{c.pending + (m_runEndCol - c.col), m_runEnd};
}

// Takes pending columns before characters, and stops early at text or the line end, so fewer than
// `cols` may be consumed.
void BlockParser::consumeColumns(Cursor &c, unsigned cols) const
{
    unsigned take = std::min(c.pending, cols);
    c.pending -= take;
    cols -= take;
    while (cols > 0 && c.pos < m_line.end && isSpaceOrTab(m_text[c.pos])) {
        unsigned w = m_text[c.pos] == '\t' ? 4 - c.col % 4 : 1;
        ++c.pos;
        c.col += w;
        // A tab wider than what is left to take is passed whole and its surplus kept. In ">\tx"
        // the tab starts at column 1 and is 3 wide; taking 1 column leaves the cursor at "x" with
        // col 4 and 2 pending.
        if (w > cols) {
            c.pending = w - cols;
            cols = 0;
        } else {
            cols -= w;
        }
    }
}

void BlockParser::consumeIndent(Cursor &c) const
{
    c.pending = 0;
    while (c.pos < m_line.end && isSpaceOrTab(m_text[c.pos])) {
        c.col += m_text[c.pos] == '\t' ? 4 - c.col % 4 : 1;
        ++c.pos;
    }
}

std::size_t BlockParser::trimmedEnd(std::size_t from) const
{
    return trimmedEnd(m_line, from);
}

// Stops at `from`, so a result equal to `from` means that only white space follows; the tag and
// reference checks rely on that.
std::size_t BlockParser::trimmedEnd(const Line &line, std::size_t from) const
{
    std::size_t end = line.end;
    while (end > from && isWhiteSpace(m_text[end - 1]))
        --end;
    return end;
}

std::size_t BlockParser::skipSpaces(const Line &line, std::size_t from) const
{
    while (from < line.end && isSpaceOrTab(m_text[from]))
        ++from;
    return from;
}

void BlockParser::emit(int type, std::size_t begin, std::size_t end)
{
    m_out.add(type, begin, end);
}

void BlockParser::processLine()
{
    Cursor c{m_line.start, 0, 0};
    // Counts the containers, outermost first, whose markers or indentation this line repeats; the
    // cursor moves past each matched prefix.
    std::size_t matched = 0;
    while (matched < m_containers.size()) {
        const Container &container = m_containers[matched];
        Indent indent = indentOf(c);
        const bool restBlank = indent.firstNonSpace >= m_line.end;
        if (container.kind == ContainerKind::Quote) {
            if (indent.cols > 3 || restBlank || m_text[indent.firstNonSpace] != '>')
                break;
            consumeIndent(c);
            ++c.pos;
            ++c.col;
            // One column after ">" belongs to the marker, if it is there; the rest counts as
            // indentation of the content.
            consumeColumns(c, 1);
            ++matched;
        } else if (restBlank) {
            // A blank rest matches every list item up to the next quote, without consuming
            // anything; jump there instead of walking the items one by one.
            auto next = std::lower_bound(m_quoteIndexes.begin(), m_quoteIndexes.end(), matched);
            // m_quoteIndexes is ascending, as containers come and go only at the back. With quotes
            // at 1 and 4 and matched at 2 this gives 4, and that quote cannot match a rest without
            // ">".
            matched = next == m_quoteIndexes.end() ? m_containers.size() : *next;
            break;
        } else if (indent.cols >= container.contentIndent) {
            // Columns beyond the item's own stay for what is nested in it: with a contentIndent of
            // 2, six spaces leave four, enough for indented code.
            consumeColumns(c, container.contentIndent);
            ++matched;
        } else {
            break;
        }
    }

    const Indent indent = indentOf(c);
    const bool blank = indent.firstNonSpace >= m_line.end;
    if (matched < m_containers.size()) {
        // A paragraph goes on over lines that do not repeat its containers' markers.
        if (m_leaf.kind == LeafKind::Paragraph && !blank &&
            (indent.cols >= 4 || classify(indent.firstNonSpace, indent.cols) == LineStart::Text)) {
            // Nothing is closed here, so the unmatched quotes go on to cover this line too. After
            // "> a" a line "===" also ends up here as text, because only processLeafLine looks for
            // header underlines.
            m_leaf.lastEnd = m_line.end;
            return;
        }
        // The open leaf lies in the innermost container, so it closes as well: a fence inside a
        // quote ends with the quote, even without its closing line.
        closeContainers(matched);
    }

    switch (m_leaf.kind) {
    case LeafKind::Fenced:
        if (indent.cols < 4 && isClosingFence(indent.firstNonSpace)) {
            m_leaf.lastEnd = trimmedEnd(indent.firstNonSpace);
            closeLeaf();
        } else if (!blank) {
            // Blank lines do not move lastEnd, so a fence that is never closed ends at its last
            // line with content.
            m_leaf.lastEnd = trimmedEnd(m_line.start);
        }
        return;
    case LeafKind::Html:
        if (blank)
            closeLeaf();
        else
            m_leaf.lastEnd = trimmedEnd(m_line.start);
        return;
    case LeafKind::RawHtml:
        // closeAt is an offset into the whole text, found when the block opened, so one comparison
        // tells whether the end tag is on this line.
        if (m_leaf.closeAt < m_line.end) {
            m_leaf.lastEnd = trimmedEnd(m_line.start);
            closeLeaf();
        } else if (!blank) {
            m_leaf.lastEnd = trimmedEnd(m_line.start);
        }
        return;
    case LeafKind::Comment:
        if (m_leaf.closeAt < m_line.end) {
            // The 3 is the length of "-->". The rest of the line after it is not parsed.
            m_leaf.lastEnd = m_leaf.closeAt + 3;
            closeLeaf();
        } else if (!blank) {
            m_leaf.lastEnd = trimmedEnd(m_line.start);
        }
        return;
    case LeafKind::IndentedCode:
        // A blank line neither ends the code nor extends it; it is covered only if a later
        // indented line moves lastEnd past it.
        if (blank)
            return;
        if (indent.cols >= 4) {
            m_leaf.lastEnd = trimmedEnd(m_line.start);
            return;
        }
        // The line is not part of the code, so it goes on to be read as the start of something
        // new.
        closeLeaf();
        break;
    case LeafKind::None:
    case LeafKind::Paragraph:
        break;
    }

    openContainers(c);
    processLeafLine(c);
}

// Opens one container per turn, so "> - a" opens a quote and then an item in it. On return the
// cursor stands where the leaf content begins, possibly before its indentation.
void BlockParser::openContainers(Cursor &c)
{
    while (m_containers.size() < maxContainerDepth) {
        const Indent indent = indentOf(c);
        if (indent.cols >= 4 || indent.firstNonSpace >= m_line.end)
            return;
        const std::size_t p = indent.firstNonSpace;
        const LineStart start = classify(p, indent.cols);
        // The marker is then left in place and processLeafLine adds the line to the paragraph.
        if (start == LineStart::ListMarker && m_leaf.kind == LeafKind::Paragraph &&
            !interruptsParagraph(p))
            return;
        if (start == LineStart::Quote) {
            // The leaf belongs outside the new container, so it has to be closed before the push.
            closeLeaf();
            consumeIndent(c);
            // Taken before the push, when the size is the index the quote is about to get.
            m_quoteIndexes.push_back(m_containers.size());
            m_containers.push_back({ContainerKind::Quote, p, 0});
            ++c.pos;
            ++c.col;
            consumeColumns(c, 1);
        } else if (start == LineStart::ListMarker) {
            closeLeaf();
            // Must be read before consumeIndent, which drops the pending columns. For "  - a" it
            // is 0; the marker ends at column 3, the content starts at 4, and later lines need 4
            // columns to stay in the item.
            const unsigned parentContentCol = column(c);
            consumeIndent(c);
            const std::size_t markerEnd = listMarkerEnd(p);
            c.col += static_cast<unsigned>(markerEnd - p);
            c.pos = markerEnd;
            const unsigned markerEndCol = c.col;
            const Indent after = indentOf(c);
            unsigned contentCol;
            if (after.firstNonSpace >= m_line.end) {
                // An item with nothing after its marker has its content one column past it, so "-
                // " gives a contentIndent of 2.
                contentCol = markerEndCol + 1;
                consumeIndent(c);
            } else if (after.cols >= 5) {
                // Content indented this far is a code block inside the item.
                contentCol = markerEndCol + 1;
                // Only the marker's own space is taken: "-" and six spaces leave five columns,
                // which processLeafLine reads as indented code.
                consumeColumns(c, 1);
            } else {
                contentCol = markerEndCol + after.cols;
                consumeColumns(c, after.cols);
            }
            emit(isAsciiDigit(m_text[p]) ? pmh_LIST_ENUMERATOR : pmh_LIST_BULLET, p, markerEnd);
            m_containers.push_back({ContainerKind::Item, p, contentCol - parentContentCol});
        } else {
            return;
        }
    }
}

void BlockParser::processLeafLine(Cursor c)
{
    const Indent indent = indentOf(c);
    const std::size_t p = indent.firstNonSpace;
    // A blank line ends a paragraph; the containers have already been matched and stay open.
    if (p >= m_line.end) {
        closeLeaf();
        return;
    }
    if (indent.cols >= 4) {
        // Indented code cannot interrupt a paragraph, so a deeply indented line only continues it.
        if (m_leaf.kind == LeafKind::Paragraph) {
            m_leaf.lastEnd = m_line.end;
            return;
        }
        closeLeaf();
        m_leaf.kind = LeafKind::IndentedCode;
        // Starts at the cursor rather than the first visible character, so the element includes
        // the code's indentation.
        m_leaf.start = c.pos;
        m_leaf.lastEnd = trimmedEnd(c.pos);
        return;
    }

    const char ch = m_text[p];
    // Tested before classify, so that "---" under a paragraph makes a header and not a rule. The
    // run must be unbroken: "- - -" fails here and becomes a rule.
    if ((ch == '=' || ch == '-') && m_leaf.kind == LeafKind::Paragraph) {
        std::size_t q = p;
        while (q < m_line.end && m_text[q] == ch)
            ++q;
        while (q < m_line.end && isSpaceOrTab(m_text[q]))
            ++q;
        if (q == m_line.end) {
            // The element covers text and underline, while the inline region below stops at the
            // text.
            emit(ch == '=' ? pmh_H1 : pmh_H2, m_leaf.start, trimmedEnd(p));
            m_regions.push_back({m_leaf.start, m_leaf.lastEnd});
            // Reset directly, since closeLeaf would add the region a second time.
            m_leaf.kind = LeafKind::None;
            return;
        }
    }

    switch (classify(p, indent.cols)) {
    case LineStart::AtxHeader: {
        closeLeaf();
        std::size_t q = p;
        while (q < m_line.end && m_text[q] == '#')
            ++q;
        // Runs longer than six count as level 6. The sum below needs the header element types to
        // be consecutive.
        const int level = static_cast<int>(std::min<std::size_t>(q - p, 6));
        const std::size_t end = trimmedEnd(p);
        emit(pmh_H1 + level - 1, p, end);
        // A line of nothing but "#" has no text, so it gets no region.
        if (q < end)
            m_regions.push_back({q, end});
        return;
    }
    case LineStart::Fence: {
        closeLeaf();
        m_leaf.kind = LeafKind::Fenced;
        m_leaf.start = p;
        m_leaf.fenceChar = ch;
        std::size_t q = p;
        while (q < m_line.end && m_text[q] == ch)
            ++q;
        // The closing line must be at least this long, so a block opened with four backticks can
        // show a line of three.
        m_leaf.fenceLength = q - p;
        m_leaf.lastEnd = trimmedEnd(p);
        return;
    }
    case LineStart::HRule:
        closeLeaf();
        emit(pmh_HRULE, p, trimmedEnd(p));
        return;
    case LineStart::CommentBlock: {
        closeLeaf();
        // The search starts after "<!--", so the opening dashes cannot serve as part of the "-->".
        const std::size_t close = m_commentClose.next(p + 4);
        if (close < m_line.end) {
            emit(pmh_COMMENT, p, close + 3);
            return;
        }
        m_leaf.kind = LeafKind::Comment;
        m_leaf.start = p;
        m_leaf.closeAt = close;
        m_leaf.lastEnd = trimmedEnd(p);
        return;
    }
    case LineStart::HtmlBlock: {
        closeLeaf();
        const std::size_t close = rawHtmlClose(p);
        // A tag that is not raw gives m_text.size(), which is never less than the line end, so it
        // cannot pass this test by mistake.
        if (close < m_line.end) {
            emit(pmh_HTMLBLOCK, p, trimmedEnd(p));
            return;
        }
        // Without its end tag anywhere, a raw block ends at a blank line like any other.
        m_leaf.kind = close < m_text.size() ? LeafKind::RawHtml : LeafKind::Html;
        m_leaf.closeAt = close;
        m_leaf.start = p;
        m_leaf.lastEnd = trimmedEnd(p);
        return;
    }
    case LineStart::Reference: {
        closeLeaf();
        Reference ref;
        // classify has just accepted this definition and m_line has not changed since, so the call
        // succeeds again and fills ref.
        readReference(p, ref);
        emit(pmh_REFERENCE, p, ref.end);
        m_references.define(m_text.substr(ref.labelBegin, ref.labelEnd - ref.labelBegin),
                            m_text.substr(ref.urlBegin, ref.urlEnd - ref.urlBegin));
        // Makes parse resume after the definition's last line, and sets m_prevLineEnd from it,
        // when the url or title stood on lines below.
        m_line = ref.lastLine;
        return;
    }
    // Markers get here when the container stack is full, or when a numbered list may not break
    // into the open paragraph. They are then plain text.
    case LineStart::Text:
    case LineStart::Quote:
    case LineStart::ListMarker:
        break;
    }

    if (m_leaf.kind == LeafKind::Paragraph) {
        m_leaf.lastEnd = m_line.end;
        return;
    }
    closeLeaf();
    m_leaf.kind = LeafKind::Paragraph;
    m_leaf.start = p;
    m_leaf.lastEnd = m_line.end;
}

// Judges the line from p by its own characters, without regard to the open leaf; the callers
// decide what may interrupt a paragraph. `indent` is the width before p.
BlockParser::LineStart BlockParser::classify(std::size_t p, unsigned indent)
{
    if (indent >= 4 || p >= m_line.end)
        return LineStart::Text;
    switch (m_text[p]) {
    case '>':
        return LineStart::Quote;
    case '#':
        return LineStart::AtxHeader;
    case '`':
    case '~':
        return isFence(p) ? LineStart::Fence : LineStart::Text;
    case '*':
    case '-':
    case '_':
        // The rule comes before the list marker, or "* * *" would open nested items.
        if (isHRule(p))
            return LineStart::HRule;
        return listMarkerEnd(p) ? LineStart::ListMarker : LineStart::Text;
    case '+':
        return listMarkerEnd(p) ? LineStart::ListMarker : LineStart::Text;
    case '<':
        // Without a "-->" further on, "<!--" is ordinary text and does not swallow the rest of the
        // document.
        if (m_text.compare(p, 4, "<!--") == 0)
            return hasCommentClose(p) ? LineStart::CommentBlock : LineStart::Text;
        return isHtmlBlockStart(p) ? LineStart::HtmlBlock : LineStart::Text;
    case '[': {
        Reference ref;
        return readReference(p, ref) ? LineStart::Reference : LineStart::Text;
    }
    default:
        if (isAsciiDigit(m_text[p]) && listMarkerEnd(p))
            return LineStart::ListMarker;
        return LineStart::Text;
    }
}

bool BlockParser::interruptsParagraph(std::size_t marker) const
{
    // A hard-wrapped line may begin with a number and a full stop ("1984. It was"); only a
    // list that counts from one breaks into a paragraph.
    if (!isAsciiDigit(m_text[marker]))
        return true;
    // Needs a marker that listMarkerEnd has accepted: its full stop ends the loop and keeps q + 1
    // in range. "1." and "01." pass; "0.", "2." and "10." do not.
    std::size_t q = marker;
    while (m_text[q] == '0')
        ++q;
    return m_text[q] == '1' && m_text[q + 1] == '.';
}

// Gives the offset just past the marker, before its space. That is at least p + 1, so 0 is free to
// mean none.
std::size_t BlockParser::listMarkerEnd(std::size_t p) const
{
    std::size_t q = p;
    const char ch = m_text[p];
    if (ch == '*' || ch == '-' || ch == '+') {
        ++q;
    } else {
        // A number has at most nine digits; a tenth is found where the full stop should be and
        // rejects the marker.
        while (q < m_line.end && q - p < 9 && isAsciiDigit(m_text[q]))
            ++q;
        if (q == p || q >= m_line.end || m_text[q] != '.')
            return 0;
        ++q;
    }
    // White space must follow, so "-5", "1.5" and a "-" at the line end are not markers.
    if (q >= m_line.end || !isSpaceOrTab(m_text[q]))
        return 0;
    return q;
}

bool BlockParser::isHRule(std::size_t p) const
{
    const char ch = m_text[p];
    // In "* * * x" the first check stops at "x"; those at the next two stars, made as nested items
    // open, return here without scanning again.
    if (m_ruleLine == m_line.start && m_ruleChar == ch && p >= m_ruleFrom && p < m_ruleFail)
        return false;
    int count = 0;
    for (std::size_t q = p; q < m_line.end; ++q) {
        if (m_text[q] == ch) {
            ++count;
        } else if (!isSpaceOrTab(m_text[q])) {
            m_ruleLine = m_line.start;
            m_ruleChar = ch;
            m_ruleFrom = p;
            m_ruleFail = q;
            return false;
        }
    }
    return count >= 3;
}

bool BlockParser::isFence(std::size_t p) const
{
    const char ch = m_text[p];
    std::size_t q = p;
    while (q < m_line.end && m_text[q] == ch)
        ++q;
    if (q - p < 3)
        return false;
    // Backticks in the info string make it an inline code span instead.
    return ch != '`' || std::memchr(m_text.data() + q, '`', m_line.end - q) == nullptr;
}

// Unlike an opening fence it allows no info string: a line "```js" inside a block is content.
bool BlockParser::isClosingFence(std::size_t p) const
{
    std::size_t q = p;
    while (q < m_line.end && m_text[q] == m_leaf.fenceChar)
        ++q;
    if (q - p < m_leaf.fenceLength)
        return false;
    while (q < m_line.end && isSpaceOrTab(m_text[q]))
        ++q;
    return q == m_line.end;
}

bool BlockParser::isHtmlBlockStart(std::size_t p) const
{
    std::size_t q = p + 1;
    // End tags open a block as well, so "</div>" counts like "<div>".
    if (q < m_line.end && m_text[q] == '/')
        ++q;
    const std::size_t nameBegin = q;
    while (q < m_line.end && isAsciiAlnum(m_text[q]))
        ++q;
    const std::string_view name = m_text.substr(nameBegin, q - nameBegin);
    const bool aloneOnly = isBlockTagWhenAlone(name);
    if (!aloneOnly && !isBlockTag(name))
        return false;
    // The name must end here, or a longer one would match by its first part: "<table-view>" gives
    // "table" followed by "-" and is refused.
    if (!(q == m_line.end || isSpaceOrTab(m_text[q]) || m_text[q] == '>' ||
          (m_text[q] == '/' && q + 1 < m_line.end && m_text[q + 1] == '>')))
        return false;
    if (!aloneOnly)
        return true;
    const void *tagEnd = std::memchr(m_text.data() + q, '>', m_line.end - q);
    if (!tagEnd)
        return false;
    const std::size_t afterTag =
        static_cast<std::size_t>(static_cast<const char *>(tagEnd) - m_text.data()) + 1;
    // Nothing but white space may follow the tag: "<del>" alone is a block, "<del>gone" is not.
    return trimmedEnd(afterTag) == afterTag;
}

// Does not skip a "/", so "</pre>" gives an empty name and counts as a block without a raw end.
std::size_t BlockParser::rawHtmlClose(std::size_t p)
{
    std::size_t q = p + 1;
    const std::size_t nameBegin = q;
    while (q < m_line.end && isAsciiAlnum(m_text[q]))
        ++q;
    const std::string_view name = m_text.substr(nameBegin, q - nameBegin);
    for (std::size_t i = 0; i < rawBlockTags.size(); ++i) {
        if (equalsIgnoringCase(name, rawBlockTags[i]))
            return m_rawHtmlCloses[i].next(p);
    }
    return m_text.size();
}

bool BlockParser::hasCommentClose(std::size_t p)
{
    // Searches from the same offset as processLeafLine, which therefore finds a close for whatever
    // classify calls a comment block.
    return m_commentClose.next(p + 4) < m_text.size();
}

// Fills `ref` as it goes, even when it fails in the end, so `ref` may be used only after true.
bool BlockParser::readReference(std::size_t p, Reference &ref) const
{
    Line line = m_line;
    std::size_t q = p + 1;
    while (q < line.end && m_text[q] != ']' && m_text[q] != '[') {
        // A backslash hides the next character, so "[a\]b]:" has the label "a\]b". An unescaped
        // "[" ends the scan and the line is no definition.
        if (m_text[q] == '\\' && q + 1 < line.end)
            ++q;
        ++q;
    }
    if (q >= line.end || m_text[q] != ']' || q == p + 1 || q - (p + 1) > maxLabelLength)
        return false;
    ref.labelBegin = p + 1;
    ref.labelEnd = q;
    ++q;
    if (q >= line.end || m_text[q] != ':')
        return false;
    q = skipSpaces(line, q + 1);
    // Outside quotes and lists the url and the title may each stand on a line of their own.
    const bool mayContinue = m_containers.empty();
    if (q >= line.end) {
        // Inside a container the next line would start with markers or indentation that this
        // function does not match, so it does not look there.
        if (!mayContinue || line.next >= m_text.size())
            return false;
        line = lineAt(line.next);
        q = skipSpaces(line, line.start);
        if (q >= line.end)
            return false;
    }
    if (m_text[q] == '<') {
        ref.urlBegin = q + 1;
        while (q < line.end && m_text[q] != '>')
            ++q;
        if (q >= line.end)
            return false;
        ref.urlEnd = q;
        ++q;
    } else {
        ref.urlBegin = q;
        while (q < line.end && !isWhiteSpace(m_text[q]))
            ++q;
        ref.urlEnd = q;
    }
    if (ref.urlEnd == ref.urlBegin)
        return false;
    ref.end = q;
    ref.lastLine = line;
    if (trimmedEnd(line, q) == q) {
        if (mayContinue && line.next < m_text.size()) {
            const Line titleLine = lineAt(line.next);
            // The result is ignored because the title is optional here: on failure ref still ends
            // after the url, and the next line is parsed on its own.
            readReferenceTitle(titleLine, skipSpaces(titleLine, titleLine.start), ref);
        }
        return true;
    }
    if (!isSpaceOrTab(m_text[q]))
        return false;
    // On the url's own line the rest has to be a title, so "[a]: url more words" stays text.
    return readReferenceTitle(line, skipSpaces(line, q), ref);
}

// Writes to `ref` only on success, which readReference relies on when it tries the next line.
bool BlockParser::readReferenceTitle(const Line &line, std::size_t from, Reference &ref) const
{
    const std::size_t last = trimmedEnd(line, from);
    if (last <= from)
        return false;
    const char open = m_text[from];
    const char close = open == '(' ? ')' : open;
    // Needs two characters, or a single quote mark would count as both the opening and the closing
    // one.
    if ((open != '"' && open != '\'' && open != '(') || last - from < 2 || m_text[last - 1] != close)
        return false;
    ref.end = last;
    ref.lastLine = line;
    return true;
}

// Does nothing when no leaf is open, so callers need not check. Only the kind is reset; whoever
// opens the next leaf must set the other fields it uses.
void BlockParser::closeLeaf()
{
    switch (m_leaf.kind) {
    case LeafKind::None:
        break;
    case LeafKind::Paragraph:
        m_regions.push_back({m_leaf.start, m_leaf.lastEnd});
        break;
    case LeafKind::IndentedCode:
    case LeafKind::Fenced:
        emit(pmh_VERBATIM, m_leaf.start, m_leaf.lastEnd);
        break;
    case LeafKind::Html:
    case LeafKind::RawHtml:
        emit(pmh_HTMLBLOCK, m_leaf.start, m_leaf.lastEnd);
        break;
    case LeafKind::Comment:
        emit(pmh_COMMENT, m_leaf.start, m_leaf.lastEnd);
        break;
    }
    m_leaf.kind = LeafKind::None;
}

// Closes all but the outermost `keep` containers. The leaf goes first because it lies inside them.
// Items emit nothing here, as their markers were emitted on opening.
void BlockParser::closeContainers(std::size_t keep)
{
    closeLeaf();
    while (m_containers.size() > keep) {
        const Container &container = m_containers.back();
        if (container.kind == ContainerKind::Quote) {
            // Every line since the quote opened belonged to it, so it ends with the last line
            // before this one.
            emit(pmh_BLOCKQUOTE, container.start, std::max(container.start, m_prevLineEnd));
            // Both stacks grow and shrink together, so the last index is this quote's.
            m_quoteIndexes.pop_back();
        }
        m_containers.pop_back();
    }
}

} // namespace markdown
