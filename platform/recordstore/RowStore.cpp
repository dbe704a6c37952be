/*
 * Reads and writes one record at a time by its `pk`, and keeps in step the places its values are
 * spread over: the entity's row, the tables of separately stored attributes, the order columns and
 * the search index. A property index counts the attributes first and then the relationships, and
 * statements bind in that order. Updating and removing read the old order columns, change the row,
 * then the separate values, and report the order change last. An error ends a method at once and
 * no transaction is begun here, so undoing the statements already run is up to the caller.
 */
#include "platform/recordstore/RowStore.h"

#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/SearchIndex.h"
#include "platform/recordstore/SqliteStore.h"
#include "platform/recordstore/TextOrder.h"

#include <QStringList>

namespace {

// With three attributes, property 4 is relationship 1. An index below the attribute count would
// come out negative, so callers test for that first.
int relationshipIndex(const EntityDescription &entity, int propertyIndex)
{
    return propertyIndex - int(entity.attributes.size());
}

// The texts whose order column the row keeps (TextOrder).
QList<int> orderedTexts(const EntityDescription &entity)
{
    QList<int> indexes;
    for (int i = 0; i < entity.attributes.size(); ++i) {
        if (TextOrder::isOrdered(entity.attributes[i]))
            indexes.append(i);
    }
    return indexes;
}

// Tells which properties have a column in the entity's own row. read and insert step through these
// in index order and pair them with SqliteStore::rowColumns, so the two must agree on the set and
// its order.
bool isRowProperty(const EntityDescription &entity, int propertyIndex)
{
    if (propertyIndex < entity.attributes.size())
        return !entity.attributes[propertyIndex].storedSeparately;
    return !entity.relationships[relationshipIndex(entity, propertyIndex)].toMany;
}

QString columnName(const EntityDescription &entity, int propertyIndex)
{
    return propertyIndex < entity.attributes.size()
               ? entity.attributes[propertyIndex].name
               : entity.relationships[relationshipIndex(entity, propertyIndex)].name;
}

// A property's value as it binds: attributes by their type, references as keys.
QVariant bindable(const EntityDescription &entity, int propertyIndex, const QVariant &value)
{
    if (propertyIndex < entity.attributes.size())
        return sqlValue(value, entity.attributes[propertyIndex].type);
    return value.isValid() ? QVariant(value.toLongLong()) : QVariant();
}

} // namespace

StoreError RowStore::gone(const EntityDescription &entity, qint64 key) const
{
    return {StoreError::RecordGone,
            QStringLiteral("the %1 record %2 was deleted from %3 by someone else")
                .arg(entity.name)
                .arg(key)
                .arg(m_store.path())};
}

// An error, an empty optional for a key without a row, and the values are three different results.
// Separately stored attributes and to-many relationships keep their places in the list but stay
// invalid, so an invalid entry does not by itself mean none.
Result<std::optional<RowStore::Values>> RowStore::read(const EntityDescription &entity, qint64 key)
{
    StoreError error;
    Statement select =
        m_store.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE pk = ?")
                            .arg(SqliteStore::rowColumns(entity), SqliteStore::quoted(entity.name)),
                        &error);
    if (!select.isValid())
        return error;
    select.bindInteger(1, key);
    // step() gives false both when there is no row and on failure. Without the hasError() test a
    // failed read would pass for a deleted record.
    if (!select.step()) {
        if (select.hasError())
            return select.error();
        return std::optional<Values>();
    }
    Values values(entity.propertyCount());
    // Counts selected columns, not properties: if attribute 1 is stored separately, attribute 2 is
    // read from column 1.
    int column = 0;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        if (!isRowProperty(entity, i))
            continue;
        if (i < entity.attributes.size())
            values[i] = select.attribute(column, entity.attributes[i].type);
        else if (!select.isNull(column))
            values[i] = QVariant(select.integer(column));
        ++column;
    }
    return std::optional<Values>(std::move(values));
}

// A missing row means none, since writeSeparate deletes the row instead of storing an empty one.
// The result does not tell whether the record itself exists.
Result<QVariant> RowStore::readSeparate(const EntityDescription &entity, int attributeIndex,
                                        qint64 key)
{
    const AttributeDescription &attribute = entity.attributes[attributeIndex];
    StoreError error;
    Statement select = m_store.prepare(QStringLiteral("SELECT \"value\" FROM %1 WHERE \"pk\" = ?")
                                           .arg(SqliteStore::separateTable(entity, attribute)),
                                       &error);
    if (!select.isValid())
        return error;
    select.bindInteger(1, key);
    if (select.step())
        return select.attribute(0, attribute.type);
    if (select.hasError())
        return select.error();
    return QVariant();
}

Result<qint64> RowStore::insert(const EntityDescription &entity, const Values &values)
{
    QStringList marks;
    // Remembers which property each mark stands for, so that the binding loop can follow the same
    // order.
    QList<int> columns;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        if (isRowProperty(entity, i)) {
            marks.append(QStringLiteral("?"));
            columns.append(i);
        }
    }
    // The first entry is already a whole list of names in one string; the order columns follow it,
    // each with a mark of its own.
    QStringList names{SqliteStore::rowColumns(entity)};
    const QList<int> ordered = orderedTexts(entity);
    for (const int i : ordered) {
        names.append(TextOrder::orderColumn(entity.attributes[i]));
        marks.append(TextOrder::orderValue(QStringLiteral("?")));
    }
    StoreError error;
    Statement insert = m_store.prepare(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(SqliteStore::quoted(entity.name), names.join(", "), marks.join(", ")),
        &error);
    if (!insert.isValid())
        return error;
    // Order columns bind after the row's own columns, as their marks do. With one plain property
    // and one ordered text stored separately, the property is parameter 1 and the text is
    // parameter 2.
    int parameter = 1;
    for (const int i : std::as_const(columns))
        insert.bindVariant(parameter++, bindable(entity, i, values.value(i)));
    for (const int i : ordered)
        insert.bindVariant(parameter++, bindable(entity, i, values.value(i)));
    if (const Status status = insert.run(); !status)
        return status.error();
    // Read straight after the row's own insert, before the separate tables take inserts of their
    // own; those need it as their `pk`.
    const qint64 key = m_store.lastInsertKey();
    for (int i = 0; i < entity.attributes.size(); ++i) {
        // A new record has no earlier separate value to delete, so none needs no statement.
        if (!entity.attributes[i].storedSeparately || !values.value(i).isValid())
            continue;
        if (const Status status = writeSeparate(entity, i, key, values[i]); !status)
            return status.error();
    }
    for (const int i : ordered) {
        if (!values.value(i).isValid())
            continue;
        // The empty last argument stands for a record that had no order column before this write.
        const Status status =
            TextOrder::noteWritten(m_store, entity, entity.attributes[i], key, {});
        if (!status)
            return status.error();
    }
    return key;
}

// Writes only the properties listed in `indexes`; `values` is still indexed by property, not by
// position in that list. A to-many relationship matches no branch and writes nothing.
Status RowStore::update(const EntityDescription &entity, qint64 key, const QList<int> &indexes,
                        const Values &values)
{
    QList<int> row;
    OrderColumns ordered;
    for (const int i : indexes) {
        if (isRowProperty(entity, i))
            row.append(i);
        if (orderedTexts(entity).contains(i)) {
            row.append(i);
            ordered.append(std::pair(i, std::optional<QByteArray>()));
        }
    }
    // The old order columns have to be read now, because updateRow may overwrite them and
    // noteOrderColumns needs them at the end.
    if (const Status status = readOrderColumns(entity, key, &ordered); !status)
        return status;
    // The row is written (or looked for) first: a separate value of a row that is gone would
    // be an orphan.
    if (const Status status = updateRow(entity, key, row, values); !status)
        return status;
    for (const int i : indexes) {
        if (i < entity.attributes.size() && entity.attributes[i].storedSeparately) {
            if (const Status status = writeSeparate(entity, i, key, values.value(i)); !status)
                return status;
        }
    }
    return noteOrderColumns(entity, key, ordered);
}

Status RowStore::updateRow(const EntityDescription &entity, qint64 key, const QList<int> &indexes,
                           const Values &values)
{
    // A text kept in its own table is here by its order column.
    QStringList assignments;
    for (const int i : indexes)
        assignments.append(isRowProperty(entity, i)
                               ? SqliteStore::quoted(columnName(entity, i)) + QStringLiteral(" = ?")
                               : TextOrder::orderColumn(entity.attributes[i]) +
                                     QStringLiteral(" = ") +
                                     TextOrder::orderValue(QStringLiteral("?")));
    // This happens, for example, when only separately stored attributes without an order column
    // were listed.
    if (assignments.isEmpty())
        assignments.append(QStringLiteral("pk = pk")); // only looks for the row
    StoreError error;
    Statement statement =
        m_store.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE pk = ?")
                            .arg(SqliteStore::quoted(entity.name), assignments.join(", ")),
                        &error);
    if (!statement.isValid())
        return error;
    int parameter = 1;
    for (const int i : indexes)
        statement.bindVariant(parameter++, bindable(entity, i, values.value(i)));
    // The key's mark comes last: after two assignments it is parameter 3.
    statement.bindInteger(parameter, key);
    if (const Status status = statement.run(); !status)
        return status;
    // SQLite counts a matched row as changed even if its values stay the same, so zero here means
    // that no row has this key.
    if (m_store.changes() != 1)
        return gone(entity, key);
    return {};
}

// References to the record are cleared first, then its row goes, then what is kept outside the
// row. Unlike in update, a key without a row is no error: `found` becomes false and the other
// steps still run. `cleared` may be null, `found` may not.
Status RowStore::remove(const EntityDescription &entity, qint64 key, QList<Reference> *cleared,
                        bool *found)
{
    *found = false;
    StoreError error;
    for (const EntityDescription &other : m_store.model().entities()) {
        for (const RelationshipDescription &r : other.relationships) {
            if (r.toMany || r.destinationEntity != entity.name)
                continue;
            Statement select = m_store.prepare(
                QStringLiteral("SELECT pk FROM %1 WHERE %2 = ?")
                    .arg(SqliteStore::quoted(other.name), SqliteStore::quoted(r.name)),
                &error);
            if (!select.isValid())
                return error;
            select.bindInteger(1, key);
            // The keys are collected before the UPDATE, after which the column no longer holds the
            // value to search for. A record that refers to itself is listed too.
            while (select.step()) {
                if (cleared)
                    cleared->append({&other, select.integer(0)});
            }
            if (select.hasError())
                return select.error();
            Statement clear = m_store.prepare(
                QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 = ?")
                    .arg(SqliteStore::quoted(other.name), SqliteStore::quoted(r.name)),
                &error);
            if (!clear.isValid())
                return error;
            clear.bindInteger(1, key);
            if (const Status status = clear.run(); !status)
                return status;
        }
    }
    OrderColumns ordered;
    for (const int i : orderedTexts(entity))
        ordered.append(std::pair(i, std::optional<QByteArray>()));
    // This has to happen while the row still exists.
    if (const Status status = readOrderColumns(entity, key, &ordered); !status)
        return status;
    Statement remove = m_store.prepare(
        QStringLiteral("DELETE FROM %1 WHERE pk = ?").arg(SqliteStore::quoted(entity.name)),
        &error);
    if (!remove.isValid())
        return error;
    remove.bindInteger(1, key);
    // The change count belongs to the latest statement, so `found` must be set before the deletes
    // from the separate tables run.
    if (const Status status = remove.run(); !status)
        return status;
    *found = m_store.changes() == 1;
    for (int i = 0; i < entity.attributes.size(); ++i) {
        if (!entity.attributes[i].storedSeparately)
            continue;
        // Writing none deletes the separate value and also passes the removal to the search index
        // where the attribute has one.
        if (const Status status = writeSeparate(entity, i, key, QVariant()); !status)
            return status;
    }
    return noteOrderColumns(entity, key, ordered);
}

// The caller puts the property indexes in the first half of the pairs; this fills in the second.
Status RowStore::readOrderColumns(const EntityDescription &entity, qint64 key,
                                  OrderColumns *columns)
{
    for (auto &[index, column] : *columns) {
        auto stored = TextOrder::storedColumn(m_store, entity, entity.attributes[index], key);
        if (!stored)
            return stored.error();
        column = std::move(stored).value();
    }
    return {};
}

// Must run after the write, with what readOrderColumns took before it: the old column is passed
// along while the store already holds the new state.
Status RowStore::noteOrderColumns(const EntityDescription &entity, qint64 key,
                                  const OrderColumns &previous)
{
    for (const auto &[index, column] : previous) {
        if (const Status status =
                TextOrder::noteWritten(m_store, entity, entity.attributes[index], key, column);
            !status)
            return status;
    }
    return {};
}

// Keeps the rule that a separate table has a row only for a value that exists, which readSeparate
// and the subqueries of predicates rely on. It does not check that the record exists, so update
// calls it only after updateRow has found the row.
Status RowStore::writeSeparate(const EntityDescription &entity, int attributeIndex, qint64 key,
                               const QVariant &value)
{
    const AttributeDescription &attribute = entity.attributes[attributeIndex];
    const QString table = SqliteStore::separateTable(entity, attribute);
    StoreError error;
    // The upsert serves a first value and a replacement alike, and deleting a value that was never
    // there changes nothing.
    Statement statement =
        value.isValid()
            ? m_store.prepare(QStringLiteral("INSERT INTO %1 (\"pk\", \"value\") VALUES (?, ?) "
                                             "ON CONFLICT (\"pk\") DO UPDATE SET "
                                             "\"value\" = excluded.\"value\"")
                                  .arg(table),
                              &error)
            : m_store.prepare(QStringLiteral("DELETE FROM %1 WHERE \"pk\" = ?").arg(table), &error);
    if (!statement.isValid())
        return error;
    statement.bindInteger(1, key);
    // The DELETE has only the key to bind.
    if (value.isValid())
        statement.bindVariant(2, sqlValue(value, attribute.type));
    if (const Status status = statement.run(); !status)
        return status;
    // Runs for none as well as for a value, so that the index also learns of a removal.
    if (SearchIndex::isIndexed(attribute))
        return SearchIndex::write(m_store, entity, attribute, key, value);
    return {};
}
