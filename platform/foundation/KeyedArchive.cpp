/*
 * Wraps a value in a CBOR map with a format name and version, and unwraps it only when that
 * envelope matches. Both directions share the keys and the version below, so changing one makes
 * existing archives unreadable.
 */
#include "platform/foundation/KeyedArchive.h"

#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>

namespace KeyedArchive {

namespace {
// Every archive is one CBOR map naming its format, so foreign CBOR is not taken for ours.
const QString kArchiverKey = QStringLiteral("$archiver");
const QString kArchiverName = QStringLiteral("KeyedArchive");
const QString kVersionKey = QStringLiteral("$version");
const QString kRootKey = QStringLiteral("root");
constexpr qint64 kVersion = 1;
} // namespace

QByteArray archivedData(const QVariant &root)
{
    QCborMap envelope;
    envelope.insert(kArchiverKey, kArchiverName);
    envelope.insert(kVersionKey, kVersion);
    envelope.insert(kRootKey, QCborValue::fromVariant(root));
    return envelope.toCborValue().toCbor();
}

std::optional<QVariant> unarchive(const QByteArray &data)
{
    QCborStreamReader reader(data);
    const QCborValue value = QCborValue::fromCbor(reader);
    // The offset check rejects trailing bytes: a 40-byte archive followed by one more byte stops
    // at 40, not 41.
    if (reader.lastError() != QCborError::NoError || reader.currentOffset() != data.size()
        || !value.isMap())
        return std::nullopt;
    const QCborMap envelope = value.toMap();
    // A missing version reads as 0 and fails. The root is tested by presence, because an archived
    // null is a valid result, distinct from nullopt.
    if (envelope.value(kArchiverKey).toString() != kArchiverName
        || envelope.value(kVersionKey).toInteger() != kVersion || !envelope.contains(kRootKey))
        return std::nullopt;
    return envelope.value(kRootKey).toVariant();
}

} // namespace KeyedArchive
