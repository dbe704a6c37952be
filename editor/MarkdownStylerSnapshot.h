#pragma once

#include <QByteArray>
#include <QStringView>

#include <memory>

// The text a parse reads: NUL-terminated UTF-8 of a text view's text, made on the main thread
// a slice at a time between events. A worker handed a share of the view's buffer to convert
// instead would hold it while it converts, and a key typed meanwhile would copy the whole text
// on the main thread (tens of milliseconds in a large note). Here nothing but the view ever
// holds its buffer, and a slice costs a fraction of a millisecond. The memory a large text's
// UTF-8 goes into is first touched on a pool thread: its page faults cost several times what
// the encoding does.
//
// NUL-terminated UTF-8 would end at the first U+0000, so each one goes in as U+FFFD, and so
// does a lone surrogate: one code point each, so that every later position stays in place.
class MarkdownStylerSnapshot {
public:
    static constexpr qsizetype defaultSliceLength = 256 * 1024;

    // Of a text of `length` units whose change count is `changeCount`, `sliceLength` units a
    // slice.
    MarkdownStylerSnapshot(quint64 changeCount, qsizetype length,
                           qsizetype sliceLength = defaultSliceLength);
    ~MarkdownStylerSnapshot();
    MarkdownStylerSnapshot(const MarkdownStylerSnapshot &) = delete;
    MarkdownStylerSnapshot &operator=(const MarkdownStylerSnapshot &) = delete;

    // The whole of `text` at once.
    static QByteArray encode(QStringView text);

    quint64 changeCount() const { return m_changeCount; }
    // The memory for the UTF-8 is ready for slices.
    bool isReady() const;
    // Adds the next slice of `text`, the same text at every call; true once all of it is in.
    // Only once ready.
    bool encodeSlice(QStringView text);
    // The UTF-8 made so far, taken out.
    QByteArray takeUtf8();

private:
    struct Buffer;
    void append(QStringView piece);
    // Room for `units` more units of the text.
    void makeRoomFor(qsizetype units);

    quint64 m_changeCount;
    qsizetype m_length; // units of the text
    qsizetype m_sliceLength;
    qsizetype m_encoded = 0; // units of the text encoded so far
    qsizetype m_size = 0;    // bytes of UTF-8 made so far
    std::shared_ptr<Buffer> m_buffer;
};
