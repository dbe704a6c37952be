#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

// Keyed archives (drag payloads, shortcut records, the data map) as CBOR. Archivable values:
// null, bool, integers, doubles, strings, byte arrays, QVariantList and QVariantMap, nested.
namespace KeyedArchive {

QByteArray archivedData(const QVariant &root);
// The archived value, or nothing when the bytes are not a complete archive.
std::optional<QVariant> unarchive(const QByteArray &data);

} // namespace KeyedArchive
