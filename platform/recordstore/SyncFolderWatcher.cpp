/*
 * Runs a scan callback on a worker thread and keeps a directory watcher in step with the folders a
 * second callback names. The watcher and both timers are made and used on that thread, so they
 * need no locks. Change notices and scanSoon() restart the quiet timer, the rescan timer fires by
 * itself, and both lead to runScan().
 */
#include "platform/recordstore/SyncFolderWatcher.h"

#include <QFileSystemWatcher>
#include <QSet>
#include <QThread>
#include <QTimer>

namespace {

// Each new notice restarts this wait: notices at 0, 100 and 200 ms give one scan at about 350 ms.
const int kQuietMs = 150;

} // namespace

SyncFolderWatcher::SyncFolderWatcher(std::function<void()> scan,
                                     std::function<QStringList()> folders, int rescanIntervalMs)
    : m_scan(std::move(scan)), m_folders(std::move(folders)), m_rescanIntervalMs(rescanIntervalMs)
{}

SyncFolderWatcher::~SyncFolderWatcher()
{
    if (!m_thread)
        return;
    m_thread->quit();
    // The event loop can end only once a running scan returns, so both callbacks must stay usable
    // until wait() is over.
    m_thread->wait();
    delete m_thread;
}

void SyncFolderWatcher::start()
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("sync folder"));
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, [this] {
        m_watcher = new QFileSystemWatcher(m_worker);
        m_quiet = new QTimer(m_worker);
        m_quiet->setSingleShot(true);
        m_quiet->setInterval(kQuietMs);
        m_rescan = new QTimer(m_worker);
        m_rescan->setInterval(m_rescanIntervalMs);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_quiet,
                qOverload<>(&QTimer::start));
        connect(m_quiet, &QTimer::timeout, m_worker, [this] { runScan(); });
        connect(m_rescan, &QTimer::timeout, m_worker, [this] { runScan(); });
        m_rescan->start();
        runScan();
    });
}

void SyncFolderWatcher::scanSoon()
{
    QMetaObject::invokeMethod(m_worker, [this] {
        if (m_quiet)
            m_quiet->start();
    });
}

void SyncFolderWatcher::runScan()
{
    m_scan();
    watchFolders();
}

void SyncFolderWatcher::watchFolders()
{
    const QStringList wanted = m_folders();
    // Comparing with the watcher's own list also re-adds a folder that was deleted and made again,
    // since Qt drops deleted directories from it.
    const QStringList watched = m_watcher->directories();
    const QSet<QString> wantedSet(wanted.begin(), wanted.end());
    QStringList added;
    for (const QString &folder : wanted) {
        if (!watched.contains(folder))
            added.append(folder);
    }
    QStringList removed;
    for (const QString &folder : watched) {
        if (!wantedSet.contains(folder))
            removed.append(folder);
    }
    if (!removed.isEmpty())
        m_watcher->removePaths(removed);
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}
