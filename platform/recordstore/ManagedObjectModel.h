#pragma once

#include "platform/recordstore/StoreError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class ManagedObject;

// The stored type of one attribute.
enum class AttributeType {
    String,
    Integer, // 64-bit integer
    Boolean, // stored as 0 or 1; reads back as bool
    Double,
    Date,          // QDateTime, milliseconds since the epoch (UTC)
    Binary,        // QByteArray
    Transformable, // any archivable QVariant (see KeyedArchive)
};

struct AttributeDescription {
    QString name;
    AttributeType type = AttributeType::String;
    bool optional = true;
    QVariant defaultValue; // invalid: none
    bool indexed = false;
    // Kept out of the record's row (long texts, data): rows stay small, so scans and
    // filters do not read them, and a record loads the value only when it is first read.
    bool storedSeparately = false;
};

// Relationships delete by nullifying: the other side forgets the deleted record.
struct RelationshipDescription {
    QString name;
    QString destinationEntity;
    QString inverseName;
    bool toMany = false;
};

// One entity: its attributes and relationships in model order. A property's index is its
// position in `attributes`, then in `relationships`.
class EntityDescription {
public:
    QString name;
    QString className;
    QList<AttributeDescription> attributes;
    QList<RelationshipDescription> relationships;
    // Compound indexes, each a list of attribute or to-one relationship names.
    QList<QStringList> indexes;

    // Index of the attribute named `key`, or -1.
    int attributeIndex(const QString &key) const;
    // Index of the relationship named `key`, or -1.
    int relationshipIndex(const QString &key) const;
    // Index of a property in a record's value list: attributes first, then relationships.
    int propertyIndex(const QString &key) const;
    int propertyCount() const { return int(attributes.size() + relationships.size()); }
    const AttributeDescription *attribute(const QString &key) const;
    const RelationshipDescription *relationship(const QString &key) const;
};

// A data model: named, versioned, read from a JSON model file at run time. A model bundle
// (a folder "<Name>.momd") holds one file per version, "<Name>-<version>.json"; the highest
// version is the current one.
class ManagedObjectModel {
public:
    using RecordFactory = std::function<ManagedObject *()>;

    // The current version of the model bundle at `bundlePath`, or nothing (with an error).
    static std::shared_ptr<ManagedObjectModel> fromBundle(const QString &bundlePath,
                                                          StoreError *error = nullptr);
    // One version read from its model file.
    static std::shared_ptr<ManagedObjectModel> fromFile(const QString &filePath,
                                                        StoreError *error = nullptr);
    static std::shared_ptr<ManagedObjectModel> fromJson(const QByteArray &json,
                                                        StoreError *error = nullptr);

    QString name() const { return m_name; }
    int version() const { return m_version; }
    const QList<EntityDescription> &entities() const { return m_entities; }
    const EntityDescription *entity(const QString &name) const;

    // Makes records of `entityName` with `factory` (a subclass of ManagedObject) instead of
    // plain ManagedObject.
    void setRecordFactory(const QString &entityName, RecordFactory factory);
    RecordFactory recordFactory(const QString &entityName) const;

private:
    QString m_name;
    int m_version = 0;
    QList<EntityDescription> m_entities;
    QList<std::pair<QString, RecordFactory>> m_factories;
};
