/*
 * Actions gather in m_open until endGroup() moves them as one group to the undo stack, from a zero
 * timer or at the start of undo() and redo(). run() then plays a group back under a flag, and what
 * its actions register goes to the opposite stack.
 */
#include "platform/recordstore/UndoManager.h"

#include <QTimer>

UndoManager::UndoManager(QObject *parent) : QObject(parent)
{}

UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(std::function<void()> action)
{
    if (m_disabled > 0)
        return;
    // Actions registered during a replay must not clear this stack, or redoing one group would
    // lose the others still waiting.
    if (!m_undoing && !m_redoing && m_open.empty())
        m_redoStack.clear(); // a new change ends what could be redone
    m_open.push_back(std::move(action));
    if (!m_undoing && !m_redoing && !m_closeQueued) {
        m_closeQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_closeQueued = false;
            endGroup();
        });
    }
}

void UndoManager::endGroup()
{
    // During a replay m_open holds the inverse that run() collects itself; closing it here would
    // put it on the undo stack even while undoing.
    if (m_open.empty() || m_undoing || m_redoing)
        return;
    m_undoStack.push_back(std::move(m_open));
    m_open.clear();
    emit changed();
}

bool UndoManager::canUndo() const
{
    return !m_open.empty() || !m_undoStack.empty();
}

bool UndoManager::canRedo() const
{
    return m_open.empty() && !m_redoStack.empty();
}

void UndoManager::run(Group group, bool undoing)
{
    (undoing ? m_undoing : m_redoing) = true;
    // The actions reverse the changes in the opposite order of their registration; what they
    // register in turn becomes the group that reverses this step.
    for (auto it = group.rbegin(); it != group.rend(); ++it)
        (*it)();
    (undoing ? m_undoing : m_redoing) = false;
    Group inverse = std::move(m_open);
    m_open.clear();
    if (!inverse.empty())
        (undoing ? m_redoStack : m_undoStack).push_back(std::move(inverse));
    emit changed();
}

void UndoManager::undo()
{
    endGroup();
    if (m_undoStack.empty())
        return;
    Group group = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    run(std::move(group), true);
}

void UndoManager::redo()
{
    endGroup();
    if (m_redoStack.empty())
        return;
    Group group = std::move(m_redoStack.back());
    m_redoStack.pop_back();
    run(std::move(group), false);
}

void UndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    m_open.clear();
    emit changed();
}

void UndoManager::disableUndoRegistration()
{
    ++m_disabled;
}

void UndoManager::enableUndoRegistration()
{
    // Calls nest: after two disables, one enable leaves the count at 1 and registrations are still
    // dropped. A surplus enable changes nothing.
    if (m_disabled > 0)
        --m_disabled;
}
