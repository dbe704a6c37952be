#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class ManagedObjectModel;

// One stored value that a change log carries: an attribute in its stored form (an invalid
// QVariant for none) or a to-one relationship as the destination's record identity (a QString,
// or invalid for none).
struct SyncPropertyValue {
    QString name;
    QVariant value;
    qint64 clock = 0; // the edit's clock; 0 means the log's own clock
};

// What one log says of one record, named by its identity, which is the same on every computer.
struct SyncRecordChange {
    enum class Kind { Upsert, Delete };
    Kind kind = Kind::Upsert;
    QString entity;
    QString identity;
    QList<SyncPropertyValue> values; // Upsert: the properties written
    qint64 clock = 0;                // Delete: the edit's clock; 0 means the log's own clock
};

// The changes one device saved in one save (a change log), or every change of its logs up to
// one sequence that still holds (a snapshot, which replaces those logs).
struct SyncChangeLog {
    enum class Kind { Changes, Snapshot };
    Kind kind = Kind::Changes;
    QString device;
    // A change log's place among its device's logs, from 1; a snapshot's last log.
    qint64 sequence = 0;
    // The logical clock of the save: later than every edit the device had seen.
    qint64 clock = 0;
    // For each other device, the last of its logs this device had applied before saving.
    QHash<QString, qint64> seen;
    QList<SyncRecordChange> changes;

    qint64 clockOf(const SyncPropertyValue &value) const
    {
        return value.clock ? value.clock : clock;
    }
    qint64 clockOf(const SyncRecordChange &change) const
    {
        return change.clock ? change.clock : clock;
    }
};

// The file form of change logs: a signature, a SHA-256 checksum of the payload and the
// payload in CBOR, so a file that is cut short or damaged is recognised and never applied.
namespace SyncLogFormat {

inline constexpr char ContentFolderName[] = "JotmarkCloudData";

QByteArray encode(const SyncChangeLog &log, const ManagedObjectModel &model);
// The log in `data`, or nothing with the reason in `problem`. Values are read by the types of
// `model`; entities and properties it does not know are left out.
std::optional<SyncChangeLog> decode(const QByteArray &data, const ManagedObjectModel &model,
                                    QString *problem);

// "000000000042.jmlog" for a change log, "snapshot-000000000042.jmsnap" for a snapshot.
QString fileName(SyncChangeLog::Kind kind, qint64 sequence);
// The kind and sequence a file name gives, or nothing for any other file.
std::optional<std::pair<SyncChangeLog::Kind, qint64>> parseFileName(const QString &name);

// Writes `data` under a temporary name in the same folder, flushes it to the disk and renames
// it to `path`, so the file is never seen half written.
bool writeAtomically(const QString &path, const QByteArray &data, QString *problem);

} // namespace SyncLogFormat
