#pragma once

#include "platform/recordstore/StoreResult.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

class AttributeDescription;
class EntityDescription;
class SqliteStore;

// The order index of long texts (string attributes stored separately): each record's row
// keeps the leading code points of its text in a column of its own ("<attribute>:order",
// a name no model attribute can have), with an index on it (and one after each to-one
// relationship), so that a fetch sorted by the text reads that index instead of every text.
// RowStore writes the column with every row and every change of the text, for saves, merges,
// imports and sync alike; a store without the column gets it at open.
//
// The column holds a leading part of the text's UTF-8 bytes, so that in byte order (which is
// code-point order) a smaller column means a smaller text; records whose columns are equal
// are put in order by their whole texts (ContextEngine::storeKeys).
//
// Equal columns only need the whole texts when one of the texts goes on beyond its column;
// such columns are kept in a table of ties ("<attribute>:ties"). While it is empty, a fetch
// sorted by the text reads only the keys from the index, not every record's column. RowStore
// reports each write of a text (noteWritten); a tie that ends is dropped then, and an entry
// left over would only make fetches read the columns again.
namespace TextOrder {

bool isOrdered(const AttributeDescription &attribute);
// The column, quoted for SQL.
QString orderColumn(const AttributeDescription &attribute);
// The SQL of the column's value for a text given in SQL (a column, a parameter).
QString orderValue(const QString &text);

// Whether records of the entity have equal columns while their texts differ (or may).
Result<bool> hasTies(SqliteStore &store, const EntityDescription &entity,
                     const AttributeDescription &attribute);
// The records whose column is one of the table of ties, with that column: the only records a
// walk in the columns' order may leave out of order.
Result<QHash<qint64, QByteArray>> tiedColumns(SqliteStore &store, const EntityDescription &entity,
                                              const AttributeDescription &attribute);
// The record's column as stored (none without a row or a text): taken before a write that may
// change it, for noteWritten.
Result<std::optional<QByteArray>> storedColumn(SqliteStore &store, const EntityDescription &entity,
                                               const AttributeDescription &attribute, qint64 key);
// Follows the record's new text (or its deletion) in the table of ties: `previous` is its
// column before the write, from storedColumn (none for a new record).
Status noteWritten(SqliteStore &store, const EntityDescription &entity,
                   const AttributeDescription &attribute, qint64 key,
                   const std::optional<QByteArray> &previous);

// Adds the column and its indexes to every entity that lacks them, and fills it.
Status ensure(SqliteStore &store);

} // namespace TextOrder
