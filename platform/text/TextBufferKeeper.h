#pragma once

#include <QFutureWatcher>
#include <QString>
#include <QTimer>

// Keeps a text view's exact text in a buffer of its own, with room to type into. A string of
// the text that is handed out and kept (the note a save writes it to) shares
// the buffer, and the next edit would copy the whole text then, on the main thread: tens of
// milliseconds in a large note. Instead, a buffer still shared a moment after a hand-out is
// copied on a pool thread, and the copy takes its place when it comes back, unless the text
// changed meanwhile (the edit that changed it made a copy of its own already). Copies are made
// only while the text is being edited: a text that is only read goes on sharing its giver's
// buffer, and takes no memory of its own. Main thread only.
class TextBufferKeeper {
public:
    // Keeps `text`, whose every change (and only a change) advances `changeCount`.
    TextBufferKeeper(QString &text, const quint64 &changeCount);
    ~TextBufferKeeper();
    TextBufferKeeper(const TextBufferKeeper &) = delete;
    TextBufferKeeper &operator=(const TextBufferKeeper &) = delete;

    // The capacity of a text of `length` units: room to type without reallocating.
    static qsizetype typingCapacity(qsizetype length);

    // Whether the text is being edited (on at first). Turning it on copies a shared buffer.
    void setEditing(bool editing);
    // The text was handed out: its buffer is looked at a moment later.
    void textHandedOut();
    // Copies the buffer on a pool thread now, when it is shared and the text is being edited.
    void unshare();
    // Before an edit: makes the buffer the text's own, with room for `length` units. A copy
    // under way is waited for, being nearer done than a new one.
    void makeRoomFor(qsizetype length);
    // A copy is being made.
    bool isCopying() const { return m_copying; }

private:
    void copyDone();

    QString &m_text;
    const quint64 &m_changeCount;
    bool m_editing = true;
    bool m_copying = false;          // from the copy's start until its result is looked at
    quint64 m_copiedChangeCount = 0; // the text's change count when the copy started
    QTimer m_check;
    QFutureWatcher<QString> m_copy;
};
