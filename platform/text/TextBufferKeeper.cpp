/*
 * Keeps edits cheap by choosing between two routes: a buffer that is unshared or short is edited
 * in place, and a long shared one is left alone while a single patch gathers the edits over it. A
 * pool thread copies the shared buffer, and copyDone() writes the patch into that copy and swaps
 * it in. settle() forces the same outcome at once for callers that need one whole string.
 * m_changeCount ties each copy to the m_text it was taken from.
 */
#include "platform/text/TextBufferKeeper.h"

#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Long enough for a string read out for a moment to have been let go, short enough to be done
// before the next key after a save, most often.
constexpr int checkDelayMs = 25;
// A shared buffer shorter than this is copied for an edit at once: it takes microseconds.
constexpr qsizetype patchedFromLength = 64 * 1024;
// An edit that would join the patch across more unchanged units than this waits for the copy.
constexpr qsizetype patchGapLimit = 64 * 1024;

} // namespace

TextBufferKeeper::TextBufferKeeper()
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

const QString &TextBufferKeeper::text()
{
    settle();
    return m_text;
}

QString TextBufferKeeper::handOut()
{
    settle();
    // A running timer isn't restarted, so frequent hand-outs can't keep putting the check off.
    if (!m_check.isActive())
        m_check.start();
    return m_text;
}

// With 100000 units, replacing 3 at 10 by 5 gives start 10, baseEnd 13 and a size of 100000 - 3 +
// 5 = 100002.
qsizetype TextBufferKeeper::size() const
{
    if (!m_patch.active)
        return m_text.size();
    return m_text.size() - (m_patch.baseEnd - m_patch.start) + m_patch.units.size();
}

template <typename Visit>
void TextBufferKeeper::forEachPiece(qsizetype position, qsizetype length, Visit &&visit) const
{
    const QStringView text(m_text);
    const qsizetype end = position + length;
    if (!m_patch.active) {
        visit(text.mid(position, length));
        return;
    }
    const qsizetype patchEnd = m_patch.start + m_patch.units.size();
    if (position < m_patch.start)
        visit(text.mid(position, std::min(end, m_patch.start) - position));
    const qsizetype from = std::max(position, m_patch.start);
    const qsizetype to = std::min(end, patchEnd);
    if (from < to)
        visit(QStringView(m_patch.units).mid(from - m_patch.start, to - from));
    // Past the patch, indexes shift by baseEnd - patchEnd: with start 10, baseEnd 13 and 5 patch
    // units, unit 20 is m_text[18].
    const qsizetype after = std::max(position, patchEnd);
    if (after < end)
        visit(text.mid(after - patchEnd + m_patch.baseEnd, end - after));
}

// Nothing is clamped here, unlike in mid(): `index` must be below size().
QChar TextBufferKeeper::at(qsizetype index) const
{
    QChar unit;
    forEachPiece(index, 1, [&unit](QStringView piece) { unit = piece.front(); });
    return unit;
}

QString TextBufferKeeper::mid(qsizetype position, qsizetype length) const
{
    const qsizetype size = this->size();
    position = std::clamp<qsizetype>(position, 0, size);
    length = std::clamp<qsizetype>(length, 0, size - position);
    if (!m_patch.active)
        return m_text.mid(position, length);
    QString units;
    units.reserve(length);
    forEachPiece(position, length, [&units](QStringView piece) { units.append(piece); });
    return units;
}

bool TextBufferKeeper::matches(qsizetype position, QStringView units) const
{
    if (position < 0 || position + units.size() > size())
        return false;
    bool same = true;
    qsizetype compared = 0;
    forEachPiece(position, units.size(), [&](QStringView piece) {
        same = same && piece == units.mid(compared, piece.size());
        compared += piece.size();
    });
    return same;
}

void TextBufferKeeper::setText(QString text)
{
    m_text = std::move(text);
    m_patch = Patch();
    // Makes copyDone() drop a copy of the previous text that is still under way.
    ++m_changeCount;
    if (m_text.isDetached())
        m_text.reserve(typingCapacity(m_text.size()));
}

void TextBufferKeeper::replace(qsizetype position, qsizetype removed, QStringView inserted)
{
    if (!m_patch.active) {
        if (m_text.isDetached() || m_text.size() < patchedFromLength) {
            replaceInOwnBuffer(position, removed, inserted);
            return;
        }
        // m_text and m_changeCount stay as they are, so a copy already running from this text
        // still fits.
        m_patch = {true, position, position + removed, inserted.toString()};
    } else {
        const qsizetype patchEnd = m_patch.start + m_patch.units.size();
        const qsizetype from = std::min(m_patch.start, position);
        const qsizetype to = std::max(patchEnd, position + removed);
        // Counts the unchanged units between patch and edit; it is negative where they overlap.
        // After settle() no patch is left, so the repeated call takes the first branch.
        if (to - from - m_patch.units.size() - removed > patchGapLimit) {
            settle();
            replace(position, removed, inserted);
            return;
        }
        // Read through the old patch, so this must come before its fields change. With a patch
        // over 10 to 15 and baseEnd 13, removing 2 at 20 widens it to 10 to 22, and baseEnd grows
        // by 7 to 20.
        QString units = mid(from, to - from);
        units.replace(position - from, removed, inserted.data(), inserted.size());
        m_patch.baseEnd += to - patchEnd;
        m_patch.start = from;
        m_patch.units = std::move(units);
    }
    if (!m_copying)
        startCopy();
}

void TextBufferKeeper::replaceInOwnBuffer(qsizetype position, qsizetype removed,
                                          QStringView inserted)
{
    const qsizetype length = m_text.size() - removed + inserted.size();
    // reserve() also detaches a shared string, so the replacement below can't reach the other
    // holders' text.
    if (m_text.capacity() < length || !m_text.isDetached())
        m_text.reserve(typingCapacity(length));
    m_text.replace(position, removed, inserted.data(), inserted.size());
    ++m_changeCount;
}

void TextBufferKeeper::setEditing(bool editing)
{
    m_editing = editing;
    if (editing)
        unshare();
}

void TextBufferKeeper::unshare()
{
    m_check.stop();
    if (!m_editing || m_text.isDetached() || m_copying)
        return;
    startCopy();
}

void TextBufferKeeper::startCopy()
{
    m_copying = true;
    m_copiedChangeCount = m_changeCount;
    auto promise = std::make_shared<QPromise<QString>>();
    m_copy.setFuture(promise->future());
    // `source` holds its own reference: an edit made meanwhile detaches m_text and leaves what the
    // worker reads unchanged.
    QThreadPool::globalInstance()->start([promise, source = m_text]() mutable {
        promise->start();
        QString copy;
        copy.reserve(typingCapacity(source.size()));
        copy.append(source);
        // Let go before the result is published, so that the worker's share doesn't make m_text
        // look shared in copyDone().
        source = QString();
        promise->addResult(std::move(copy));
        promise->finish();
    });
}

// Runs from the finished signal or straight from settle(). In the latter case the signal can still
// arrive afterwards, and finds the result already taken.
void TextBufferKeeper::copyDone()
{
    m_copying = false;
    QFuture<QString> future = m_copy.future();
    if (!future.isValid() || future.resultCount() == 0)
        return;
    // Taken out of the future, so that the buffer is the text's alone.
    QString copy = future.takeResult();
    if (m_changeCount != m_copiedChangeCount || copy.size() != m_text.size())
        return;
    // With no patch, the copy is needed only if the buffer is still shared; otherwise m_text
    // already has it alone and the copy is dropped.
    if (m_patch.active) {
        copy.replace(m_patch.start, m_patch.baseEnd - m_patch.start, m_patch.units);
        m_patch = Patch();
        m_text = std::move(copy);
        ++m_changeCount;
    } else if (!m_text.isDetached()) {
        m_text = std::move(copy);
    }
}

void TextBufferKeeper::settle()
{
    if (!m_patch.active)
        return;
    if (m_copying) {
        m_copy.waitForFinished();
        copyDone();
    }
    if (!m_patch.active)
        return;
    // No copy fits the patch: the edits are made here.
    const Patch patch = std::exchange(m_patch, Patch());
    // Reached when no copy was running or its result was refused; this copies on the calling
    // thread if the buffer is still shared.
    replaceInOwnBuffer(patch.start, patch.baseEnd - patch.start, patch.units);
}
