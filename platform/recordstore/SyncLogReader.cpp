/*
 * Scans the synced folder for the logs other devices wrote and returns the ones not applied yet,
 * decoded and sorted. pendingLogs goes through one device folder at a time, picks files by the
 * kind and sequence in their names, and has read decode each one and check it. Progress lives in
 * the caller's map of applied sequences; the only state kept between scans is the set of failures
 * already reported, so a file that could not be read is simply tried again.
 */
#include "platform/recordstore/SyncLogReader.h"

#include "platform/foundation/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>

SyncLogReader::SyncLogReader(std::shared_ptr<const ManagedObjectModel> model, QString contentFolder,
                             QString ownDevice)
    : m_model(std::move(model)), m_contentFolder(std::move(contentFolder)),
      m_ownDevice(std::move(ownDevice))
{}

QStringList SyncLogReader::folders() const
{
    QStringList result{m_contentFolder};
    const QDir content(m_contentFolder);
    for (const QString &name : content.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name != m_ownDevice)
            result.append(content.filePath(name));
    }
    return result;
}

bool SyncLogReader::read(const QString &path, SyncChangeLog::Kind kind, qint64 sequence,
                         const QString &device, SyncChangeLog *log)
{
    QFile file(path);
    QString problem;
    std::optional<SyncChangeLog> decoded;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        decoded = SyncLogFormat::decode(file.readAll(), *m_model, &problem);
        // The name decides when a file is applied, so the content has to agree with it. A copy of
        // log 7 stored under the name of log 8 would otherwise be taken as the next log.
        if (decoded &&
            (decoded->device != device || decoded->sequence != sequence || decoded->kind != kind)) {
            problem = QStringLiteral("its content does not match its name");
            decoded.reset();
        }
    }
    if (decoded) {
        *log = std::move(*decoded);
        return true;
    }
    const QFileInfo info(path);
    // Size and time are part of the key, so a file still being copied is reported again when it
    // has changed, and an unchanged one only once.
    const QString state = QStringLiteral("%1 %2 %3")
                              .arg(path)
                              .arg(info.size())
                              .arg(info.lastModified().toMSecsSinceEpoch());
    if (!m_reported.contains(state)) {
        m_reported.insert(state);
        Log::write(QStringLiteral("sync: skipping the change log %1 until it is whole: %2")
                       .arg(path, problem));
    }
    return false;
}

QList<SyncChangeLog> SyncLogReader::pendingLogs(const QHash<QString, qint64> &applied, int limit)
{
    QList<SyncChangeLog> result;
    const QDir content(m_contentFolder);
    for (const QString &device : content.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (device == m_ownDevice || result.size() >= limit)
            continue;
        const QDir folder(content.filePath(device));
        std::map<qint64, QString> logs;
        qint64 snapshot = 0;
        for (const QString &name : folder.entryList(QDir::Files)) {
            const auto parsed = SyncLogFormat::parseFileName(name);
            if (!parsed)
                continue;
            if (parsed->first == SyncChangeLog::Kind::Snapshot)
                snapshot = std::max(snapshot, parsed->second);
            else
                logs.emplace(parsed->second, name);
        }
        // A device not in the map gives 0, so reading starts at sequence 1.
        qint64 next = applied.value(device) + 1;
        // Logs compacted away are read from the snapshot that holds them.
        if (snapshot >= next && !logs.count(next)) {
            SyncChangeLog log;
            if (!read(folder.filePath(
                          SyncLogFormat::fileName(SyncChangeLog::Kind::Snapshot, snapshot)),
                      SyncChangeLog::Kind::Snapshot, snapshot, device, &log))
                continue;
            result.append(std::move(log));
            next = snapshot + 1;
        }
        // Stops at the first gap: of logs 9, 10 and 12 only 9 and 10 are taken.
        for (auto it = logs.find(next);
             it != logs.end() && it->first == next && result.size() < limit; ++it, ++next) {
            SyncChangeLog log;
            if (!read(folder.filePath(it->second), SyncChangeLog::Kind::Changes, next, device,
                      &log))
                break;
            result.append(std::move(log));
        }
    }
    // Snapshots first; then by clock, which orders each device's logs by sequence and puts
    // every log after the logs its device had seen.
    std::stable_sort(result.begin(), result.end(),
                     [](const SyncChangeLog &a, const SyncChangeLog &b) {
                         const bool aSnapshot = a.kind == SyncChangeLog::Kind::Snapshot;
                         const bool bSnapshot = b.kind == SyncChangeLog::Kind::Snapshot;
                         if (aSnapshot != bSnapshot)
                             return aSnapshot;
                         // Equal clocks of two devices are ordered by identifier, so the result
                         // does not depend on the order of the folder listing.
                         if (a.clock != b.clock)
                             return a.clock < b.clock;
                         return a.device < b.device;
                     });
    return result;
}
