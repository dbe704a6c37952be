/*
 * Scans a region from left to right and reports its inline elements to the builder. parse hands
 * each special byte to a handler, which returns the offset where the scan goes on: past a
 * recognised element, or past the opening characters when they are plain text. Emphasis and
 * brackets wait on stacks until a closer arrives, so inner elements are reported before the ones
 * around them. The finders cover the whole text and live across regions, while the stacks and the
 * backtick index belong to one region; a hit at or past m_end therefore counts as no hit.
 */
#include "platform/markdown/InlineParser.h"

#include "platform/markdown/ElementListsBuilder.h"

#include <algorithm>
#include <array>

namespace markdown {

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

// Marks the bytes that have a case in parse's switch. A byte not marked here is skipped as plain
// text before the switch sees it, so new syntax needs both an entry and a case.
constexpr std::array<bool, 256> specialBytes = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view("\\`*_![]<&"))
        table[c] = true;
    return table;
}();

bool isEmailLocalChar(char c)
{
    return isAsciiAlnum(c) ||
           std::string_view(".!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
}

bool isAttributeNameStart(char c)
{
    return isAsciiLetter(c) || c == '_' || c == ':';
}

bool isAttributeNameChar(char c)
{
    return isAsciiAlnum(c) || c == '_' || c == '.' || c == ':' || c == '-';
}

// A slash is allowed, so in `<a b=c/>` the value is `c/`.
bool isUnquotedValueChar(char c)
{
    return !isWhiteSpace(c) && std::string_view("\"'=<>`").find(c) == std::string_view::npos;
}

} // namespace

InlineParser::InlineParser(std::string_view text, const LinkReferences &references,
                           pmh_ElementListsBuilder &out)
    : m_text(text), m_references(references), m_out(out), m_commentClose(text, StringSearch{"-->"}),
      m_closeParen(text, ByteSearch{')'}), m_closeAngle(text, ByteSearch{'>'}),
      m_closeBracket(text, ByteSearch{']'}), m_openBracket(text, ByteSearch{'['}),
      m_doubleQuote(text, ByteSearch{'"'}), m_singleQuote(text, ByteSearch{'\''}),
      m_titleDoubleQuote(text, UnescapedByteSearch{'"'}),
      m_titleSingleQuote(text, UnescapedByteSearch{'\''}),
      m_titleCloseParen(text, UnescapedByteSearch{')'}),
      m_whiteSpace(text, {}), m_nonWhiteSpace(text, {})
{}

void InlineParser::parse(InlineRegion region)
{
    m_begin = region.begin;
    // An end past the text is cut back, since the handlers check offsets against m_end before they
    // index m_text.
    m_end = std::min(region.end, m_text.size());
    // Openers left from the previous region are forgotten, so no pair spans two regions.
    m_stars.clear();
    m_underscores.clear();
    m_brackets.clear();
    m_linkFloor = 0;
    m_lastBracket = none;
    m_runsIndexed = false;
    m_runs.clear();

    std::size_t i = m_begin;
    while (i < m_end) {
        while (i < m_end && !specialBytes[static_cast<unsigned char>(m_text[i])])
            ++i;
        if (i >= m_end)
            break;
        switch (m_text[i]) {
        case '\\':
            // An escaped punctuation character is stepped over together with its backslash, so
            // `\*` opens nothing. Before other characters the backslash is plain text.
            i += (i + 1 < m_end && isAsciiPunctuation(m_text[i + 1])) ? 2 : 1;
            break;
        case '`':
            i = codeSpan(i);
            break;
        case '*':
        case '_':
            i = delimiterRun(i);
            break;
        case '!':
            if (i + 1 < m_end && m_text[i + 1] == '[') {
                pushBracket(i, true);
                // This is the offset of the "[", not of the "!", because closeBracket compares it
                // with the character just before the text.
                m_lastBracket = i + 1;
                i += 2;
            } else {
                ++i;
            }
            break;
        case '[':
            pushBracket(i, false);
            m_lastBracket = i;
            ++i;
            break;
        case ']':
            i = closeBracket(i);
            break;
        case '<':
            i = angleBracket(i);
            break;
        case '&':
            i = entity(i);
            break;
        default:
            ++i;
            break;
        }
    }
}

// Records the start of each backtick run from `from` to the region's end, grouped by length. It
// runs once per region, at the first backtick the scan stops at. Later openers look up their
// closer here instead of reading ahead, which keeps many unmatched runs from costing a scan each.
void InlineParser::indexBacktickRuns(std::size_t from)
{
    m_runsIndexed = true;
    std::size_t i = from;
    while (i < m_end) {
        const void *hit = std::memchr(m_text.data() + i, '`', m_end - i);
        if (!hit)
            break;
        const std::size_t start =
            static_cast<std::size_t>(static_cast<const char *>(hit) - m_text.data());
        std::size_t end = start;
        while (end < m_end && m_text[end] == '`')
            ++end;
        m_runs[end - start].starts.push_back(start);
        i = end;
    }
}

// Returns the end of the span, or the end of the opening run when no later run has the same
// length. In ``a`b`` the opener at 0 has length 2, the single backtick at 3 is filed under another
// length, and the run at 5 closes the span 0 to 7.
std::size_t InlineParser::codeSpan(std::size_t i)
{
    std::size_t end = i;
    while (end < m_end && m_text[end] == '`')
        ++end;
    const std::size_t length = end - i;
    if (!m_runsIndexed)
        indexBacktickRuns(i);
    // The closer is the next run of exactly the same length; runs are raw, so an opener that
    // follows a backslash still finds its match.
    auto found = m_runs.find(length);
    if (found == m_runs.end())
        return end;
    BacktickRuns &runs = found->second;
    // Openers arrive in ascending order, so a run that starts before this opener's end is of no
    // use to later ones either and the cursor only moves forward.
    while (runs.next < runs.starts.size() && runs.starts[runs.next] < end)
        ++runs.next;
    if (runs.next == runs.starts.size())
        return end;
    const std::size_t close = runs.starts[runs.next] + length;
    ++runs.next;
    m_out.add(pmh_CODE, i, close);
    return close;
}

// Closes open runs of the same character, innermost first, for as long as characters are left,
// then stacks the rest as an opener if the run may open. The scan always continues behind the
// whole run.
std::size_t InlineParser::delimiterRun(std::size_t i)
{
    const char ch = m_text[i];
    std::size_t end = i;
    while (end < m_end && m_text[end] == ch)
        ++end;
    // The region's edges count as white space. A run next to punctuation opens only when
    // white space or punctuation stands on its other side, and closes likewise, so the star
    // in `"*bar*"` opens an inner run instead of closing an outer one.
    const char before = i > m_begin ? m_text[i - 1] : ' ';
    const char after = end < m_end ? m_text[end] : ' ';
    const bool spaceBefore = isWhiteSpace(before);
    const bool spaceAfter = isWhiteSpace(after);
    const bool punctuationBefore = isAsciiPunctuation(before);
    const bool punctuationAfter = isAsciiPunctuation(after);
    const bool canOpen =
        !spaceAfter && (!punctuationAfter || spaceBefore || punctuationBefore);
    const bool canClose =
        !spaceBefore && (!punctuationBefore || spaceAfter || punctuationAfter);
    std::vector<Delimiter> &own = ch == '*' ? m_stars : m_underscores;
    std::vector<Delimiter> &other = ch == '*' ? m_underscores : m_stars;

    const std::size_t length = end - i;
    std::size_t start = i;
    std::size_t count = length;
    while (canClose && count > 0 && !own.empty()) {
        Delimiter &opener = own.back();
        // A shorter run that could also open does not close a longer one when their lengths
        // add up to a multiple of three: in `**foo*bar*baz**` the single stars pair together.
        if (canOpen && opener.length > length && (opener.length + length) % 3 == 0 &&
            (opener.length % 3 != 0 || length % 3 != 0))
            break;
        // Two characters are used when both sides have them, otherwise one, taken from the ends
        // that face each other. For `***a***` the first turn adds STRONG 1 to 6 and the second
        // EMPH 0 to 7.
        const std::size_t use = (opener.count >= 2 && count >= 2) ? 2 : 1;
        const std::size_t openerPos = opener.start + opener.count - use;
        m_out.add(use == 2 ? pmh_STRONG : pmh_EMPH, openerPos, start + use);
        opener.count -= use;
        if (opener.count == 0)
            own.pop_back();
        // Runs of the other character inside the pair can no longer pair across it.
        while (!other.empty() && other.back().start > openerPos)
            other.pop_back();
        start += use;
        count -= use;
    }
    // The remainder keeps the length of the whole run, because the multiple-of-three test compares
    // whole runs.
    if (count > 0 && canOpen)
        pushDelimiter(own, {start, count, length});
    return end;
}

// At 2048 open brackets the oldest 1024 go at once, so the cost of shifting the stack is spread
// over many pushes. m_linkFloor is an index into the stack and has to move down with it.
void InlineParser::pushBracket(std::size_t pos, bool image)
{
    if (m_brackets.size() >= 2 * maxOpen) {
        m_brackets.erase(m_brackets.begin(), m_brackets.begin() + maxOpen);
        m_linkFloor = m_linkFloor > maxOpen ? m_linkFloor - maxOpen : 0;
    }
    m_brackets.push_back({pos, image});
}

void InlineParser::pushDelimiter(std::vector<Delimiter> &stack, Delimiter d)
{
    if (stack.size() >= 2 * maxOpen)
        stack.erase(stack.begin(), stack.begin() + maxOpen);
    stack.push_back(d);
}

// Forgets runs opened inside a finished link or image, so that they cannot pair with a closer
// behind it: in `[*a](u) b*` the first star is dropped and the last finds no partner. Starts
// ascend in each stack, so popping from the back is enough.
void InlineParser::dropDelimitersAfter(std::size_t pos)
{
    while (!m_stars.empty() && m_stars.back().start > pos)
        m_stars.pop_back();
    while (!m_underscores.empty() && m_underscores.back().start > pos)
        m_underscores.pop_back();
}

// Pairs the "]" at i with the innermost open bracket and tries an inline link, then a full or
// collapsed reference, then a shortcut. The opener is popped even if all of them fail, and the
// scan then resumes right after the "]".
std::size_t InlineParser::closeBracket(std::size_t i)
{
    // Read before it is overwritten: if it is still the opener's own "[", the scan met no other
    // bracket in between.
    const std::size_t lastBracket = m_lastBracket;
    m_lastBracket = i;
    if (m_brackets.empty())
        return i + 1;
    const Bracket opener = m_brackets.back();
    m_brackets.pop_back();
    // After the pop the stack size is the opener's own index. In `[a [b](u) c](v)` the inner link
    // sets the floor to 1, so the outer bracket with index 0 is inactive and its "]" stays text.
    const bool active = opener.image || m_brackets.size() >= m_linkFloor;
    m_linkFloor = std::min(m_linkFloor, m_brackets.size());
    if (!active)
        return i + 1;

    const std::size_t textBegin = opener.pos + (opener.image ? 2 : 1);
    const std::string_view linkText = m_text.substr(textBegin, i - textBegin);
    // A label (the text of a shortcut or collapsed reference) holds no brackets of its own.
    const bool textIsLabel = lastBracket == textBegin - 1;

    // Zero means no match; a real end lies behind a "]" and cannot be zero.
    std::size_t end = 0;
    std::string_view address;
    if (i + 1 < m_end && m_text[i + 1] == '(') {
        std::size_t destBegin = 0;
        std::size_t destEnd = 0;
        end = inlineLinkEnd(i + 2, destBegin, destEnd);
        if (end)
            address = m_text.substr(destBegin, destEnd - destBegin);
    }
    if (!end) {
        std::size_t k = i + 1;
        if (k < m_end && m_text[k] == ' ')
            ++k;
        const std::string *url = nullptr;
        // Once a well-formed label follows, the shortcut form is not tried: in `[a][b]` with b
        // undefined, `[a]` stays text even if a is defined.
        bool labelFollows = false;
        if (k < m_end && m_text[k] == '[') {
            const std::size_t close = m_closeBracket.next(k + 1);
            labelFollows = close < m_end && close < m_openBracket.next(k + 1) &&
                           close - (k + 1) <= maxLabelLength;
            if (labelFollows) {
                if (close > k + 1)
                    url = m_references.find(m_text.substr(k + 1, close - (k + 1)));
                else if (textIsLabel)
                    url = m_references.find(linkText);
                if (url)
                    end = close + 1;
            }
        }
        if (!labelFollows && textIsLabel) {
            url = m_references.find(linkText);
            if (url)
                end = i + 1;
        }
        if (url)
            address = *url;
    }
    if (!end)
        return i + 1;

    // An image leaves m_linkFloor alone, so `[![a](b)](c)` still becomes a link around the image.
    if (opener.image) {
        m_out.add(pmh_IMAGE, opener.pos, end);
    } else {
        m_out.add(pmh_LINK, opener.pos, end, address);
        // Links do not nest: no earlier "[" may open one any more.
        m_linkFloor = m_brackets.size();
    }
    dropDelimitersAfter(opener.pos);
    m_lastBracket = end - 1;
    return end;
}

// Returns the offset past the closing ")", or 0. The destination offsets may be set even when it
// returns 0, so they count only with a non-zero result. For `[a](u "t")` afterParen is 4, the
// destination is 4 to 5, the quotes stand at 6 and 8, and the result is 10.
std::size_t InlineParser::inlineLinkEnd(std::size_t afterParen, std::size_t &destBegin,
                                        std::size_t &destEnd)
{
    std::size_t k = m_nonWhiteSpace.next(afterParen);
    if (k >= m_end)
        return 0;
    if (m_text[k] == '<') {
        const std::size_t close = m_closeAngle.next(k + 1);
        if (close >= m_end)
            return 0;
        destBegin = k + 1;
        destEnd = close;
        k = close + 1;
    } else {
        // A bare destination ends at the first white space or ")". In `[a]()` it ends where it
        // begins, which gives a link with an empty address.
        const std::size_t d = std::min(m_whiteSpace.next(k), m_closeParen.next(k));
        if (d >= m_end)
            return 0;
        destBegin = k;
        destEnd = d;
        k = d;
    }
    const std::size_t m = m_nonWhiteSpace.next(k);
    if (m >= m_end)
        return 0;
    if (m_text[m] == ')')
        return m + 1;
    const char open = m_text[m];
    std::size_t close;
    if (open == '"')
        close = m_titleDoubleQuote.next(m + 1);
    else if (open == '\'')
        close = m_titleSingleQuote.next(m + 1);
    else if (open == '(')
        close = m_titleCloseParen.next(m + 1);
    else
        return 0;
    if (close >= m_end)
        return 0;
    // Only white space may stand between the title and the ")"; anything else rejects the whole
    // inline form.
    const std::size_t r = m_nonWhiteSpace.next(close + 1);
    if (r >= m_end || m_text[r] != ')')
        return 0;
    return r + 1;
}

std::size_t InlineParser::angleBracket(std::size_t i)
{
    if (i + 1 >= m_end)
        return i + 1;
    if (m_text.compare(i, 4, "<!--") == 0) {
        // The search starts behind the full opener, so the dashes in `<!-->` do not serve as the
        // closer too.
        const std::size_t close = m_commentClose.next(i + 4);
        // The second test rejects a closer that starts inside the region but runs past its end.
        if (close < m_end && close + 3 <= m_end) {
            m_out.add(pmh_COMMENT, i, close + 3);
            return close + 3;
        }
        return i + 1;
    }
    if (const std::size_t end = autoLink(i))
        return end;
    if (const std::size_t end = htmlTagEnd(i)) {
        m_out.add(pmh_HTML, i, end);
        return end;
    }
    return i + 1;
}

// Returns the offset past the ">", or 0 with nothing added. The stored address is everything
// between the angle brackets.
std::size_t InlineParser::autoLink(std::size_t i)
{
    // <scheme:anything-without-spaces-or-angles>
    std::size_t j = i + 1;
    while (j < m_end && j - i <= 33 &&
           (isAsciiAlnum(m_text[j]) || m_text[j] == '+' || m_text[j] == '.' || m_text[j] == '-'))
        ++j;
    if (j < m_end && m_text[j] == ':' && j - (i + 1) >= 2 && isAsciiLetter(m_text[i + 1])) {
        std::size_t k = j + 1;
        while (k < m_end && !isWhiteSpace(m_text[k]) && m_text[k] != '<' && m_text[k] != '>')
            ++k;
        if (k < m_end && m_text[k] == '>' && k > j + 1) {
            std::string_view scheme = m_text.substr(i + 1, j - (i + 1));
            // `mailto:` in any mix of case makes it an e-mail link, and the address keeps the
            // scheme.
            const bool mail = scheme.size() == 6 && asciiLower(scheme[0]) == 'm' &&
                              asciiLower(scheme[1]) == 'a' && asciiLower(scheme[2]) == 'i' &&
                              asciiLower(scheme[3]) == 'l' && asciiLower(scheme[4]) == 't' &&
                              asciiLower(scheme[5]) == 'o';
            m_out.add(mail ? pmh_AUTO_LINK_EMAIL : pmh_AUTO_LINK_URL, i, k + 1,
                      m_text.substr(i + 1, k - (i + 1)));
            return k + 1;
        }
        // A colon cannot occur in the local part of an address, so the e-mail form below could not
        // match either.
        return 0;
    }
    // <local@domain.part>
    std::size_t k = i + 1;
    while (k < m_end && isEmailLocalChar(m_text[k]))
        ++k;
    if (k == i + 1 || k >= m_end || m_text[k] != '@')
        return 0;
    std::size_t d = k + 1;
    // When d equals labelStart, the current domain label is empty. `<a@b..c>` therefore stops at
    // the second dot, and `<a@b.>` fails the final test.
    std::size_t labelStart = d;
    while (d < m_end) {
        if (isAsciiAlnum(m_text[d]) || m_text[d] == '-') {
            ++d;
        } else if (m_text[d] == '.' && d > labelStart) {
            ++d;
            labelStart = d;
        } else {
            break;
        }
    }
    if (d >= m_end || m_text[d] != '>' || d == labelStart)
        return 0;
    m_out.add(pmh_AUTO_LINK_EMAIL, i, d + 1, m_text.substr(i + 1, d - (i + 1)));
    return d + 1;
}

// Returns the offset past the tag's ">", or 0 if the text at i does not form a complete tag within
// the region. Tag names are not checked against a list.
std::size_t InlineParser::htmlTagEnd(std::size_t i)
{
    std::size_t j = i + 1;
    const bool closing = j < m_end && m_text[j] == '/';
    if (closing)
        ++j;
    if (j >= m_end || !isAsciiLetter(m_text[j]))
        return 0;
    while (j < m_end && (isAsciiAlnum(m_text[j]) || m_text[j] == '-'))
        ++j;
    // A closing tag takes no attributes, only white space before the ">".
    if (closing) {
        while (j < m_end && isWhiteSpace(m_text[j]))
            ++j;
        return j < m_end && m_text[j] == '>' ? j + 1 : 0;
    }
    while (true) {
        const std::size_t beforeSpace = j;
        while (j < m_end && isWhiteSpace(m_text[j]))
            ++j;
        if (j >= m_end)
            return 0;
        if (m_text[j] == '>')
            return j + 1;
        if (m_text[j] == '/')
            return j + 1 < m_end && m_text[j + 1] == '>' ? j + 2 : 0;
        // An attribute needs white space before it, so `<a b="c"d>` is not a tag.
        if (j == beforeSpace || !isAttributeNameStart(m_text[j]))
            return 0;
        while (j < m_end && isAttributeNameChar(m_text[j]))
            ++j;
        // k only looks ahead for "=". Without one, j stays at the end of the name, so the white
        // space just passed still separates the next attribute, as in `<input checked disabled>`.
        std::size_t k = j;
        while (k < m_end && isWhiteSpace(m_text[k]))
            ++k;
        if (k >= m_end || m_text[k] != '=')
            continue;
        ++k;
        while (k < m_end && isWhiteSpace(m_text[k]))
            ++k;
        if (k >= m_end)
            return 0;
        if (m_text[k] == '"' || m_text[k] == '\'') {
            // The value runs to the next quote of the same kind, so a ">" inside it does not end
            // the tag.
            const std::size_t close =
                m_text[k] == '"' ? m_doubleQuote.next(k + 1) : m_singleQuote.next(k + 1);
            if (close >= m_end)
                return 0;
            j = close + 1;
        } else {
            std::size_t u = k;
            while (u < m_end && isUnquotedValueChar(m_text[u]))
                ++u;
            if (u == k)
                return 0;
            j = u;
        }
    }
}

// Checks the form only: a name need not be a known entity, nor a number a valid code point.
// `&#x1F;` at 0 has its digits at 3 and 4 and becomes the element 0 to 6. On failure only the "&"
// is passed.
std::size_t InlineParser::entity(std::size_t i)
{
    std::size_t j = i + 1;
    if (j < m_end && m_text[j] == '#') {
        ++j;
        const bool hex = j < m_end && (m_text[j] == 'x' || m_text[j] == 'X');
        if (hex)
            ++j;
        const std::size_t digits = j;
        // At most six hexadecimal or seven decimal digits are read. With one more, the next
        // character is not ";" and the text stays plain.
        while (j < m_end && j - digits < (hex ? 6u : 7u) &&
               (hex ? isHexDigit(m_text[j]) : isAsciiDigit(m_text[j])))
            ++j;
        if (j == digits)
            return i + 1;
    } else {
        if (j >= m_end || !isAsciiLetter(m_text[j]))
            return i + 1;
        while (j < m_end && j - (i + 1) < 32 && isAsciiAlnum(m_text[j]))
            ++j;
    }
    if (j >= m_end || m_text[j] != ';')
        return i + 1;
    m_out.add(pmh_HTML_ENTITY, i, j + 1);
    return j + 1;
}

} // namespace markdown
