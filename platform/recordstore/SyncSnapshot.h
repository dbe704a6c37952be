#pragma once

#include "platform/recordstore/StoreError.h"
#include "platform/recordstore/SyncChangeLog.h"

#include <QHash>
#include <QString>

#include <optional>

class ManagedObjectModel;
class SqliteStore;

namespace SyncSnapshot {

// Everything of this device's logs that still holds, read from the store: each record
// property whose value this device wrote last, with its clock, and each record it deleted.
// Its sequence is this device's last log. Run inside a read transaction.
std::optional<SyncChangeLog> build(SqliteStore &store, const ManagedObjectModel &model,
                                   StoreError *error);

// The file in which a device tells the others how far it has applied their logs.
inline constexpr char AppliedFileName[] = "applied.jmstate";
QByteArray encodeApplied(const QString &device, const QHash<QString, qint64> &applied);
// How far the device that wrote `data` has applied the logs of `of`, or nothing.
std::optional<qint64> appliedOf(const QByteArray &data, const QString &of);

} // namespace SyncSnapshot
