#include "platform/recordstore/TextSearch.h"

#include <cstring>
#include <string>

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

bool containsBytes(const char *haystack, qsizetype size, const QByteArray &needle)
{
    return memmem(haystack, size_t(size), needle.constData(), size_t(needle.size())) != nullptr;
}

} // namespace

Needle prepare(const QString &needle)
{
    Needle prepared;
    prepared.text = needle;
    prepared.folded = needle.toCaseFolded();
    prepared.utf8 = needle.toUtf8();
    prepared.foldedUtf8 = prepared.folded.toUtf8();
    prepared.foldedIsAscii = isAscii(prepared.foldedUtf8);
    return prepared;
}

bool contains(QStringView haystack, const Needle &needle, bool caseInsensitive)
{
    if (needle.text.isEmpty())
        return false;
    if (!caseInsensitive)
        return haystack.contains(needle.text, Qt::CaseSensitive);
    return haystack.toString().toCaseFolded().contains(needle.folded, Qt::CaseSensitive);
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
    unsigned char seen = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(haystack[i]);
        seen |= c;
        lowered[size_t(i)] = char(c + ((unsigned(c - 'A') < 26u) ? 32 : 0));
    }
    if (seen < 0x80) {
        return needle.foldedIsAscii && containsBytes(lowered.data(), size, needle.foldedUtf8);
    }
    return QString::fromUtf8(haystack, size).toCaseFolded().contains(needle.folded);
}

} // namespace TextSearch
