/*
 * Keeps a second process out of a store by holding flock on a file beside it, and uses that file's
 * content to tell whether the last holder closed the store. Acquiring first looks for a lock this
 * process already holds, then locks the file, reads the old mark and writes its own. Releasing the
 * last shared reference clears the mark, deletes the file or leaves it marked.
 */
#include "platform/recordstore/StoreLock.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char kOpenMark[] = "open";

std::mutex &registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The locks this process holds, by lock file; coordinators of one process share them.
std::map<QString, std::weak_ptr<StoreLock>> &registry()
{
    static std::map<QString, std::weak_ptr<StoreLock>> locks;
    return locks;
}

StoreError systemError(int number, const QString &what)
{
    StoreError::Code code = StoreError::IoError;
    if (number == EACCES || number == EPERM || number == EROFS)
        code = StoreError::PermissionDenied;
    else if (number == ENOSPC || number == EDQUOT)
        code = StoreError::DiskFull;
    return {code, QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(strerror(number)))};
}

} // namespace

Result<std::shared_ptr<StoreLock>> StoreLock::acquire(const QString &storePath)
{
    const QString path = QFileInfo(storePath).absoluteFilePath() + QStringLiteral(".lock");
    // Held until return, so two threads cannot both miss the registry; flock would refuse the
    // second descriptor even within one process.
    std::lock_guard guard(registryMutex());
    if (std::shared_ptr<StoreLock> held = registry()[path].lock())
        return held;

    const QByteArray native = QFile::encodeName(path);
    const bool created = !QFileInfo::exists(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return systemError(errno, QStringLiteral("cannot lock %1").arg(storePath));
    const auto fail = [&](StoreError error) {
        ::close(fd);
        return error;
    };
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return fail({StoreError::InUse,
                         QStringLiteral("the notes file %1 is in use by another Jotmark Notes "
                                        "process; one program at a time can use it")
                             .arg(storePath)});
        return fail(systemError(errno, QStringLiteral("cannot lock %1").arg(storePath)));
    }
    char mark[sizeof kOpenMark] = {};
    // Only the first four bytes count: "open 4242" left by an earlier holder means unclean, an
    // empty file means clean. This must come before the truncation below.
    const ssize_t read = ::pread(fd, mark, sizeof mark - 1, 0);
    const bool unclean = read == ssize_t(sizeof mark - 1) && std::strcmp(mark, kOpenMark) == 0;
    const QByteArray content = QByteArray(kOpenMark) + ' ' + QByteArray::number(::getpid()) + '\n';
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, content.constData(), size_t(content.size()), 0) != content.size() ||
        ::fdatasync(fd) != 0) {
        // Saved first, because unlink and close may change errno.
        const int number = errno;
        if (created)
            ::unlink(native.constData());
        return fail(systemError(number, QStringLiteral("cannot lock %1").arg(storePath)));
    }
    std::shared_ptr<StoreLock> lock(new StoreLock);
    lock->m_path = path;
    lock->m_fd = fd;
    lock->m_unclean = unclean;
    lock->m_created = created;
    // The registry holds a weak reference, so the lock ends with its last user.
    registry()[path] = lock;
    return lock;
}

StoreLock::~StoreLock()
{
    if (m_fd < 0)
        return;
    {
        std::lock_guard guard(registryMutex());
        registry().erase(m_path);
    }
    // Keeping the mark wins over removing the file. Either change happens before close, while the
    // lock still keeps other processes out.
    if (m_keepMark) {
        // The next open checks the store again.
    } else if (m_removeOnRelease) {
        ::unlink(QFile::encodeName(m_path).constData());
    } else if (::ftruncate(m_fd, 0) == 0) {
        ::fdatasync(m_fd); // closed cleanly: the next open need not check the file
    }
    ::close(m_fd); // releases the lock
}
