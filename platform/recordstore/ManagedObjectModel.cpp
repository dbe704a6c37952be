/*
 * Builds a data model from JSON and answers lookups on it by name. fromBundle picks a file,
 * fromFile reads it and fromJson parses it, so each load ends in the same checks. Every entity is
 * first read and checked by itself, then validate checks the links between entities once all are
 * present. A failed check drops the whole model, so callers get a complete one or null. Record
 * factories are added afterwards and play no part in loading.
 */
#include "platform/recordstore/ManagedObjectModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Returns false so that a check can report and leave in one statement; callers that return a
// pointer ignore the result and return null themselves.
bool fail(StoreError *error, const QString &message)
{
    if (error)
        *error = {StoreError::InvalidModel, message};
    return false;
}

// The match is exact and case-sensitive; readEntity turns an unknown type into a model error.
std::optional<AttributeType> attributeType(const QString &name)
{
    static const std::pair<const char *, AttributeType> kTypes[] = {
        {"string", AttributeType::String},
        {"integer", AttributeType::Integer},
        {"boolean", AttributeType::Boolean},
        {"double", AttributeType::Double},
        {"date", AttributeType::Date},
        {"binary", AttributeType::Binary},
        {"transformable", AttributeType::Transformable},
    };
    for (const auto &[key, type] : kTypes) {
        if (name == QLatin1String(key))
            return type;
    }
    return std::nullopt;
}

// Entities, attributes and relationships share this rule. Its pattern is the one
// ManagedObjectID::parseURI expects of an entity name, so loosening it here alone would give
// records whose URIs cannot be parsed back.
bool validName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch() && !name.startsWith(QLatin1String("jm_")) &&
           name != QLatin1String("pk");
}

// Checks what one entity can show by itself and leaves the rest to validate. On failure `entity`
// is left half filled, and the caller must discard it.
bool readEntity(const QJsonObject &json, EntityDescription *entity, StoreError *error)
{
    entity->name = json.value("name").toString();
    entity->className = json.value("class").toString(entity->name);
    if (!validName(entity->name))
        return fail(error, QStringLiteral("bad entity name \"%1\"").arg(entity->name));
    QStringList names;
    for (const QJsonValue &value : json.value("attributes").toArray()) {
        const QJsonObject a = value.toObject();
        AttributeDescription attribute;
        attribute.name = a.value("name").toString();
        const auto type = attributeType(a.value("type").toString());
        if (!validName(attribute.name) || !type)
            return fail(
                error,
                QStringLiteral("bad attribute \"%1\" of %2").arg(attribute.name, entity->name));
        attribute.type = *type;
        // A flag that is missing or not a JSON boolean takes the default given in the call.
        attribute.optional = a.value("optional").toBool(true);
        attribute.indexed = a.value("indexed").toBool(false);
        attribute.storedSeparately = a.value("separate").toBool(false);
        if (attribute.storedSeparately && attribute.indexed)
            return fail(error, QStringLiteral("%1.%2 cannot be both separate and indexed")
                                   .arg(entity->name, attribute.name));
        if (a.contains("default"))
            attribute.defaultValue = a.value("default").toVariant();
        names.append(attribute.name);
        entity->attributes.append(attribute);
    }
    for (const QJsonValue &value : json.value("relationships").toArray()) {
        const QJsonObject r = value.toObject();
        RelationshipDescription relationship;
        relationship.name = r.value("name").toString();
        relationship.destinationEntity = r.value("destination").toString();
        relationship.inverseName = r.value("inverse").toString();
        relationship.toMany = r.value("toMany").toBool(false);
        // A missing rule means nullify, and a model that names any other rule is refused rather
        // than loaded with a rule it did not ask for.
        const QString rule = r.value("deleteRule").toString(QStringLiteral("nullify"));
        if (!validName(relationship.name) || rule != QLatin1String("nullify"))
            return fail(error, QStringLiteral("bad relationship \"%1\" of %2")
                                   .arg(relationship.name, entity->name));
        names.append(relationship.name);
        entity->relationships.append(relationship);
    }
    // `names` holds attributes and relationships together, so an attribute and a relationship
    // cannot share a name either; propertyIndex would only ever find the attribute.
    if (QSet<QString>(names.begin(), names.end()).size() != names.size())
        return fail(error, QStringLiteral("duplicate property in %1").arg(entity->name));
    if (names.size() > 64) // records keep one bit per property for values not loaded yet
        return fail(error, QStringLiteral("%1 has more than 64 properties").arg(entity->name));
    // Column names are taken as they come; validate looks them up later.
    for (const QJsonValue &value : json.value("indexes").toArray()) {
        QStringList columns;
        for (const QJsonValue &column : value.toArray())
            columns.append(column.toString());
        entity->indexes.append(columns);
    }
    return true;
}

// Every relationship names an existing destination whose inverse points back, and every
// index names attributes or to-one relationships.
bool validate(const ManagedObjectModel &model, StoreError *error)
{
    for (const EntityDescription &entity : model.entities()) {
        for (const RelationshipDescription &r : entity.relationships) {
            const EntityDescription *destination = model.entity(r.destinationEntity);
            const RelationshipDescription *inverse =
                destination ? destination->relationship(r.inverseName) : nullptr;
            // A null inverse covers an unknown destination as well as an unknown inverse name. For
            // example, Note.folder with inverse "notes" passes if Folder.notes names "folder" as
            // its inverse and Note as its destination. One side may be to-many, but not both.
            if (!inverse || inverse->inverseName != r.name ||
                inverse->destinationEntity != entity.name || (r.toMany && inverse->toMany))
                return fail(error, QStringLiteral("relationship %1.%2 has no matching inverse")
                                       .arg(entity.name, r.name));
        }
        for (const QStringList &index : entity.indexes) {
            for (const QString &column : index) {
                const RelationshipDescription *r = entity.relationship(column);
                const AttributeDescription *a = entity.attribute(column);
                // A name that is neither attribute nor relationship leaves both pointers null and
                // fails here too.
                if ((a && a->storedSeparately) || (!a && (!r || r->toMany)))
                    return fail(
                        error, QStringLiteral("index of %1 names \"%2\"").arg(entity.name, column));
            }
        }
    }
    return true;
}

} // namespace

int EntityDescription::attributeIndex(const QString &key) const
{
    for (int i = 0; i < attributes.size(); ++i) {
        if (attributes[i].name == key)
            return i;
    }
    return -1;
}

int EntityDescription::relationshipIndex(const QString &key) const
{
    for (int i = 0; i < relationships.size(); ++i) {
        if (relationships[i].name == key)
            return i;
    }
    return -1;
}

// With 3 attributes, the relationship at index 1 gets property index 3 + 1 = 4.
int EntityDescription::propertyIndex(const QString &key) const
{
    const int a = attributeIndex(key);
    if (a >= 0)
        return a;
    const int r = relationshipIndex(key);
    return r >= 0 ? int(attributes.size()) + r : -1;
}

// The pointer leads into `attributes`, so it must not be kept across a change to that list.
const AttributeDescription *EntityDescription::attribute(const QString &key) const
{
    const int i = attributeIndex(key);
    return i >= 0 ? &attributes[i] : nullptr;
}

const RelationshipDescription *EntityDescription::relationship(const QString &key) const
{
    const int i = relationshipIndex(key);
    return i >= 0 ? &relationships[i] : nullptr;
}

std::shared_ptr<ManagedObjectModel> ManagedObjectModel::fromBundle(const QString &bundlePath,
                                                                   StoreError *error)
{
    const QDir dir(bundlePath);
    // Only the last suffix goes: "Notes.momd" gives "Notes". The path must not end in a slash,
    // since its file name would then be empty.
    const QString base = QFileInfo(bundlePath).completeBaseName();
    static const QRegularExpression versioned(QStringLiteral("-(\\d+)\\.json$"));
    QString best;
    int bestVersion = -1;
    for (const QString &file : dir.entryList({base + "-*.json"}, QDir::Files)) {
        const QRegularExpressionMatch m = versioned.match(file);
        // Versions are compared as numbers, so 10 beats 9, which a comparison of names would get
        // wrong. The number only selects the file; the model's own version comes from the JSON.
        if (m.hasMatch() && m.captured(1).toInt() > bestVersion) {
            bestVersion = m.captured(1).toInt();
            best = dir.filePath(file);
        }
    }
    if (best.isEmpty()) {
        fail(error, QStringLiteral("no model versions in %1").arg(bundlePath));
        return nullptr;
    }
    return fromFile(best, error);
}

std::shared_ptr<ManagedObjectModel> ManagedObjectModel::fromFile(const QString &filePath,
                                                                 StoreError *error)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString()));
        return nullptr;
    }
    return fromJson(file.readAll(), error);
}

std::shared_ptr<ManagedObjectModel> ManagedObjectModel::fromJson(const QByteArray &json,
                                                                 StoreError *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Refuses text that does not parse as well as JSON whose top level is an array.
    if (!document.isObject()) {
        fail(error, QStringLiteral("model is not JSON: %1").arg(parseError.errorString()));
        return nullptr;
    }
    const QJsonObject root = document.object();
    auto model = std::make_shared<ManagedObjectModel>();
    model->m_name = root.value("name").toString();
    model->m_version = root.value("version").toInt(0);
    // A missing version reads as 0, so valid versions start at 1.
    if (model->m_name.isEmpty() || model->m_version < 1) {
        fail(error, QStringLiteral("model without name or version"));
        return nullptr;
    }
    for (const QJsonValue &value : root.value("entities").toArray()) {
        EntityDescription entity;
        if (!readEntity(value.toObject(), &entity, error))
            return nullptr;
        // Looks among the entities read so far, which keeps lookup by name unambiguous.
        if (model->entity(entity.name)) {
            fail(error, QStringLiteral("duplicate entity %1").arg(entity.name));
            return nullptr;
        }
        model->m_entities.append(entity);
    }
    // Has to wait for the loop to finish, since a relationship may name an entity that comes later
    // in the file.
    if (!validate(*model, error))
        return nullptr;
    return model;
}

// The pointer leads into the model's own list, which grows only during loading, so it holds while
// the model lives.
const EntityDescription *ManagedObjectModel::entity(const QString &name) const
{
    for (const EntityDescription &entity : m_entities) {
        if (entity.name == name)
            return &entity;
    }
    return nullptr;
}

// A second call for the same entity replaces the first factory. The name is not checked against
// the model's entities.
void ManagedObjectModel::setRecordFactory(const QString &entityName, RecordFactory factory)
{
    for (auto &[name, existing] : m_factories) {
        if (name == entityName) {
            existing = std::move(factory);
            return;
        }
    }
    m_factories.append({entityName, std::move(factory)});
}

// Without a factory the result is an empty function; test it before calling, as calling an empty
// std::function throws.
ManagedObjectModel::RecordFactory ManagedObjectModel::recordFactory(const QString &entityName) const
{
    for (const auto &[name, factory] : m_factories) {
        if (name == entityName)
            return factory;
    }
    return {};
}
