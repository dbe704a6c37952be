#pragma once

#include "platform/foundation/MappedGrowth.h"

#include <QString>
#include <QTextCursor>

// A long text inserted into a document shown a slice at a time, between events, as one undo
// step: inserting ten megabytes at once would block for seconds. The first slice replaces the
// cursor's selection in an edit block of its own; each next slice joins that block. The
// document's buffers grow with each slice: while the insert lasts they are remapped as they grow,
// not copied.
class SlicedInsert {
public:
    // Texts longer than this are inserted so.
    static constexpr qsizetype SlicedLength = 64 * 1024;
    // About this many units go in at a time: a few milliseconds.
    static constexpr qsizetype SliceLength = 16 * 1024;

    // `text` to go in place of the selection of `cursor`; nothing is inserted yet.
    SlicedInsert(QTextCursor cursor, QString text);

    // Inserts the next slice, or the whole rest when `all`; in an edit block of its own when it
    // is the first or not `joined` (another edit came between). True once the whole text is in.
    bool insertNext(bool all, bool joined);
    bool isDone() const { return m_done == m_text.size(); }
    // After the units inserted so far.
    QTextCursor cursor() const { return m_cursor; }

private:
    QTextCursor m_cursor;
    QString m_text;
    qsizetype m_done = 0;
    MappedGrowth m_growth;
};
