#pragma once

#include "platform/recordstore/StoreResult.h"

#include <QString>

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
namespace TextOrder {

bool isOrdered(const AttributeDescription &attribute);
// The column, quoted for SQL.
QString orderColumn(const AttributeDescription &attribute);
// The SQL of the column's value for a text given in SQL (a column, a parameter).
QString orderValue(const QString &text);

// Adds the column and its indexes to every entity that lacks them, and fills it.
Status ensure(SqliteStore &store);

} // namespace TextOrder
