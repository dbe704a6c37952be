#pragma once

#include "platform/recordstore/StoreResult.h"

#include <QString>

#include <memory>

// The one-writer lock of a store file: an exclusive lock on "<store>.lock" beside it, held
// while the store is open and shared by the coordinators of one process, so that a second
// process is refused instead of writing into the same file. The lock file also says whether
// the process that held it last ended without closing the store, so that the file can be
// checked before it is used. The system drops the lock of a process that dies.
class StoreLock {
public:
    static Result<std::shared_ptr<StoreLock>> acquire(const QString &storePath);
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    bool previousHolderEndedUncleanly() const { return m_unclean; }
    // Removes the lock file on release when this lock made it (an open that failed leaves
    // the folder as it found it).
    void removeFileOnRelease() { m_removeOnRelease = m_created; }
    // Leaves the file marked as not closed cleanly, so the next open checks the store again
    // (it was found damaged).
    void keepUncleanMark() { m_keepMark = true; }

private:
    StoreLock() = default;

    QString m_path;
    int m_fd = -1;
    bool m_unclean = false;
    bool m_created = false;
    bool m_removeOnRelease = false;
    bool m_keepMark = false;
};
