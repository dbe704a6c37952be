#pragma once

#include "platform/recordstore/StoreResult.h"

#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

class AttributeDescription;
class EntityDescription;
class SqliteStore;
struct sqlite3;

namespace TextSearch {
struct Needle;
}

// The search index of long texts (string attributes stored separately): for each, a case
// folded copy of every text ("<Entity>_<attribute>_folded", folded exactly as in-memory
// matching folds) and an FTS5 trigram index over that copy that compares code points as they
// are ("<Entity>_<attribute>_search"). A case-insensitive CONTAINS of three or more code
// points is a trigram lookup; shorter needles, and texts too long to index, are a scan of the
// folded copy. In a large store either is split into ranges of keys read on several threads
// at once, each text too long to index read by a query of its own; and while the store is
// unchanged, a needle that holds the last one looked up is looked for only in the texts that
// one was found in (a few of them one by one, the texts too long to index among them). The
// keys found are handed to the query that orders the records (a bitmap when they are many). Both are written with every text (RowStore, through write()), and built or
// rebuilt at open when missing, out of step, folded by another Unicode version or laid out
// by an older version.
namespace SearchIndex {

bool isIndexed(const AttributeDescription &attribute);
QString foldedTable(const EntityDescription &entity, const AttributeDescription &attribute);

// Creates the tables of every indexed attribute and fills them, unless they are up to date.
// `thorough` also counts every row of both (after the last run ended uncleanly).
Status ensure(SqliteStore &store, bool thorough);

// Writes (or, for none, removes) the folded copy of a text and its terms in the index.
Status write(SqliteStore &store, const EntityDescription &entity,
             const AttributeDescription &attribute, qint64 key, const QVariant &text);

// The keys of the records whose saved text contains the needle regardless of case, as the
// condition below finds them for a needle of up to 32 code points (in no particular order);
// none for a longer needle or on an error.
std::optional<std::vector<qint64>> keysContaining(SqliteStore &store,
                                                  const EntityDescription &entity,
                                                  const AttributeDescription &attribute,
                                                  const TextSearch::Needle &needle);

// The SQL condition "the record's text contains the needle, regardless of case" over the
// entity's table, its values appended to `bindings`. `negated`: the condition stands under an
// odd number of NOTs, so that a record without text must give NULL, not false. Unless
// negated, the matches are looked up in `store` at once and the condition carries their keys,
// so it holds for the query run next, before anything else writes to the store.
QString containsSql(SqliteStore &store, const EntityDescription &entity,
                    const AttributeDescription &attribute, const TextSearch::Needle &needle,
                    bool negated, QVariantList *bindings);

// Adds the SQL functions that containsSql's conditions use to a connection.
void registerFunctions(sqlite3 *db);

} // namespace SearchIndex
