/*
 * Decides at launch whether this process is the one that listens on the user's local socket. claim
 * makes the folder, takes a lock file, asks whether someone already answers, and only then removes
 * a leftover socket and listens. The lock lasts no longer than the call; afterwards the listening
 * socket itself marks the running instance. From then on acceptConnections turns each later
 * launch's request into a signal.
 */
#include "platform/shell/SingleInstance.h"

#include "platform/foundation/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// The newline lets the reader tell a whole request from a partial one.
const QByteArray kActivate = QByteArrayLiteral("activate\n");
constexpr int kConnectTimeoutMs = 1000;

// The temporary folder is shared between users, so the user id keeps them apart: user 1000 gets a
// folder ending in -1000.
QString defaultSocketPath()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath() + QStringLiteral("/jotmark-notes-%1").arg(getuid());
    else
        folder += QStringLiteral("/jotmark-notes");
    return folder + QStringLiteral("/instance.socket");
}

} // namespace

SingleInstance::SingleInstance(const QString &socketPath, QObject *parent)
    : QObject(parent), m_path(socketPath.isEmpty() ? defaultSocketPath() : socketPath)
{}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        Log::write(QStringLiteral("cannot make the folder %1 for the instance socket").arg(folder));
        return Claim::Unavailable;
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Two launches at once must not both find no instance and both listen.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    // Zero means a lock is not taken for stale because of its age.
    lock.setStaleLockTime(0);
    // Three timeouts, 3000 ms, cover the three waits of askRunningInstance in the process holding
    // the lock.
    if (!lock.tryLock(kConnectTimeoutMs * 3))
        return askRunningInstance() ? Claim::HandedOver : Claim::Unavailable;

    // Must come before removeServer, which would cut a live instance off from later launches.
    if (askRunningInstance())
        return Claim::HandedOver;

    // Nobody answers: a socket file left by a process that died is in the way.
    QLocalServer::removeServer(m_path);
    m_server = std::make_unique<QLocalServer>();
    // Takes effect only when set before listen.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        Log::write(QStringLiteral("cannot listen on %1: %2").arg(m_path, m_server->errorString()));
        m_server.reset();
        return Claim::Unavailable;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return Claim::Primary;
}

// True means that something accepted the connection. The results of the later waits are not looked
// at, so a slow instance still counts as running.
bool SingleInstance::askRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(kActivate);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    // The running instance closes the connection once it has read the request.
    socket.waitForDisconnected(kConnectTimeoutMs);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Part of a line stays buffered until the next readyRead.
            if (!socket->canReadLine())
                return;
            const QByteArray request = socket->readLine();
            // The other process is waiting for this close, so it comes before the signal, whose
            // slots may take a while.
            socket->disconnectFromServer();
            if (request == kActivate)
                emit activationRequested();
        });
    }
}
