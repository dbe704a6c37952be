#pragma once

#include <QString>

// Identifies one record. A saved record has a permanent identifier whose URI ends in "/p"
// and the record's decimal key; a record not yet saved has a temporary one ending in "/t<n>".
class ManagedObjectID {
public:
    ManagedObjectID() = default;
    ManagedObjectID(QString storeIdentifier, QString entityName, qint64 key, qint64 temporaryKey);

    bool isValid() const { return !m_entity.isEmpty(); }
    bool isTemporaryID() const { return m_key == 0; }
    QString entityName() const { return m_entity; }
    // The record's key in the store; 0 while temporary.
    qint64 key() const { return m_key; }

    // "jotmark-record://<store>/<Entity>/p<key>", or ".../t<n>" while temporary.
    QString URIRepresentation() const;

    // The parts of a permanent URI; nothing when `uri` is not one.
    struct Parts {
        QString storeIdentifier;
        QString entityName;
        qint64 key = 0;
    };
    static bool parseURI(const QString &uri, Parts *parts);

    bool operator==(const ManagedObjectID &other) const = default;

private:
    QString m_store;
    QString m_entity;
    qint64 m_key = 0;
    qint64 m_temporaryKey = 0;
};
