#include "platform/recordstore/TextSearch.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace TextSearch {

namespace {

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Copies `size` bytes lowering A-Z, eight at a time; false when a byte is not ASCII.
bool lowerAscii(const char *in, qsizetype size, char *out)
{
    constexpr quint64 kHigh = 0x8080808080808080ull;
    constexpr quint64 kSeven = 0x7f7f7f7f7f7f7f7full;
    quint64 seen = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, in + i, 8);
        seen |= word;
        const quint64 low = word & kSeven;
        const quint64 aboveA = low + 0x3f3f3f3f3f3f3f3full; // high bit set from 'A' up
        const quint64 aboveZ = low + 0x2525252525252525ull; // high bit set above 'Z'
        const quint64 upper = (aboveA & ~aboveZ) & kHigh & ~word;
        word |= upper >> 2; // 0x80 >> 2 is the case bit 0x20
        std::memcpy(out + i, &word, 8);
    }
    for (; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        seen |= c;
        out[i] = char(c + ((unsigned(c - 'A') < 26u) ? 32 : 0));
    }
    return (seen & kHigh) == 0;
}

bool containsBytes(const char *haystack, qsizetype size, const QByteArray &needle)
{
    return memmem(haystack, size_t(size), needle.constData(), size_t(needle.size())) != nullptr;
}

// What Qt's case folding makes of each character, found by Qt itself. Qt folds code point by
// code point, so a text folds unit by unit through a table of the basic plane, and surrogate
// pair by pair through the few characters beyond it that fold to others: many times faster
// than Qt's lookup of each character's properties (a 5 MB note took 90 ms). A surrogate in the
// basic table marks a unit that Qt folds to more than one unit (none in Qt 6.4), and the
// surrogates themselves; texts with such a unit, or with a surrogate not in a pair, are folded
// by Qt.
class FoldTable {
public:
    FoldTable() : m_units(std::size_t(kUnits))
    {
        QString all;
        all.reserve(kUnits);
        for (char32_t unit = 0; unit < kUnits; ++unit) {
            if (!QChar::isSurrogate(unit))
                all += QChar(char16_t(unit));
        }
        const QString folded = all.toCaseFolded();
        const bool unitForUnit = folded.size() == all.size();
        qsizetype next = 0;
        for (char32_t unit = 0; unit < kUnits; ++unit) {
            if (QChar::isSurrogate(unit)) {
                m_units[unit] = kAskQt;
                continue;
            }
            if (unitForUnit) {
                m_units[unit] = folded[next++].unicode();
                continue;
            }
            const QString alone = QString(QChar(char16_t(unit))).toCaseFolded();
            m_units[unit] = alone.size() == 1 ? alone[0].unicode() : kAskQt;
        }
        for (char32_t plane = kUnits; plane <= QChar::LastValidCodePoint; plane += kUnits)
            addPlane(plane);
    }

    // The folded text, or a null string when Qt must fold it.
    QString fold(const QString &text) const
    {
        QString folded(text.size(), Qt::Uninitialized);
        const auto *in = reinterpret_cast<const char16_t *>(text.constData());
        char16_t *out = reinterpret_cast<char16_t *>(folded.data());
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t unit = m_units[in[i]];
            if (!QChar::isSurrogate(unit)) {
                out[i] = unit;
                continue;
            }
            if (!QChar::isHighSurrogate(in[i]) || i + 1 == size ||
                !QChar::isLowSurrogate(in[i + 1]))
                return {};
            const char32_t codePoint =
                foldedBeyondBasicPlane(QChar::surrogateToUcs4(in[i], in[i + 1]));
            if (codePoint == kAskQtCodePoint)
                return {};
            out[i] = QChar::highSurrogate(codePoint);
            out[++i] = QChar::lowSurrogate(codePoint);
        }
        return folded;
    }

private:
    // Notes what Qt folds each code point of the plane from `first` to, where not itself.
    void addPlane(char32_t first)
    {
        QString all(2 * qsizetype(kUnits), Qt::Uninitialized);
        char16_t *pairs = reinterpret_cast<char16_t *>(all.data());
        for (char32_t c = first; c < first + kUnits; ++c) {
            *pairs++ = QChar::highSurrogate(c);
            *pairs++ = QChar::lowSurrogate(c);
        }
        const QString folded = all.toCaseFolded();
        if (folded == all)
            return;
        const auto isPair = [](QStringView text, qsizetype at) {
            return at + 1 < text.size() && text[at].isHighSurrogate() &&
                   text[at + 1].isLowSurrogate();
        };
        // Read pair by pair where every code point folded to one beyond the basic plane.
        bool pairForPair = folded.size() == all.size();
        for (qsizetype at = 0; pairForPair && at < folded.size(); at += 2)
            pairForPair = isPair(folded, at);
        for (char32_t c = first; c < first + kUnits; ++c) {
            const qsizetype at = 2 * qsizetype(c - first);
            char32_t to = kAskQtCodePoint;
            if (pairForPair) {
                to = QChar::surrogateToUcs4(folded[at], folded[at + 1]);
            } else if (const QString alone = QString::fromUcs4(&c, 1).toCaseFolded();
                       alone.size() == 2 && isPair(alone, 0)) {
                to = QChar::surrogateToUcs4(alone[0], alone[1]);
            }
            if (to != c)
                m_beyondBasicPlane.push_back({c, to});
        }
    }

    // What Qt folds a code point beyond the basic plane to (itself for most).
    char32_t foldedBeyondBasicPlane(char32_t codePoint) const
    {
        if (m_beyondBasicPlane.empty() || codePoint < m_beyondBasicPlane.front().from ||
            codePoint > m_beyondBasicPlane.back().from)
            return codePoint;
        const auto found =
            std::lower_bound(m_beyondBasicPlane.begin(), m_beyondBasicPlane.end(), codePoint,
                             [](const Folding &folding, char32_t c) { return folding.from < c; });
        return found != m_beyondBasicPlane.end() && found->from == codePoint ? found->to
                                                                             : codePoint;
    }

    static constexpr char32_t kUnits = 0x10000;
    static constexpr char16_t kAskQt = 0xD800;
    static constexpr char32_t kAskQtCodePoint = 0; // folds to other than one such code point

    struct Folding {
        char32_t from;
        char32_t to;
    };
    std::vector<char16_t> m_units;
    std::vector<Folding> m_beyondBasicPlane; // ascending
};

} // namespace

Needle prepare(const QString &needle)
{
    Needle prepared;
    prepared.text = needle;
    prepared.folded = fold(needle);
    prepared.utf8 = needle.toUtf8();
    prepared.foldedUtf8 = prepared.folded.toUtf8();
    prepared.foldedIsAscii = isAscii(prepared.foldedUtf8);
    return prepared;
}

QString fold(const QString &text)
{
    if (text.isEmpty())
        return text;
    static const FoldTable table;
    QString folded = table.fold(text);
    return folded.isNull() ? text.toCaseFolded() : folded;
}

bool contains(QStringView haystack, const Needle &needle, bool caseInsensitive)
{
    if (needle.text.isEmpty())
        return false;
    if (!caseInsensitive)
        return haystack.contains(needle.text, Qt::CaseSensitive);
    return fold(haystack.toString()).contains(needle.folded, Qt::CaseSensitive);
}

bool containsUtf8(const char *haystack, qsizetype size, const Needle &needle, bool caseInsensitive)
{
    if (needle.text.isEmpty())
        return false;
    if (!caseInsensitive)
        return containsBytes(haystack, size, needle.utf8);

    // Every character of a pure ASCII haystack folds by lowering A-Z, so it needs no decoding;
    // the needle is folded already (a needle that folds outside ASCII cannot match).
    thread_local std::string lowered;
    lowered.resize(size_t(size));
    if (lowerAscii(haystack, size, lowered.data())) {
        return needle.foldedIsAscii && containsBytes(lowered.data(), size, needle.foldedUtf8);
    }
    return fold(QString::fromUtf8(haystack, size)).contains(needle.folded);
}

} // namespace TextSearch
