#pragma once

#include <QFutureWatcher>
#include <QString>
#include <QTimer>

// Holds a text view's exact text in a buffer of its own, with room to type into, and never
// copies the whole text on the main thread for an edit: tens of milliseconds in a large note.
//
// A string of the text that is handed out and kept (the note a save writes it to) shares the
// buffer. A buffer still shared a moment after a hand-out is copied on a pool thread, and the
// copy takes its place when it comes back, unless the text changed meanwhile. Copies are made
// only while the text is being edited: a text that is only read goes on sharing its giver's
// buffer, and takes no memory of its own.
//
// An edit of a buffer still shared waits aside, in a patch over the buffer, until the copy
// comes back (one is started if none runs); reads of part of the text and its length see
// through the patch, and text() waits for the copy. Main thread only.
class TextBufferKeeper {
public:
    TextBufferKeeper();
    ~TextBufferKeeper();
    TextBufferKeeper(const TextBufferKeeper &) = delete;
    TextBufferKeeper &operator=(const TextBufferKeeper &) = delete;

    // The capacity of a text of `length` units: room to type without reallocating.
    static qsizetype typingCapacity(qsizetype length);

    // The whole text, every edit made in it: waits for a copy under way when edits wait
    // for it. A string taken of it and kept shares the buffer: see handOut().
    const QString &text();
    // text(), as a string kept by the caller: the buffer is looked at a moment later.
    QString handOut();
    qsizetype size() const;
    QChar at(qsizetype index) const;
    // Units [position, position + length) clamped to the text.
    QString mid(qsizetype position, qsizetype length) const;
    // Whether the units from `position` are `units`.
    bool matches(qsizetype position, QStringView units) const;

    // A new text: one moved in is kept and given room to type; one still shared is shared.
    void setText(QString text);
    // Replaces `removed` units at `position` with `inserted`.
    void replace(qsizetype position, qsizetype removed, QStringView inserted);

    // Whether the text is being edited (on at first). Turning it on copies a shared buffer.
    void setEditing(bool editing);
    // Copies the buffer on a pool thread now, when it is shared and the text is being edited.
    void unshare();
    // A copy is being made.
    bool isCopying() const { return m_copying; }
    // Edits wait for the copy.
    bool hasWaitingEdits() const { return m_patch.active; }

private:
    // The text is m_text[0, start) + units + m_text[baseEnd, end): edits not yet made in a
    // buffer of the text's own.
    struct Patch {
        bool active = false;
        qsizetype start = 0;
        qsizetype baseEnd = 0;
        QString units;
    };

    // An edit made in the buffer, made the text's own first (a copy when it is shared).
    void replaceInOwnBuffer(qsizetype position, qsizetype removed, QStringView inserted);
    void startCopy();
    void copyDone();
    // Makes the edits of the patch in the text, waiting for the copy under way.
    void settle();
    // Calls `visit` with the pieces of units [position, position + length) of the text.
    template <typename Visit>
    void forEachPiece(qsizetype position, qsizetype length, Visit &&visit) const;

    QString m_text;
    Patch m_patch;
    quint64 m_changeCount = 0; // advanced by every change of m_text
    bool m_editing = true;
    bool m_copying = false;          // from the copy's start until its result is looked at
    quint64 m_copiedChangeCount = 0; // m_changeCount when the copy started
    QTimer m_check;
    QFutureWatcher<QString> m_copy;
};
