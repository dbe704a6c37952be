/*
 * Passes a stored text on in slices, front to back, with m_done as the index of the next unit.
 */
#include "platform/text/SlicedInsert.h"

#include "platform/text/ExactText.h"
#include "platform/text/SlicedLoad.h"

SlicedInsert::SlicedInsert(QTextCursor cursor, QString text)
    : m_cursor(std::move(cursor)), m_text(std::move(text)),
      m_growth(std::size_t(m_text.size()) * sizeof(QChar))
{}

bool SlicedInsert::insertNext(bool all, bool joined)
{
    if (isDone())
        return true;
    const qsizetype end = all ? m_text.size() : SlicedLoad::sliceEnd(m_text, m_done, SliceLength);
    // Before the first slice there is no block to join, so `joined` counts only from the second.
    if (joined && m_done > 0)
        m_cursor.joinPreviousEditBlock();
    else
        m_cursor.beginEditBlock();
    ExactText::insert(m_cursor, m_text.mid(m_done, end - m_done));
    m_cursor.endEditBlock();
    m_done = end;
    return isDone();
}
