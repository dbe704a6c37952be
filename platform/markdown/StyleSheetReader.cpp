/*
 * Parses a style sheet into attribute lists, one per rule, owned by one sheet object. The text is
 * normalized to line-feed endings and cut into numbered lines; runs of non-blank lines then go in
 * turn to a `Reader`, which takes the first line as the rule's name and the others as attributes.
 * Lines and raw attributes are views into the normalized string, so it has to outlive the reading.
 * Problems go to the callback, and reading carries on with the next attribute or rule.
 */
#include "platform/markdown/StyleSheet.h"

#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Line {
    std::string_view text;
    int number = 0;
};

struct RawAttribute {
    std::string_view name;
    std::string_view value; // after the operator, up to "#" or the end of the line
    int line = 0;
};

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isWhiteSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isWhiteSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// An empty line counts as blank too. Blank lines end a rule, whereas a comment line inside a rule
// does not.
bool isBlank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool isComment(std::string_view line)
{
    std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '#';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// Needs two characters that `isHexDigit` accepts, which `readColor` checks first, because there is
// no error result here. "1A" gives 1 * 16 + 10 = 26.
int hexByte(std::string_view digits)
{
    return hexValue(digits[0]) * 16 + hexValue(digits[1]);
}

// Carriage returns (alone or before a line feed) become line feeds; a leading byte-order mark
// is dropped.
std::string normalizedText(const char *text)
{
    std::string_view in(text);
    if (in.size() >= 3 && in.compare(0, 3, "\xEF\xBB\xBF") == 0)
        in.remove_prefix(3);
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r') {
            out.push_back('\n');
            // Skipping the line feed of a CR LF pair keeps it one line break, so "a\r\nb" becomes
            // "a\nb" and reported line numbers stay right.
            if (i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(in[i]);
        }
    }
    return out;
}

// The returned views point into `text`. A final line feed adds no empty last line: "a\n\nb\n"
// gives "a", "" and "b", numbered 1 to 3.
std::vector<Line> splitLines(std::string_view text)
{
    std::vector<Line> lines;
    int number = 1;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back({text.substr(start, end - start), number++});
        start = end + 1;
    }
    return lines;
}

class Reader {
public:
    Reader(pmh_StyleSheet &sheet, pmh_stylesheet_error_callback callback, void *context)
        : m_sheet(sheet), m_callback(callback), m_context(context)
    {}

    void readRule(const Line *lines, std::size_t count);

private:
    void report(int line, const std::string &message) const
    {
        if (m_callback)
            m_callback(message.c_str(), line, m_context);
    }

    bool readColor(const RawAttribute &raw, pmh_attr_argb_color &color) const;
    bool readSize(const RawAttribute &raw, pmh_attr_font_size &size) const;
    void readStyles(const RawAttribute &raw, pmh_attr_font_styles &styles) const;

    pmh_StyleSheet &m_sheet;
    pmh_stylesheet_error_callback m_callback;
    void *m_context;
    // Next free entry of `element_styles`; a member because the count carries over from one rule
    // to the next.
    std::size_t m_nextSlot = 0;
};

// Matching is exact and case-sensitive, so "Color" becomes `pmh_attr_type_other` and its value is
// kept as plain text.
pmh_attr_type attributeType(std::string_view name)
{
    if (name == "color" || name == "foreground" || name == "foreground-color")
        return pmh_attr_type_foreground_color;
    if (name == "background" || name == "background-color")
        return pmh_attr_type_background_color;
    if (name == "caret" || name == "caret-color")
        return pmh_attr_type_caret_color;
    if (name == "font-size")
        return pmh_attr_type_font_size_pt;
    if (name == "font-family")
        return pmh_attr_type_font_family;
    if (name == "font-style")
        return pmh_attr_type_font_style;
    return pmh_attr_type_other;
}

// Takes the first run of characters up to white space, ':', '=' or '#', so "H1: # big" gives "H1".
// The rest of the line is ignored, and a line starting with ':' gives an empty name.
std::string_view ruleName(std::string_view line)
{
    std::size_t start = 0;
    while (start < line.size() && isWhiteSpace(line[start]))
        ++start;
    std::size_t end = start;
    while (end < line.size() && !isWhiteSpace(line[end]) && line[end] != ':' && line[end] != '=' &&
           line[end] != '#')
        ++end;
    return line.substr(start, end - start);
}

// Splits an attribute line; false when it has no assignment operator.
bool splitAttribute(std::string_view line, RawAttribute &raw)
{
    std::size_t start = 0;
    while (start < line.size() && isWhiteSpace(line[start]))
        ++start;
    std::size_t nameEnd = line.find_first_of(":=#", start);
    if (nameEnd == std::string_view::npos)
        return false;
    std::size_t op = line.find_first_of(":=", nameEnd);
    if (op == std::string_view::npos)
        return false;
    std::string_view name = line.substr(start, nameEnd - start);
    while (!name.empty() && isWhiteSpace(name.back()))
        name.remove_suffix(1);
    std::string_view value = line.substr(op + 1);
    // Drops a trailing comment; without one, `find` gives npos and the whole value stays. "color:
    // FF0000 # red" leaves " FF0000 ", which is trimmed only when the value is converted.
    value = value.substr(0, value.find('#'));
    raw.name = name;
    raw.value = value;
    return true;
}

// Checks the whole value before writing, so `color` is untouched when this returns false and
// `readRule` drops the attribute. "80FF0000" gives alpha 128, red 255, green 0 and blue 0.
bool Reader::readColor(const RawAttribute &raw, pmh_attr_argb_color &color) const
{
    std::string_view value = trimmed(raw.value);
    if (value.size() != 6 && value.size() != 8) {
        report(raw.line, "Value '" + std::string(value) +
                             "' is not a valid color value: it should be a hexadecimal number, 6 "
                             "or 8 characters long.");
        return false;
    }
    for (char c : value) {
        if (!isHexDigit(c)) {
            report(raw.line, "Value '" + std::string(value) +
                                 "' is not a valid color value: the character '" +
                                 std::string(1, c) +
                                 "' is invalid. The color value should be a hexadecimal number, "
                                 "6 or 8 characters long.");
            return false;
        }
    }
    if (value.size() == 8) {
        color.alpha = hexByte(value.substr(0, 2));
        value.remove_prefix(2);
    } else {
        color.alpha = 255;
    }
    color.red = hexByte(value.substr(0, 2));
    color.green = hexByte(value.substr(2, 2));
    color.blue = hexByte(value.substr(4, 2));
    return true;
}

// A leading sign makes the size relative: "+2" gives 2 and "-1" gives -1, while "12" is absolute.
// A digit has to come first or right after the sign, or the problem is reported and the attribute
// dropped.
bool Reader::readSize(const RawAttribute &raw, pmh_attr_font_size &size) const
{
    std::string_view value = trimmed(raw.value);
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    if (i >= value.size() || value[i] < '0' || value[i] > '9') {
        report(raw.line, "Value '" + std::string(raw.value) + "' is invalid for attribute '" +
                             std::string(raw.name) + "'");
        return false;
    }
    // Saturate instead of overflowing on absurdly long digit runs.
    long long magnitude = 0;
    constexpr long long limit = std::numeric_limits<std::int32_t>::max();
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        // `magnitude` is at most 2147483647 before this step, so the product fits in a long long,
        // and the negated limit still fits in 32 bits.
        magnitude = magnitude * 10 + (value[i] - '0');
        if (magnitude > limit)
            magnitude = limit;
    }
    size.size_pt = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    size.is_relative = value.front() == '+' || value.front() == '-';
    return true;
}

// Reads a comma-separated list of words, ignoring ASCII case: "Bold, italic" sets both flags. An
// unknown word is reported and the others still count, so the attribute is kept in either case. An
// empty value sets no flag and is not reported.
void Reader::readStyles(const RawAttribute &raw, pmh_attr_font_styles &styles) const
{
    std::string_view value = trimmed(raw.value);
    if (value.empty())
        return;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = value.find(',', start);
        // For the last word `comma` is npos, and `substr` clamps the huge length that results to
        // the end of the value.
        std::string word(trimmed(value.substr(start, comma - start)));
        for (char &c : word) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        if (word == "italic")
            styles.italic = true;
        else if (word == "bold")
            styles.bold = true;
        else if (word == "underlined")
            styles.underlined = true;
        else
            report(raw.line,
                   "Value '" + word + "' is invalid for attribute '" + std::string(raw.name) + "'");
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
}

// Handles one rule in stages: collect its attribute lines, resolve its name to an element type,
// convert the values into a linked list, then hang that list in the sheet. `lines[0]` is the rule
// line, so `count` has to be at least 1.
void Reader::readRule(const Line *lines, std::size_t count)
{
    const Line &ruleLine = lines[0];
    const std::string_view name = ruleName(ruleLine.text);
    if (count == 1) {
        report(ruleLine.number,
               "No style attributes defined for style rule '" + std::string(name) + "'");
        return;
    }

    std::vector<RawAttribute> raws;
    for (std::size_t i = 1; i < count; ++i) {
        if (isComment(lines[i].text))
            continue;
        RawAttribute raw;
        raw.line = lines[i].number;
        if (!splitAttribute(lines[i].text, raw)) {
            report(lines[i].number, "Invalid attribute definition: str does not contain an "
                                    "assignment operator (':' or '='): '" +
                                        std::string(lines[i].text) + "'");
            continue;
        }
        raws.push_back(raw);
    }
    // Happens when the rule holds only comments or lines already reported, so nothing more is
    // said, and the rule's name is not checked either.
    if (raws.empty())
        return;

    std::int32_t elementType = pmh_element_type_from_name(name);
    if (elementType < 0) {
        if (name == "editor")
            elementType = pmh_EDITOR_RULE;
        else if (name == "editor-current-line")
            elementType = pmh_EDITOR_CURRENT_LINE_RULE;
        else if (name == "editor-selection")
            elementType = pmh_EDITOR_SELECTION_RULE;
        else {
            report(ruleLine.number, "Style rule '" + std::string(name) +
                                        "' is not a language element type name or one of the "
                                        "following: 'editor', 'editor-current-line', "
                                        "'editor-selection'");
            return;
        }
    }

    pmh_style_attribute *list = nullptr;
    for (const RawAttribute &raw : raws) {
        pmh_style_attribute attribute;
        attribute.lang_element_type = elementType;
        attribute.type = attributeType(raw.name);
        attribute.name = std::string(raw.name);
        bool keep = true;
        switch (attribute.type) {
        case pmh_attr_type_foreground_color:
        case pmh_attr_type_background_color:
        case pmh_attr_type_caret_color:
            keep = readColor(raw, attribute.value.color);
            break;
        case pmh_attr_type_font_size_pt:
            keep = readSize(raw, attribute.value.size);
            break;
        case pmh_attr_type_font_style:
            readStyles(raw, attribute.value.styles);
            break;
        case pmh_attr_type_font_family:
        case pmh_attr_type_other:
            attribute.value.text = std::string(trimmed(raw.value));
            break;
        }
        if (!keep)
            continue;
        attribute.next = list;
        // A deque keeps references to its elements valid when it grows at the end, so `list` and
        // the `next` pointers survive later insertions; a vector could move the attributes and
        // leave them dangling.
        m_sheet.storage.push_back(std::move(attribute));
        list = &m_sheet.storage.back();
    }

    // A repeated editor rule replaces the earlier list, whereas each element rule takes a slot of
    // its own, even for a type seen before. A list left empty by dropped attributes uses up a slot
    // as well.
    switch (elementType) {
    case pmh_EDITOR_RULE:
        m_sheet.editor_styles = list;
        break;
    case pmh_EDITOR_CURRENT_LINE_RULE:
        m_sheet.editor_current_line_styles = list;
        break;
    case pmh_EDITOR_SELECTION_RULE:
        m_sheet.editor_selection_styles = list;
        break;
    default:
        // The sheet has room for 24 element rules; later ones are ignored.
        if (m_nextSlot < pmh_NUM_LANG_TYPES)
            m_sheet.element_styles[m_nextSlot++] = list;
        break;
    }
}

} // namespace

void pmh_free_style_sheet(pmh_StyleSheet *sheet)
{
    delete sheet;
}

pmh_StyleSheetPtr pmh_parse_style_sheet(const char *text,
                                        pmh_stylesheet_error_callback error_callback, void *context)
{
    pmh_StyleSheetPtr sheet(new pmh_StyleSheet);
    if (!text)
        return sheet;
    const std::string normalized = normalizedText(text);
    const std::vector<Line> lines = splitLines(normalized);
    Reader reader(*sheet, error_callback, context);
    std::size_t i = 0;
    while (i < lines.size()) {
        if (isBlank(lines[i].text) || isComment(lines[i].text)) {
            ++i;
            continue;
        }
        // The rule runs to the next blank line, comment lines included. Without a blank line
        // between them, a second rule's name line is read as an attribute of the first.
        std::size_t end = i + 1;
        while (end < lines.size() && !isBlank(lines[end].text))
            ++end;
        reader.readRule(&lines[i], end - i);
        i = end;
    }
    return sheet;
}
