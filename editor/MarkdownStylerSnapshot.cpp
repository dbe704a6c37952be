#include "editor/MarkdownStylerSnapshot.h"

#include <QString>
#include <QStringEncoder>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstring>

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
    : m_changeCount(changeCount), m_length(length),
      m_sliceLength(std::max<qsizetype>(2, sliceLength)), m_buffer(std::make_shared<Buffer>())
{
    // Enough for ASCII and a slice of anything; append() makes more once the text needs it.
    m_buffer->bytes.resize(length + 3 * std::min(length, m_sliceLength) + 4);
    if (length <= m_sliceLength) {
        m_buffer->ready = true;
        return;
    }
    char *const pages = m_buffer->bytes.data();
    const qsizetype size = m_buffer->bytes.size();
    QThreadPool::globalInstance()->start([buffer = m_buffer, pages, size] {
        for (qsizetype i = 0; i < size; i += pageBytes)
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
    makeRoomFor(piece.size());
    QByteArray &bytes = m_buffer->bytes;
    const char *end = encoder.appendToBuffer(bytes.data() + m_size, piece);
    m_size = end - bytes.constData();
}

void MarkdownStylerSnapshot::makeRoomFor(qsizetype units)
{
    QByteArray &bytes = m_buffer->bytes;
    const QStringEncoder encoder(QStringEncoder::Utf8);
    const qsizetype rest = m_length - m_encoded; // the units not yet in, `units` among them
    // The UTF-8 made so far foretells the rest's: past the room made, the text takes more than
    // ASCII does (emoji, CJK). Growing a block of tens of megabytes by steps would copy it on
    // the main thread each time: room for the longest UTF-8 the rest can have is made once, in a
    // new block that takes only the bytes made so far.
    const bool foretold = m_encoded > 0 && m_size + m_size * rest / m_encoded > bytes.size();
    if (!foretold && m_size + encoder.requiredSpace(units) <= bytes.size())
        return;
    QByteArray larger(m_size + encoder.requiredSpace(rest), Qt::Uninitialized);
    std::memcpy(larger.data(), bytes.constData(), std::size_t(m_size));
    bytes = std::move(larger);
}

QByteArray MarkdownStylerSnapshot::takeUtf8()
{
    QByteArray utf8 = std::move(m_buffer->bytes);
    utf8.truncate(m_size);
    m_size = 0;
    return utf8;
}
