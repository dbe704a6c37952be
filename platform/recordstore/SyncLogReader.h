#pragma once

#include "platform/recordstore/SyncChangeLog.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>

class ManagedObjectModel;

// Finds the other devices' logs in the synced folder that are not applied yet. Each device's
// logs are taken in sequence order from the first one not applied; one that is missing, half
// there or damaged holds back that device's later logs (it is reported in the log once, and
// read again at the next scan) and never the other devices'. A device whose early logs were
// compacted away is read from its snapshot. Used on one thread.
class SyncLogReader {
public:
    SyncLogReader(std::shared_ptr<const ManagedObjectModel> model, QString contentFolder,
                  QString ownDevice);

    // The pending logs, at most `limit`, in an order that applies a device's logs in
    // sequence and every log after the logs it saw.
    QList<SyncChangeLog> pendingLogs(const QHash<QString, qint64> &applied, int limit);
    // The folders to watch: the content folder and each device's.
    QStringList folders() const;

private:
    bool read(const QString &path, SyncChangeLog::Kind kind, qint64 sequence, const QString &device,
              SyncChangeLog *log);

    std::shared_ptr<const ManagedObjectModel> m_model;
    QString m_contentFolder;
    QString m_ownDevice;
    QSet<QString> m_reported; // broken files already reported, by path, size and time
};
