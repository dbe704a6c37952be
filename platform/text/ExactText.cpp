#include "platform/text/ExactText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace ExactText {
namespace {

constexpr int OriginalUnitProperty = QTextFormat::UserProperty + 0x7e1;
constexpr char16_t ZeroWidthSpace = 0x200B;
constexpr char16_t LineSeparator = 0x2028;

bool needsStandIn(const QString &text, qsizetype i)
{
    const char16_t u = text[i].unicode();
    if (u < 0x20)
        return u != u'\t' && u != u'\n';
    if (u >= 0x7F && u <= 0x9F)
        return true;
    if (u == 0x2029 || u == 0xFFFC || u == 0xFFFE || u == 0xFFFF || (u >= 0xFDD0 && u <= 0xFDEF))
        return true;
    if (QChar::isHighSurrogate(u))
        return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
    if (QChar::isLowSurrogate(u))
        return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

QTextCharFormat standInFormat(char16_t unit)
{
    QTextCharFormat format;
    format.setProperty(OriginalUnitProperty, int(unit));
    return format;
}

} // namespace

bool isStandInFormat(const QTextFormat &format)
{
    return format.hasProperty(OriginalUnitProperty);
}

void insert(QTextCursor &cursor, const QString &text)
{
    const QTextCharFormat plain;
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!needsStandIn(text, i))
            continue;
        if (i > runStart)
            cursor.insertText(text.mid(runStart, i - runStart), plain);
        const char16_t u = text[i].unicode();
        const bool lineBreak =
            (u == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')) || u == 0x2029;
        cursor.insertText(QString(QChar(lineBreak ? LineSeparator : ZeroWidthSpace)),
                          standInFormat(u));
        runStart = i + 1;
    }
    if (runStart < text.size())
        cursor.insertText(runStart == 0 ? text : text.mid(runStart), plain);
}

QString read(const QTextDocument &document, qsizetype position, qsizetype length)
{
    QString out;
    const qsizetype end = position + length;
    if (length <= 0)
        return out;
    out.reserve(length);
    for (QTextBlock block = document.findBlock(int(position));
         block.isValid() && block.position() < end; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const qsizetype fs = fragment.position();
            const qsizetype fe = fs + fragment.length();
            if (fe <= position)
                continue;
            if (fs >= end)
                break;
            const qsizetype from = std::max(fs, position);
            const qsizetype to = std::min(fe, end);
            QString piece = fragment.text().mid(from - fs, to - from);
            const QTextCharFormat format = fragment.charFormat();
            if (isStandInFormat(format)) {
                // Only stand-in characters take the original unit: text typed next to a
                // stand-in may have inherited its format.
                const QChar unit(char16_t(format.intProperty(OriginalUnitProperty)));
                for (QChar &c : piece) {
                    if (c == QChar(ZeroWidthSpace) || c == QChar(LineSeparator))
                        c = unit;
                }
            }
            out += piece;
        }
        const qsizetype separator = block.position() + block.length() - 1;
        if (separator >= position && separator < end && block.next().isValid())
            out += u'\n';
    }
    return out;
}

QString readAll(const QTextDocument &document)
{
    return read(document, 0, document.characterCount() - 1);
}

} // namespace ExactText
