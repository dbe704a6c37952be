/*
 * Writes a record's identifier as a URI and reads permanent ones back; temporary URIs are written
 * but never parsed.
 */
#include "platform/recordstore/ManagedObjectID.h"

#include <QRegularExpression>

namespace {
// parseURI spells this scheme out again, so change both together.
const QString kScheme = QStringLiteral("jotmark-record");
}

ManagedObjectID::ManagedObjectID(QString storeIdentifier, QString entityName, qint64 key,
                                 qint64 temporaryKey)
    : m_store(std::move(storeIdentifier)), m_entity(std::move(entityName)), m_key(key),
      m_temporaryKey(temporaryKey)
{}

QString ManagedObjectID::URIRepresentation() const
{
    if (!isValid())
        return {};
    if (isTemporaryID())
        return QStringLiteral("%1://%2/%3/t%4").arg(kScheme, m_store, m_entity).arg(m_temporaryKey);
    return QStringLiteral("%1://%2/%3/p%4").arg(kScheme, m_store, m_entity).arg(m_key);
}

bool ManagedObjectID::parseURI(const QString &uri, Parts *parts)
{
    // At most 18 digits, so the key always fits a qint64. The first is not 0, because key 0 marks
    // a temporary identifier.
    static const QRegularExpression pattern(
        QStringLiteral("^jotmark-record://([^/]*)/([A-Za-z][A-Za-z0-9_]*)/p([1-9][0-9]{0,17})$"));
    const QRegularExpressionMatch m = pattern.match(uri);
    if (!m.hasMatch())
        return false;
    if (parts)
        *parts = {m.captured(1), m.captured(2), m.captured(3).toLongLong()};
    return true;
}
