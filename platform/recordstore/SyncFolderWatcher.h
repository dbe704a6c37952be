#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QFileSystemWatcher;
class QThread;
class QTimer;

// Runs `scan` on a thread of its own whenever the watched folders change (after a short
// quiet time, since sync engines write through temporary names) and on a timer, because
// file-change notices can be missed on network and synced folders. `folders` is asked
// after each scan for the folders to watch.
class SyncFolderWatcher : public QObject {
    Q_OBJECT
public:
    SyncFolderWatcher(std::function<void()> scan, std::function<QStringList()> folders,
                      int rescanIntervalMs);
    // Stops the thread, after a scan in progress.
    ~SyncFolderWatcher() override;

    // Starts watching, with a first scan at once.
    void start();
    // Asks for a scan soon (from any thread).
    void scanSoon();

private:
    void runScan();
    void watchFolders();

    std::function<void()> m_scan;
    std::function<QStringList()> m_folders;
    int m_rescanIntervalMs;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr; // lives on m_thread; parent of the watcher and timers
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_quiet = nullptr;
    QTimer *m_rescan = nullptr;
};
