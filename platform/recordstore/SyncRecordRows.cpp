/*
 * Reads one stored record with a single SELECT by primary key and returns each value with its
 * property index. Column names and indexes are collected in step, so result column n belongs to
 * indexes[n].
 */
#include "platform/recordstore/SyncRecordRows.h"

#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/SqliteStore.h"

namespace SyncRecordRows {

bool read(SqliteStore &store, const EntityDescription &entity, qint64 key,
          QList<std::pair<int, QVariant>> *values, bool *found, StoreError *error)
{
    values->clear();
    *found = false;
    QStringList columns;
    QList<int> indexes;
    for (int i = 0; i < entity.attributes.size(); ++i) {
        columns.append(SqliteStore::valueExpression(entity, entity.attributes[i]));
        indexes.append(i);
    }
    for (int i = 0; i < entity.relationships.size(); ++i) {
        if (entity.relationships[i].toMany)
            continue;
        columns.append(SqliteStore::quoted(entity.relationships[i].name));
        // A skipped to-many relationship still counts in the numbering: with 3 attributes and a
        // to-many relationship first, the second relationship has index 4.
        indexes.append(int(entity.attributes.size()) + i);
    }
    Statement select = store.prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE pk = ?")
            .arg(columns.join(QStringLiteral(", ")), SqliteStore::quoted(entity.name)),
        error);
    if (!select.isValid())
        return false;
    select.bindInteger(1, key);
    if (!select.step()) {
        // No row and no error means the record does not exist, which is a success with `found`
        // false and no values.
        if (select.hasError()) {
            if (error)
                *error = select.error();
            return false;
        }
        return true;
    }
    *found = true;
    for (int column = 0; column < indexes.size(); ++column) {
        const int index = indexes[column];
        if (index < entity.attributes.size())
            values->append({index, select.attribute(column, entity.attributes[index].type)});
        else
            values->append(
                {index, select.isNull(column) ? QVariant() : QVariant(select.integer(column))});
    }
    return true;
}

} // namespace SyncRecordRows
