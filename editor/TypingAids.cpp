// The typing aids of Autocomplete: tab stops, matching characters, list and quote
// continuation and mapped content.
#include "editor/Autocomplete.h"

#include "editor/CharacterSets.h"
#include "editor/DataMap.h"
#include "editor/IcuRegex.h"
#include "editor/Lookup.h"

#include "platform/text/LineRanges.h"
#include "platform/text/TextView.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <iterator>
#include <limits>

namespace Autocomplete {

namespace {

// One pair the aids complete, wrap or delete together. The two straight quotes have the same
// character on both sides, which completeMatchingCharacterForText has to treat apart.
struct CharacterPair {
    char16_t opening;
    char16_t closing;
};

// In the order they are tried.
constexpr CharacterPair matchingCharacterPairs[] = {
    {u'(', u')'},     {u'[', u']'},     {u'{', u'}'},     {u'<', u'>'},
    {u'\'', u'\''},   {u'"', u'"'},     {0xFF08, 0xFF09}, {0x300C, 0x300D},
    {0x300E, 0x300F}, {0x2018, 0x2019}, {0x201C, 0x201D},
};

// While an input method composes, only pairs of characters an input method produces apply.
constexpr char16_t kFirstComposedPair = 0x0100;

constexpr int kTabWidth = 4;
constexpr qsizetype kMaxUnindentSpaces = 4;
constexpr qsizetype kMaxMappedKeyLength = 20;

qsizetype lineStartOf(const QString &string, qsizetype position)
{
    return Lookup::locationOfFirstNewlineBefore(string, quint64(position)) + 1;
}

// Removes a range after the change check; false, and nothing removed, when it refuses. The
// view announces the change itself.
bool removeCharacters(TextView &view, TextRange range)
{
    if (!view.shouldChangeTextInRange(range, QString()))
        return false;
    view.replaceCharactersInRange(range, QString());
    return true;
}

// Breaks the line by replacing `range` with a line feed and `continuation`, as one edit (one
// undo step), and puts the caret after it; false, and nothing changed, when the change check
// refuses.
bool breakLine(TextView &view, TextRange range, const QString &continuation)
{
    const QString inserted = u'\n' + continuation;
    if (!view.shouldChangeTextInRange(range, inserted))
        return false;
    view.insertText(inserted, range);
    // Set after the insertion, since the position may exist only in the new text. Breaking at 10
    // with "- " inserts three units and puts the caret at 13.
    view.setSelectedRange({range.location + inserted.size(), 0});
    return true;
}

// A name for the content of `key` that equal keys share across runs (FNV-1a over UTF-16).
QString mappedFileName(const QString &key)
{
    // Each step takes a whole 16-bit unit, and the unsigned product wraps at 64 bits as the hash
    // expects. Changing any of this would give known keys other file names.
    quint64 hash = 14695981039346656037ull;
    for (const QChar c : key) {
        hash ^= c.unicode();
        hash *= 1099511628211ull;
    }
    return QString::number(hash);
}

// A temporary folder of the user's own: a file name any other user can work out must not lie
// in the shared /tmp, where it could be planted as a link to one of our files.
QString mappedContentFolder()
{
    const QDir runtime(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    const QString name = QStringLiteral("jotmark-notes");
    // The owner-only permissions are set as the folder is created. One that exists is used as it
    // is.
    if (!runtime.exists(name))
        runtime.mkdir(name,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return runtime.filePath(name);
}

qint64 saturatedNumber(const QString &digits)
{
    // A number too large for 64 bits clears `ok` and becomes the maximum, which
    // completeNextListItem takes as the sign not to count further.
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : std::numeric_limits<qint64>::max();
}

} // namespace

void insertSpacesForTab(TextView &view)
{
    const qsizetype start = view.selectedRange().location;
    const qsizetype column = start - lineStartOf(view.string(), start);
    // Fills up to the next tab stop: two spaces at column 6, four at column 8. Columns count
    // UTF-16 units from the line start.
    view.insertText(QString(kTabWidth - column % kTabWidth, u' '));
}

bool completeMatchingCharactersForTextInRange(TextView &view, TextRange range,
                                              const QString &string, bool strikethroughEnabled)
{
    // Only a single typed unit is completed; longer input, a surrogate pair included, is left to
    // the ordinary insertion.
    if (string.size() != 1)
        return false;
    if (range.isEmpty())
        return completeMatchingCharacterForText(view, string, quint64(range.location));
    return wrapMatchingCharactersOfCharacter(view, string.at(0).unicode(), range,
                                             strikethroughEnabled);
}

bool completeMatchingCharacterForText(TextView &view, const QString &string, quint64 location)
{
    if (string.isEmpty())
        return false;
    const QString text = view.string();
    const quint64 length = quint64(text.size());
    const char16_t typed = string.at(0).unicode();
    // Beyond either end of the text the neighbour counts as a space, which also keeps the index in
    // range.
    const char16_t next = location < length ? text.at(qsizetype(location)).unicode() : u' ';
    const char16_t previous =
        location > 0 && location <= length ? text.at(qsizetype(location) - 1).unicode() : u' ';
    const bool composing = view.hasMarkedText();
    const qsizetype p = qsizetype(location);

    for (const CharacterPair &pair : matchingCharacterPairs) {
        if (composing && pair.opening < kFirstComposedPair)
            continue;
        // A new pair needs a boundary after the caret. Where both sides are the same character, it
        // needs one before the caret too, since a straight quote may as well be closing or an
        // apostrophe. A bracket opens a pair after any character.
        if (IsBoundaryCharacter(next) && typed == pair.opening &&
            (IsBoundaryCharacter(previous) || pair.opening != pair.closing)) {
            QString inserted = QString(QChar(pair.opening)) + QChar(pair.closing);
            if (view.isAutomaticQuoteSubstitutionEnabled()) {
                // The curly opening quote alone; the closing one comes as it is typed.
                if (pair.opening == u'"')
                    inserted = QString(QChar(0x201C));
                else if (pair.opening == u'\'')
                    inserted = QString(QChar(0x2018));
            }
            view.insertText(inserted, TextRange{p, 0});
            // The caret goes behind the typed character: "(" typed at 5 inserts "()" and leaves
            // the caret at 6, between the two.
            view.setSelectedRange({p + string.size(), 0});
            return true;
        }
        // Typing the closing character in front of the same one steps over it and inserts nothing,
        // so finishing "(a)" by hand does not give "(a))".
        if (typed == pair.closing && next == pair.closing) {
            view.setSelectedRange({p + 1, 0});
            return true;
        }
    }
    return false;
}

void wrapTextInRange(TextView &view, TextRange range, char16_t prefix, char16_t suffix)
{
    // Copied before the insertion replaces it. The selection then moves one to the right and stays
    // on the inner text: {4, 3} becomes {5, 3}.
    const QString inner = view.string().mid(range.location, range.length);
    view.insertText(QChar(prefix) + inner + QChar(suffix), range);
    view.setSelectedRange({range.location + 1, range.length});
}

bool wrapMatchingCharactersOfCharacter(TextView &view, char16_t character, TextRange range,
                                       bool strikethroughEnabled)
{
    // Looks at opening characters only, so typing ")" over a selection does not wrap it.
    const auto pair =
        std::find_if(std::begin(matchingCharacterPairs), std::end(matchingCharacterPairs),
                     [&](const CharacterPair &p) { return p.opening == character; });
    if (pair != std::end(matchingCharacterPairs)) {
        wrapTextInRange(view, range, pair->opening, pair->closing);
        return true;
    }
    // Markup characters have no entry in the pair table and go in unchanged on both sides.
    const bool markup = character == u'*' || character == u'=' || character == u'_' ||
                        character == u'`' || (character == u'~' && strikethroughEnabled);
    if (!markup)
        return false;
    wrapTextInRange(view, range, character, character);
    return true;
}

bool deleteMatchingCharactersAround(TextView &view, quint64 location)
{
    const QString text = view.string();
    // A pair needs a character on each side of the caret, which the start and the end of the text
    // lack.
    if (location == 0 || location >= quint64(text.size()))
        return false;
    const qsizetype p = qsizetype(location);
    const char16_t before = text.at(p - 1).unicode();
    const char16_t after = text.at(p).unicode();
    const bool pair = std::any_of(
        std::begin(matchingCharacterPairs), std::end(matchingCharacterPairs),
        [&](const CharacterPair &c) { return c.opening == before && c.closing == after; });
    return pair && removeCharacters(view, {p - 1, 2});
}

bool unindentForSpacesBefore(TextView &view, quint64 location)
{
    const QString text = view.string();
    if (location < 2 || location > quint64(text.size()))
        return false;
    const qsizetype p = qsizetype(location);
    // With fewer than two spaces before the caret there is no indentation to take back, and the
    // ordinary deletion applies.
    if (text.at(p - 1) != u' ' || text.at(p - 2) != u' ')
        return false;
    qsizetype spaces = 2;
    // The bound is tested before the character, so the index never falls below 0. A line feed is
    // no space, so the run stays within the line.
    while (spaces < kMaxUnindentSpaces && p - spaces > 0 && text.at(p - spaces - 1) == u' ')
        ++spaces;
    const qsizetype column = p - lineStartOf(text, p);
    // Deletes back to the previous tab stop, but never more than the spaces found. At column 6
    // that is two, at column 8 four; at column 7 with only two spaces before the caret, two
    // instead of three.
    const qsizetype toStop = column % kTabWidth == 0 ? kTabWidth : column % kTabWidth;
    const qsizetype count = std::min(spaces, toStop);
    return removeCharacters(view, {p - count, count});
}

bool insertMappedContent(TextView &view)
{
    const std::optional<QVariantMap> &map = SharedDataMap();
    return map && insertMappedContent(view, *map);
}

bool insertMappedContent(TextView &view, const QVariantMap &map)
{
    // The whole text of the view is the key, which is why the insertion below replaces everything
    // from 0 on. The length limit spares longer texts the lookup.
    const QString key = view.string();
    if (key.size() > kMaxMappedKeyLength)
        return false;
    const auto entry = map.constFind(key);
    if (entry == map.cend() || entry->typeId() != QMetaType::QByteArray)
        return false;

    const QString path = QDir(mappedContentFolder()).filePath(mappedFileName(key));
    QFile file(path);
    // A failed write still leaves a reference the user can see and fix.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(entry->toByteArray());
    // Closing flushes the buffered bytes, so the content is written out before the reference to it
    // enters the text.
    file.close();

    view.insertText(QStringLiteral("![%1](%2)").arg(key, path), TextRange{0, key.size()});
    // Selects the key between the brackets, past the two characters "![", ready to be typed over
    // as the description.
    view.setSelectedRange({2, key.size()});
    return true;
}

bool completeNextListItem(TextView &view, bool autoIncrement)
{
    const QString text = view.string();
    const TextRange selection = view.selectedRange();
    const qsizetype caret = selection.location;
    // When the search for the first non-whitespace character arrives at the caret, the line holds
    // nothing but whitespace before it, so there is no item to continue.
    if (!selection.isEmpty() || text.isEmpty() ||
        Lookup::locationOfFirstNonWhitespaceCharacterInLineBefore(text, quint64(caret)) ==
            quint64(caret))
        return false;

    const qsizetype lineStart = lineStartOf(text, caret);
    const QString head = text.mid(lineStart, caret - lineStart);
    // The groups are indentation, bullet, number and the first character of the content. For "  3.
    // milk" they are "  ", nothing, "3. " and "m". The bullet and the number may both be missing,
    // so ordinary lines match too and are turned away below.
    static const IcuRegex item(
        QStringLiteral("^(\\s*)((?:(?:\\*|\\+|-|)\\s+)?)((?:\\d+\\.\\s+)?)(\\S)?"),
        IcuRegex::AnchorsMatchLines);
    const std::optional<PatternMatch> match = item.firstMatch(head);
    if (!match)
        return false;
    const QString indentation = match->captured(head, 1);
    const QString bullet = match->captured(head, 2);
    const QString number = match->captured(head, 3);
    const bool hasContent = match->rangeAt(4).isFound();

    QString marker;
    if (hasContent) {
        if (!bullet.isEmpty()) {
            // Drops one trailing whitespace character, because the continuation adds a space
            // again: "- " gives "-".
            marker = bullet.chopped(1);
        } else if (!number.isEmpty()) {
            const QString digits = number.left(number.indexOf(u'.'));
            qint64 value = saturatedNumber(digits);
            // At the maximum the number is repeated, since adding one would overflow. Otherwise
            // "3." is followed by "4.", or by "3." again without auto-increment.
            if (autoIncrement && value < std::numeric_limits<qint64>::max())
                ++value;
            marker = QString::number(value) + u'.';
        } else {
            return false;
        }
    }

    // An item holding only its marker ends the list: the marker goes with the line break.
    const TextRange replaced = hasContent ? TextRange{caret, 0} : TextRange{lineStart, head.size()};
    const qsizetype at = replaced.location;
    // The text as a bare line break would leave it, used only to see whether what follows the
    // break already carries a marker, so that none is doubled. With the caret after "a" in "- a-
    // b", the rest is "- b" and only the indentation is added. An item being ended has an empty
    // marker and also leaves just its indentation.
    const QString after = text.left(at) + u'\n' + text.mid(replaced.end());
    const qsizetype length = after.size();
    const QString itemStart = indentation + marker;
    const QStringView rest = QStringView(after).mid(at + 1);
    QString continuation;
    if (length > at + 1 + marker.size() && rest.startsWith(marker))
        continuation = indentation;
    else if (length > at + 1 + itemStart.size() && rest.startsWith(itemStart))
        continuation = QString();
    else
        continuation = marker.isEmpty() ? itemStart : itemStart + u' ';
    return breakLine(view, replaced, continuation);
}

bool completeNextBlockquoteLine(TextView &view)
{
    const QString text = view.string();
    const TextRange selection = view.selectedRange();
    if (!selection.isEmpty() || text.isEmpty())
        return false;
    const qsizetype caret = selection.location;
    const qsizetype length = text.size();
    qsizetype start = 0;
    qsizetype contentsEnd = 0;
    // contentsEnd leaves out the line terminator, so the pattern sees the line's text alone.
    LineRanges::getLineStart(text, &start, nullptr, &contentsEnd, TextRange{caret, 0});
    const QString line = text.mid(start, contentsEnd - start);
    // The group takes in all leading markers with their optional spaces, so a nested quote keeps
    // its depth: "> > a" continues with "> > ".
    static const IcuRegex quote(QStringLiteral("^((?:\\> ?)+).*$"), IcuRegex::AnchorsMatchLines);
    const std::optional<PatternMatch> match = quote.firstMatch(line);
    if (!match)
        return false;
    const QString markers = match->captured(line, 1);

    // If the text behind the caret already starts with these markers and more than one character
    // follows them, a bare line break is enough. Splitting "> a> bc" after "a" passes the length
    // test with 7 > 6 and adds no second "> ".
    const bool continued =
        length > caret + 1 + markers.size() && QStringView(text).mid(caret).startsWith(markers);
    return breakLine(view, {caret, 0}, continued ? QString() : markers);
}

bool completeNextIndentedLine(TextView &view)
{
    const QString text = view.string();
    const TextRange selection = view.selectedRange();
    if (!selection.isEmpty())
        return false;
    const qsizetype caret = selection.location;
    const qsizetype start = lineStartOf(text, caret);
    const qsizetype firstNonWhitespace =
        qsizetype(Lookup::locationOfFirstNonWhitespaceCharacterInLineBefore(text, quint64(caret)));
    // A line that starts with its text has no indentation to repeat.
    if (firstNonWhitespace <= start)
        return false;
    // Copies the leading whitespace as it stands, tabs included. With the caret inside the
    // indentation, only the part before the caret is repeated.
    return breakLine(view, {caret, 0}, text.mid(start, firstNonWhitespace - start));
}

} // namespace Autocomplete
