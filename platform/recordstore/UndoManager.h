#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// Undo and redo of record changes. Changes registered during one turn of the event loop form
// one undo group; undoing a group registers its inverse as a redo group.
class UndoManager : public QObject {
    Q_OBJECT
public:
    explicit UndoManager(QObject *parent = nullptr);
    ~UndoManager() override;

    // Registers the action that reverses a change just made. While undoing, it becomes part
    // of the redo group; while redoing or otherwise, part of the undo group.
    void registerUndo(std::function<void()> action);

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }
    void removeAllActions();

    // Closes the open group now (otherwise it closes at the next event-loop turn).
    void endGroup();
    // While disabled, registrations are dropped (merges, rollbacks).
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }

signals:
    void changed();

private:
    using Group = std::vector<std::function<void()>>;
    void run(Group group, bool undoing);

    std::vector<Group> m_undoStack;
    std::vector<Group> m_redoStack;
    Group m_open;
    bool m_closeQueued = false;
    bool m_undoing = false;
    bool m_redoing = false;
    int m_disabled = 0;
};
