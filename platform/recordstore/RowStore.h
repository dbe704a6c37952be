#pragma once

#include "platform/recordstore/StoreResult.h"

#include <QByteArray>
#include <QList>
#include <QVariant>

#include <optional>
#include <utility>

class EntityDescription;
class SqliteStore;

// The SQL of records' rows in one store, for the context's saves and for imports alike:
// reading a row and the values kept in tables of their own, inserting, updating chosen
// properties, deleting. Every value is bound and every result checked. An UPDATE whose row
// is gone is an error (RecordGone), never a silent success; deleting a record clears, in the
// same transaction, every to-one reference to it.
//
// Values go by property index (attributes, then relationships): attributes in their stored
// form, to-one relationships as the destination's key (qint64) or invalid for none.
class RowStore {
public:
    explicit RowStore(SqliteStore &store) : m_store(store) {}

    using Values = QList<QVariant>;
    // A record's row; values stored separately are invalid in it (readSeparate reads them).
    // No value when the store has no such row.
    Result<std::optional<Values>> read(const EntityDescription &entity, qint64 key);
    Result<QVariant> readSeparate(const EntityDescription &entity, int attributeIndex, qint64 key);

    // A new row of `values` (separately stored ones included); gives its key.
    Result<qint64> insert(const EntityDescription &entity, const Values &values);
    // Sets the properties at `indexes` to their value in `values`.
    Status update(const EntityDescription &entity, qint64 key, const QList<int> &indexes,
                  const Values &values);
    // Deletes the row and its separate values and clears what points at it; the records
    // whose reference was cleared are appended to `cleared`. False in `found` when there was
    // no such row (nothing is changed then).
    using Reference = std::pair<const EntityDescription *, qint64>;
    Status remove(const EntityDescription &entity, qint64 key, QList<Reference> *cleared,
                  bool *found);
    Status writeSeparate(const EntityDescription &entity, int attributeIndex, qint64 key,
                         const QVariant &value);

private:
    // Texts' order columns by attribute index, as stored before a write (TextOrder).
    using OrderColumns = QList<std::pair<int, std::optional<QByteArray>>>;
    Status readOrderColumns(const EntityDescription &entity, qint64 key, OrderColumns *columns);
    Status noteOrderColumns(const EntityDescription &entity, qint64 key,
                            const OrderColumns &previous);
    Status updateRow(const EntityDescription &entity, qint64 key, const QList<int> &indexes,
                     const Values &values);
    StoreError gone(const EntityDescription &entity, qint64 key) const;

    SqliteStore &m_store;
};
