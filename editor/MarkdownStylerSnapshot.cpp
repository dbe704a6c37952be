#include "editor/MarkdownStylerSnapshot.h"

#include <QString>
#include <QStringEncoder>

#include <algorithm>

MarkdownStylerSnapshot::MarkdownStylerSnapshot(quint64 changeCount, qsizetype sliceLength)
    : m_changeCount(changeCount), m_sliceLength(std::max<qsizetype>(2, sliceLength))
{}

QByteArray MarkdownStylerSnapshot::encode(QStringView text)
{
    MarkdownStylerSnapshot snapshot(0, std::max<qsizetype>(2, text.size()));
    snapshot.encodeSlice(text);
    return snapshot.takeUtf8();
}

bool MarkdownStylerSnapshot::encodeSlice(QStringView text)
{
    // Enough for ASCII and a slice of anything: other text grows it.
    if (m_encoded == 0)
        m_utf8.reserve(text.size() + 3 * std::min(text.size(), m_sliceLength) + 4);
    qsizetype end = std::min(text.size(), m_encoded + m_sliceLength);
    // A pair is never cut: each slice is encoded on its own.
    if (end < text.size() && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
        --end;
    if (end > m_encoded)
        append(text.mid(m_encoded, end - m_encoded));
    m_encoded = std::max(m_encoded, end);
    return m_encoded >= text.size();
}

void MarkdownStylerSnapshot::append(QStringView piece)
{
    QString withoutNul;
    if (piece.contains(QChar(u'\0'))) {
        withoutNul = piece.toString();
        withoutNul.replace(QChar(u'\0'), QChar(QChar::ReplacementCharacter));
        piece = withoutNul;
    }
    // Stateless: a lone surrogate becomes U+FFFD, a pair is whole within the piece.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const qsizetype at = m_utf8.size();
    m_utf8.resize(at + encoder.requiredSpace(piece.size()));
    const char *end = encoder.appendToBuffer(m_utf8.data() + at, piece);
    m_utf8.truncate(end - m_utf8.constData());
}
