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
    return QStringLiteral("3/%1/model-%2").arg(kOrderCodePoints).arg(model.version());
}

QString tiesTable(const EntityDescription &entity, const AttributeDescription &attribute)
{
    return SqliteStore::quoted(entity.name + '_' + attribute.name + QStringLiteral(":ties"));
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
    // The columns of texts that go on beyond them (a column other than the text) that other
    // records share.
    const QString ties = tiesTable(entity, attribute);
    schema.append(QStringLiteral("DROP TABLE IF EXISTS %1").arg(ties));
    schema.append(
        QStringLiteral("CREATE TABLE %1 (\"value\" TEXT PRIMARY KEY) WITHOUT ROWID").arg(ties));
    schema.append(QStringLiteral("INSERT OR IGNORE INTO %1 (\"value\") SELECT r.%2 FROM %3 AS r "
                                 "WHERE EXISTS (SELECT 1 FROM %3 AS o WHERE o.%2 = r.%2 AND "
                                 "o.\"pk\" <> r.\"pk\") AND EXISTS (SELECT 1 FROM %4 AS x "
                                 "WHERE x.\"pk\" = r.\"pk\" AND x.\"value\" IS NOT r.%2)")
                      .arg(ties, column, table, texts));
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

Result<bool> hasTies(SqliteStore &store, const EntityDescription &entity,
                     const AttributeDescription &attribute)
{
    StoreError error;
    Statement select = store.prepare(
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(tiesTable(entity, attribute)),
        &error);
    if (!select.isValid())
        return error;
    if (!select.step())
        return select.error();
    return select.integer(0) != 0;
}

Result<QHash<qint64, QByteArray>> tiedColumns(SqliteStore &store, const EntityDescription &entity,
                                              const AttributeDescription &attribute)
{
    const QString column = orderColumn(attribute);
    StoreError error;
    Statement select = store.prepare(
        QStringLiteral("SELECT \"pk\", %1 FROM %2 WHERE %1 IN (SELECT \"value\" FROM %3)")
            .arg(column, SqliteStore::quoted(entity.name), tiesTable(entity, attribute)),
        &error);
    if (!select.isValid())
        return error;
    QHash<qint64, QByteArray> tied;
    while (select.step())
        tied.insert(select.integer(0), select.bytes(1).toByteArray());
    if (select.hasError())
        return select.error();
    return tied;
}

Result<std::optional<QByteArray>> storedColumn(SqliteStore &store, const EntityDescription &entity,
                                               const AttributeDescription &attribute, qint64 key)
{
    StoreError error;
    Statement select =
        store.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE \"pk\" = ?")
                          .arg(orderColumn(attribute), SqliteStore::quoted(entity.name)),
                      &error);
    if (!select.isValid())
        return error;
    select.bindInteger(1, key);
    if (select.step() && !select.isNull(0))
        return std::optional<QByteArray>(select.bytes(0).toByteArray());
    if (select.hasError())
        return select.error();
    return std::optional<QByteArray>();
}

Status noteWritten(SqliteStore &store, const EntityDescription &entity,
                   const AttributeDescription &attribute, qint64 key,
                   const std::optional<QByteArray> &previous)
{
    const QString table = SqliteStore::quoted(entity.name);
    const QString texts = SqliteStore::separateTable(entity, attribute);
    const QString column = orderColumn(attribute);
    const QString ties = tiesTable(entity, attribute);
    StoreError error;
    if (previous) {
        // The column the record left: no tie once one record at most holds it.
        Statement drop = store.prepare(
            QStringLiteral("DELETE FROM %1 WHERE \"value\" = ?1 AND (SELECT count(*) FROM "
                           "(SELECT 1 FROM %2 WHERE %3 = ?1 LIMIT 2)) < 2")
                .arg(ties, table, column),
            &error);
        if (!drop.isValid())
            return error;
        drop.bindText(1, *previous);
        if (const Status status = drop.run(); !status)
            return status;
    }
    // The record's column, when another record holds it too and one of the two texts goes on
    // beyond it. The texts are read only when the column is shared.
    Statement add = store.prepare(
        QStringLiteral(
            "INSERT OR IGNORE INTO %1 (\"value\") SELECT r.%3 FROM %2 AS r JOIN %4 AS rx ON "
            "rx.\"pk\" = r.\"pk\" WHERE r.\"pk\" = ? AND EXISTS (SELECT 1 FROM %2 AS o JOIN %4 "
            "AS ox ON ox.\"pk\" = o.\"pk\" WHERE o.%3 = r.%3 AND o.\"pk\" <> r.\"pk\" AND "
            "(rx.\"value\" IS NOT r.%3 OR ox.\"value\" IS NOT o.%3))")
            .arg(ties, table, column, texts),
        &error);
    if (!add.isValid())
        return error;
    add.bindInteger(1, key);
    return add.run();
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
