#include "platform/text/TextBufferKeeper.h"

#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace {

// Long enough for a string read out for a moment to have been let go, short enough to be done
// before the next key after a save, most often.
constexpr int checkDelayMs = 25;

} // namespace

TextBufferKeeper::TextBufferKeeper(QString &text, const quint64 &changeCount)
    : m_text(text), m_changeCount(changeCount)
{
    m_check.setSingleShot(true);
    m_check.setInterval(checkDelayMs);
    QObject::connect(&m_check, &QTimer::timeout, &m_check, [this] { unshare(); });
    QObject::connect(&m_copy, &QFutureWatcher<QString>::finished, &m_copy, [this] { copyDone(); });
}

// The copy, if one runs, finishes on its thread and is thrown away there with its promise.
TextBufferKeeper::~TextBufferKeeper() = default;

qsizetype TextBufferKeeper::typingCapacity(qsizetype length)
{
    return length + length / 8 + 1024;
}

void TextBufferKeeper::setEditing(bool editing)
{
    m_editing = editing;
    if (editing)
        unshare();
}

void TextBufferKeeper::textHandedOut()
{
    if (!m_check.isActive())
        m_check.start();
}

void TextBufferKeeper::unshare()
{
    m_check.stop();
    if (!m_editing || m_text.isDetached() || isCopying())
        return;
    m_copying = true;
    m_copiedChangeCount = m_changeCount;
    auto promise = std::make_shared<QPromise<QString>>();
    m_copy.setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, source = m_text]() mutable {
        promise->start();
        QString copy;
        copy.reserve(typingCapacity(source.size()));
        copy.append(source);
        source = QString();
        promise->addResult(std::move(copy));
        promise->finish();
    });
}

void TextBufferKeeper::makeRoomFor(qsizetype length)
{
    if (!m_text.isDetached() && m_copying) {
        m_copy.waitForFinished();
        copyDone();
    }
    if (m_text.capacity() < length || !m_text.isDetached())
        m_text.reserve(typingCapacity(length));
}

void TextBufferKeeper::copyDone()
{
    m_copying = false;
    QFuture<QString> future = m_copy.future();
    if (!future.isValid() || future.resultCount() == 0)
        return;
    // Taken out of the future, so that the buffer is the text's alone.
    QString copy = future.takeResult();
    if (m_changeCount == m_copiedChangeCount && copy.size() == m_text.size() &&
        !m_text.isDetached())
        m_text = std::move(copy);
}
