#include "platform/recordstore/TextOrder.h"

#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/SqliteStore.h"

#include <QSet>

namespace TextOrder {

namespace {

// Leading code points kept: titles and first lines are rarely equal that far, and the index
// stays a few percent of the texts.
constexpr int kOrderCodePoints = 64;

// Changes when the column's meaning or the model's indexes change; the columns and their
// indexes are then made again.
QString orderVersion(const ManagedObjectModel &model)
{
    return QStringLiteral("2/%1/model-%2").arg(kOrderCodePoints).arg(model.version());
}

QString oldTriggerName(const EntityDescription &entity, const AttributeDescription &attribute,
                       const char *suffix)
{
    return SqliteStore::quoted(entity.name + '_' + attribute.name + QStringLiteral("_order_") +
                               QLatin1String(suffix));
}

Status run(SqliteStore &store, const QString &sql)
{
    StoreError error;
    if (!store.execute(sql, &error))
        return error;
    return {};
}

Result<bool> hasColumn(SqliteStore &store, const EntityDescription &entity, const QString &name)
{
    StoreError error;
    Statement info = store.prepare(
        QStringLiteral("PRAGMA table_info(%1)").arg(SqliteStore::quoted(entity.name)), &error);
    if (!info.isValid())
        return error;
    while (info.step()) {
        if (info.text(1) == name)
            return true;
    }
    if (info.hasError())
        return info.error();
    return false;
}

// Makes the column and its indexes again and fills the column from the texts.
Status rebuild(SqliteStore &store, const EntityDescription &entity,
               const AttributeDescription &attribute)
{
    const auto present = hasColumn(store, entity, attribute.name + QStringLiteral(":order"));
    if (!present)
        return present.error();
    const QString table = SqliteStore::quoted(entity.name);
    const QString texts = SqliteStore::separateTable(entity, attribute);
    const QString column = orderColumn(attribute);
    // The column alone, and after each to-one relationship (a folder, or none for the
    // Inbox, which may hold nearly every note): a list of one folder sorted by the text reads
    // one index. Other filters select few records, which sort quickly; every index costs each
    // save of a text.
    QList<QStringList> indexes{{}};
    for (const RelationshipDescription &r : entity.relationships) {
        if (!r.toMany)
            indexes.append({r.name});
    }
    // Layout 1 followed the texts through triggers, which made every save of a note a
    // statement with a savepoint, and each such savepoint flushes the search index.
    QStringList schema;
    for (const char *suffix : {"inserted", "updated", "deleted", "row"})
        schema.append(QStringLiteral("DROP TRIGGER IF EXISTS %1")
                          .arg(oldTriggerName(entity, attribute, suffix)));
    const auto indexName = [&](const QStringList &leading) {
        const QStringList parts = QStringList{entity.name} + leading + QStringList{attribute.name};
        return SqliteStore::quoted(parts.join('_') + QStringLiteral("_order"));
    };
    for (const QStringList &leading : std::as_const(indexes))
        schema.append(QStringLiteral("DROP INDEX IF EXISTS %1").arg(indexName(leading)));
    if (!present.value())
        schema.append(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(table, column));
    schema.append(
        QStringLiteral("UPDATE %1 SET %2 = (SELECT %3 FROM %4 WHERE %4.\"pk\" = %1.\"pk\")")
            .arg(table, column, orderValue(QStringLiteral("\"value\"")), texts));
    for (const QStringList &leading : std::as_const(indexes)) {
        QStringList columns;
        for (const QString &name : leading)
            columns.append(SqliteStore::quoted(name));
        columns.append(column);
        schema.append(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                          .arg(indexName(leading), table, columns.join(", ")));
    }
    for (const QString &sql : std::as_const(schema)) {
        if (const Status status = run(store, sql); !status)
            return status;
    }
    return {};
}

} // namespace

bool isOrdered(const AttributeDescription &attribute)
{
    return attribute.type == AttributeType::String && attribute.storedSeparately;
}

QString orderValue(const QString &text)
{
    // SQLite's substr counts the characters (code points) of a text, up to a NUL.
    return QStringLiteral("substr(%1, 1, %2)").arg(text).arg(kOrderCodePoints);
}

QString orderColumn(const AttributeDescription &attribute)
{
    return SqliteStore::quoted(attribute.name + QStringLiteral(":order"));
}

Status ensure(SqliteStore &store)
{
    const QString versionKey = QStringLiteral("textOrder");
    const auto version = store.metadataValue(versionKey);
    if (!version)
        return version.error();
    if (version.value() == orderVersion(store.model()))
        return {};
    return store.remakeDerived(
        versionKey, orderVersion(store.model()), isOrdered,
        [&store](const EntityDescription &entity, const AttributeDescription &a) {
            return rebuild(store, entity, a);
        },
        QStringLiteral("text order made"));
}

} // namespace TextOrder
