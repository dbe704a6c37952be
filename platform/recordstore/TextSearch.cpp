#include "platform/recordstore/TextSearch.h"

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

// What Qt's case folding makes of each UTF-16 unit outside the surrogates, found by Qt itself.
// Qt folds code point by code point, so a text without surrogates folds unit by unit through
// this table, many times faster than Qt's lookup of each character's properties (a 5 MB note
// took 90 ms). A surrogate in the table marks a unit that Qt folds to more than one unit (none
// in Qt 6.4), and the surrogates themselves: texts with them are folded by Qt.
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
    }

    // The folded text, or a null string when Qt must fold it.
    QString fold(const QString &text) const
    {
        QString folded(text.size(), Qt::Uninitialized);
        const auto *in = reinterpret_cast<const char16_t *>(text.constData());
        char16_t *out = reinterpret_cast<char16_t *>(folded.data());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t unit = m_units[in[i]];
            if (QChar::isSurrogate(unit))
                return {};
            out[i] = unit;
        }
        return folded;
    }

private:
    static constexpr char32_t kUnits = 0x10000;
    static constexpr char16_t kAskQt = 0xD800;
    std::vector<char16_t> m_units;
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
