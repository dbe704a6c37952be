#include "editor/MarkdownStylerSnapshot.h"

#include <QString>
#include <QStringEncoder>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace {

constexpr qsizetype pageBytes = 4096;

} // namespace

// The memory the UTF-8 goes into; a pool thread touching its pages shares it.
struct MarkdownStylerSnapshot::Buffer {
    QByteArray bytes; // its size is the room made; the UTF-8 fills the start of it
    std::atomic<bool> ready{false};
};

MarkdownStylerSnapshot::MarkdownStylerSnapshot(quint64 changeCount, qsizetype length,
                                               qsizetype sliceLength)
    : m_changeCount(changeCount), m_sliceLength(std::max<qsizetype>(2, sliceLength)),
      m_buffer(std::make_shared<Buffer>())
{
    // Room for the longest UTF-8 the text can have (three bytes a unit), so that it never
    // grows: growing a block of tens of megabytes copies it on the main thread. Only the pages
    // that ASCII and a slice of anything fill are touched here; a page of the rest costs its
    // fault when a slice first writes to it.
    m_buffer->bytes.resize(QStringEncoder(QStringEncoder::Utf8).requiredSpace(length));
    if (length <= m_sliceLength) {
        m_buffer->ready = true;
        return;
    }
    char *const pages = m_buffer->bytes.data();
    const qsizetype touched = std::min(m_buffer->bytes.size(), length + 3 * m_sliceLength + 4);
    QThreadPool::globalInstance()->start([buffer = m_buffer, pages, touched] {
        for (qsizetype i = 0; i < touched; i += pageBytes)
            pages[i] = 0;
        buffer->ready.store(true, std::memory_order_release);
    });
}

MarkdownStylerSnapshot::~MarkdownStylerSnapshot() = default;

QByteArray MarkdownStylerSnapshot::encode(QStringView text)
{
    MarkdownStylerSnapshot snapshot(0, text.size(), std::max<qsizetype>(2, text.size()));
    snapshot.encodeSlice(text);
    return snapshot.takeUtf8();
}

bool MarkdownStylerSnapshot::isReady() const
{
    return m_buffer->ready.load(std::memory_order_acquire);
}

bool MarkdownStylerSnapshot::encodeSlice(QStringView text)
{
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
    QByteArray &bytes = m_buffer->bytes;
    Q_ASSERT(m_size + encoder.requiredSpace(piece.size()) <= bytes.size());
    const char *end = encoder.appendToBuffer(bytes.data() + m_size, piece);
    m_size = end - bytes.constData();
}

QByteArray MarkdownStylerSnapshot::takeUtf8()
{
    QByteArray utf8 = std::move(m_buffer->bytes);
    utf8.truncate(m_size);
    m_size = 0;
    return utf8;
}
