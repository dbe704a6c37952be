// Fetching and counting: saved records by SQL, unsaved changes in memory, merged in order.
#include "platform/recordstore/ContextEngine.h"

#include "platform/foundation/Log.h"
#include "platform/recordstore/ContextValues.h"
#include "platform/recordstore/ManagedObject.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/ParallelReader.h"
#include "platform/recordstore/ResolvedPredicate.h"
#include "platform/recordstore/RowStore.h"
#include "platform/recordstore/SearchIndex.h"
#include "platform/recordstore/SqliteStore.h"
#include "platform/recordstore/TextOrder.h"
#include "platform/recordstore/UndoManager.h"

#include <QSet>

#include <algorithm>
#include <limits>

using namespace ContextValues;

namespace {

// The first sort key, when a walk in its order can be split into ranges of its values: a
// column of the record's own row.
const AttributeDescription *splittableKey(const EntityDescription &entity,
                                          const QList<SortDescriptor> &sort)
{
    // With no sort key there are no values to cut the walk into ranges by, so the walk stays one
    // query.
    if (sort.isEmpty())
        return nullptr;
    const AttributeDescription *attribute = entity.attribute(sort[0].key);
    return attribute && !attribute->storedSeparately ? attribute : nullptr;
}

// Names the boundaries kept for one attribute. The direction is not part of the name because
// boundaries are stored lowest first either way, so an ascending walk and a descending one share
// them.
QString orderName(const EntityDescription &entity, const AttributeDescription &attribute)
{
    return entity.name + '.' + attribute.name;
}

// The saved keys that `sql` (with `bindings`) selects, on the store's own connection; none on
// an error.
std::optional<std::vector<qint64>> keysOnStoreConnection(SqliteStore &sqlite, const QString &sql,
                                                         const QVariantList &bindings)
{
    // The error stays local: the caller only learns that there are no keys, and splitWalk then
    // gives up so that walkKeys runs the whole query itself.
    StoreError error;
    Statement select = sqlite.prepare(sql, &error);
    if (!select.isValid())
        return std::nullopt;
    // SQLite numbers its parameters from 1, the list from 0.
    for (int i = 0; i < bindings.size(); ++i)
        select.bindVariant(i + 1, bindings[i]);
    std::vector<qint64> keys;
    while (select.step())
        keys.push_back(select.integer(0));
    // step() ends the loop on a failure as well as after the last row, so the keys read so far may
    // be a partial list and must not be returned.
    if (select.hasError())
        return std::nullopt;
    return keys;
}

// The saved keys that `select`, `where` and `order` give, read in ranges of the first sort
// key's values on the store's parallel connections; none when they cannot be (the caller then
// walks them on its own connection). The ranges are contiguous and the outer ones open-ended,
// so boundaries from an older walk only make them uneven. The records without a value (few,
// found through the key's index) are read after them on the store's own connection, so that
// the walk opens no connection beyond one a range.
std::optional<std::vector<qint64>> splitWalk(SqliteStore &sqlite, const EntityDescription &entity,
                                             const AttributeDescription &attribute, bool ascending,
                                             const QString &select, const QString &where,
                                             const QVariantList &bindings, const QString &order)
{
    ParallelReader *reader = sqlite.parallelReader();
    // The size of the last walk with the same text decides whether splitting is worthwhile. The
    // text must be joined exactly as walkKeys joins it for rememberBoundaries, or the size is not
    // found. Bound values are not part of it, so searches for different values share one size.
    if (!reader || reader->rangeCount(reader->lastWalkSize(select + where + order)) < 2)
        return std::nullopt;
    // Boundaries come from rememberBoundaries after an earlier walk; until one has stored them,
    // the walk is not split.
    const std::vector<QVariant> bounds = reader->boundaries(orderName(entity, attribute));
    if (bounds.empty())
        return std::nullopt;
    const QString column = SqliteStore::quoted(attribute.name);
    // The predicate goes in parentheses because AND binds tighter than OR: without them, "a OR b
    // AND range" would let records matching a into every range. Each range query carries the full
    // ORDER BY, as the ranges are only joined afterwards, not sorted again.
    const auto sql = [&](const QString &range) {
        return select + QStringLiteral(" WHERE ") +
               (where.isEmpty() ? range : '(' + where + QStringLiteral(") AND ") + range) + order;
    };
    std::vector<ParallelReader::Query> queries;
    // The predicate's placeholders stand before those of the range in the text, so its bindings
    // must come first.
    const auto add = [&](const QString &range, const QVariantList &values) {
        queries.push_back({sql(range).toUtf8(), bindings + values});
    };
    // From the lowest value up: below the first boundary, between each two, and from the
    // last on.
    add(column + QStringLiteral(" < ?"), {bounds.front()});
    // Ranges include their lower bound and leave out the upper one, so a value equal to a boundary
    // falls in exactly one of them. Boundaries 10, 20 and 30 give four queries: below 10, 10 up to
    // 20, 20 up to 30, and 30 on.
    for (std::size_t i = 1; i < bounds.size(); ++i)
        add(column + QStringLiteral(" >= ? AND ") + column + QStringLiteral(" < ?"),
            {bounds[i - 1], bounds[i]});
    add(column + QStringLiteral(" >= ?"), {bounds.back()});
    // ORDER BY turns round only the records inside a range; the list of ranges has to be turned
    // round too for a descending walk.
    if (!ascending)
        std::reverse(queries.begin(), queries.end());
    // If the parallel read gives nothing, no partial result is used and the caller falls back to
    // its single query.
    auto keys = reader->keys(queries);
    if (!keys)
        return std::nullopt;
    // None sorts lowest in SQLite's order.
    const auto none =
        keysOnStoreConnection(sqlite, sql(column + QStringLiteral(" IS NULL")), bindings);
    if (!none)
        return std::nullopt;
    // A comparison with NULL is never true, so these records were in none of the ranges and cannot
    // appear twice. They go in front when ascending and at the end when descending.
    keys->insert(ascending ? keys->begin() : keys->end(), none->begin(), none->end());
    return keys;
}

// Keeps the values of the first sort key that split `keys` (saved, in that order) into as
// many ranges as the store's parallel connections read, for the next walk in that order.
void rememberBoundaries(SqliteStore &sqlite, const EntityDescription &entity,
                        const AttributeDescription &attribute, bool ascending, const QString &sql,
                        const std::vector<qint64> &keys)
{
    ParallelReader *reader = sqlite.parallelReader();
    if (!reader)
        return;
    // The size is stored before the early return below, so that even a walk too small to split
    // tells the next splitWalk with this text what to expect.
    reader->setLastWalkSize(sql, qint64(keys.size()));
    const int ranges = reader->rangeCount(qint64(keys.size()));
    if (ranges < 2)
        return;
    StoreError error;
    Statement select = sqlite.prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE \"pk\" = ?")
            .arg(SqliteStore::quoted(attribute.name), SqliteStore::quoted(entity.name)),
        &error);
    if (!select.isValid())
        return;
    std::vector<QVariant> values;
    for (int i = 1; i < ranges; ++i) {
        // Takes the records at even steps through the walk: 1000 keys in 4 ranges are sampled at
        // positions 250, 500 and 750, giving three boundaries. As i stays below the number of
        // ranges, the position stays inside the list.
        select.bindInteger(1, keys[keys.size() * std::size_t(i) / std::size_t(ranges)]);
        if (!select.step())
            return; // the old boundaries stay
        const QVariant value = select.value(0);
        // The statement runs once for each sample and must be reset before its parameter is bound
        // again.
        select.reset();
        // The samples follow the sort order, so equal ones are neighbours and comparing with the
        // last is enough. A repeated boundary would only add an empty range: samples 5, 5 and 9
        // become boundaries 5 and 9. A record without a value cannot bound a range.
        if (value.isValid() && (values.empty() || values.back() != value))
            values.push_back(value);
    }
    // When no sample had a value, the boundaries from an earlier walk are kept rather than
    // replaced by an empty list.
    if (values.empty())
        return;
    // splitWalk builds its ranges from the lowest boundary up, so samples from a descending walk
    // are turned round before they are stored.
    if (!ascending)
        std::reverse(values.begin(), values.end());
    reader->setBoundaries(orderName(entity, attribute), std::move(values));
}

// The name of a sort order among the kept walks.
QString cacheOrder(const EntityDescription &entity, const QList<SortDescriptor> &sort)
{
    // Sorting Item by name ascending and then size descending gives "Item +name -size". The
    // sequence and direction of the keys are part of the name since either one changes the order
    // of the records.
    QString order = entity.name;
    for (const SortDescriptor &descriptor : sort)
        order +=
            (descriptor.ascending ? QStringLiteral(" +") : QStringLiteral(" -")) + descriptor.key;
    return order;
}

// The keys of `every` (the saved records in sort order) whose text contains the needle, in
// that order; none when the index cannot give them by key or the store changed meanwhile.
std::optional<std::vector<qint64>>
keysContainingInOrder(SqliteStore &sqlite, const EntityDescription &entity,
                      const ResolvedPredicate::IndexedContains &contains,
                      const OrderedKeysCache::Stamp &stamp, const std::vector<qint64> &every)
{
    const auto found =
        SearchIndex::keysContaining(sqlite, entity, *contains.attribute, *contains.needle);
    // The stamp is read again after the search because `every` belongs to the earlier stamp. If
    // the store changed in between, the two lists could describe different states, and combining
    // them could lose or misplace records.
    if (!found || OrderedKeysCache::now(sqlite) != stamp)
        return std::nullopt;
    qint64 highest = 0;
    for (const qint64 key : *found)
        highest = std::max(highest, key);
    // One flag for each key up to the highest hit makes the filter below a plain lookup. Hits 3
    // and 7 need eight flags; with no hits there is one unset flag and the result is empty.
    std::vector<bool> matches(std::size_t(highest) + 1);
    for (const qint64 key : *found) {
        if (key >= 0)
            matches[std::size_t(key)] = true;
    }
    std::vector<qint64> keys;
    keys.reserve(found->size());
    // Going through `every` rather than the hits keeps the sort order without sorting: a walk 9,
    // 7, 1, 3 with hits 3 and 7 gives 7, 3.
    for (const qint64 key : every) {
        if (key >= 0 && key <= highest && matches[std::size_t(key)])
            keys.push_back(key);
    }
    return keys;
}

} // namespace

std::optional<std::vector<qint64>> ContextEngine::storeKeys(const EntityDescription &entity,
                                                            const ResolvedPredicate *predicate,
                                                            const QList<SortDescriptor> &sort,
                                                            bool countOnly, qint64 *count,
                                                            StoreError *error)
{
    SqliteStore *sqlite = store();
    // A count needs no order, so it takes no stamp and goes straight to SQL. The same path serves
    // an engine without a store and a store that gives no stamp, since kept keys could not be
    // checked against it.
    const auto stamp = sqlite && !countOnly ? OrderedKeysCache::now(*sqlite) : std::nullopt;
    if (!stamp)
        return walkKeys(entity, predicate, sort, countOnly, count, error);
    *count = 0;
    const QString order = cacheOrder(entity, sort);
    const std::vector<qint64> *every = m_orderedKeys.find(order, *stamp);
    if (!predicate) {
        if (every)
            return *every;
        // The stamp was taken before this walk. If the store changes while the walk runs, the keys
        // are kept under the older stamp, and a later lookup with the newer one does not use them.
        auto keys = walkKeys(entity, predicate, sort, countOnly, count, error);
        if (keys)
            m_orderedKeys.keep(order, *stamp, *keys);
        return keys;
    }
    // This shortcut needs an unfiltered walk in the same order to have been kept earlier; filtered
    // walks are not kept. If the index cannot answer, the walk below tests the predicate in SQL
    // instead.
    if (every) {
        if (const auto contains = predicate->indexedContains()) {
            if (auto keys = keysContainingInOrder(*sqlite, entity, *contains, *stamp, *every))
                return keys;
        }
    }
    return walkKeys(entity, predicate, sort, countOnly, count, error);
}

std::optional<std::vector<qint64>> ContextEngine::walkKeys(const EntityDescription &entity,
                                                           const ResolvedPredicate *predicate,
                                                           const QList<SortDescriptor> &sort,
                                                           bool countOnly, qint64 *count,
                                                           StoreError *error)
{
    std::vector<qint64> keys;
    *count = 0;
    // Having no store is a success with no keys and a count of 0, not an error, so a fetch can
    // still return records that were only inserted in memory.
    SqliteStore *sqlite = store();
    if (!sqlite)
        return keys; // no store: nothing saved to find
    QVariantList bindings;
    // A text first in the order goes by its order column; records whose columns are equal
    // while their texts may not be are put in order below, by their whole values.
    bool textTies = false;
    // The sort attributes are dereferenced without a check here and below because prepare has
    // already refused requests whose sort keys the entity does not have.
    if (!countOnly && !sort.isEmpty() && TextOrder::isOrdered(*entity.attribute(sort[0].key))) {
        const auto ties = TextOrder::hasTies(*sqlite, entity, *entity.attribute(sort[0].key));
        if (!ties) {
            setError(error, ties.error());
            return std::nullopt;
        }
        textTies = ties.value();
    }
    QString sql = (countOnly ? QStringLiteral("SELECT count(*) FROM %1")
                             : QStringLiteral("SELECT pk FROM %1"))
                      .arg(SqliteStore::quoted(entity.name));
    // Kept without its WHERE because splitWalk writes its own, joining the predicate with the
    // range.
    const QString columns = sql;
    // Producing the text also fills `bindings`, in the order of the placeholders.
    const QString where = predicate ? predicate->sql(*sqlite, &bindings) : QString();
    if (predicate)
        sql += QStringLiteral(" WHERE ") + where;
    QString orderBy;
    if (!countOnly) {
        // A unary plus keeps SQLite from walking a sort index.
        const QString unindexed =
            predicate && predicate->narrowsByNegation() ? QStringLiteral("+") : QString();
        // The sequence of terms here must agree with compareForSort, since fetch places unsaved
        // records among these keys by binary search and would misplace them under another order.
        QStringList order;
        for (const SortDescriptor &descriptor : sort) {
            const AttributeDescription &attribute = *entity.attribute(descriptor.key);
            order.append(unindexed +
                         (TextOrder::isOrdered(attribute)
                              ? TextOrder::orderColumn(attribute)
                              : SqliteStore::valueExpression(entity, attribute)) +
                         (descriptor.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
        }
        // The key comes last so that records with equal sort values still have one fixed order. It
        // follows the last sort key's direction: name ascending, size descending ends with pk
        // DESC.
        order.append(sort.isEmpty() || sort.last().ascending ? QStringLiteral("pk ASC")
                                                             : QStringLiteral("pk DESC"));
        orderBy = QStringLiteral(" ORDER BY ") + order.join(", ");
        sql += orderBy;
    }
    const AttributeDescription *splitKey = countOnly ? nullptr : splittableKey(entity, sort);
    if (splitKey) {
        if (auto split = splitWalk(*sqlite, entity, *splitKey, sort[0].ascending, columns, where,
                                   bindings, orderBy)) {
            rememberBoundaries(*sqlite, entity, *splitKey, sort[0].ascending,
                               columns + where + orderBy, *split);
            return split;
        }
    }
    Statement select = sqlite->prepare(sql, error);
    if (!select.isValid())
        return std::nullopt;
    for (int i = 0; i < bindings.size(); ++i)
        select.bindVariant(i + 1, bindings[i]);
    while (select.step()) {
        if (countOnly)
            *count = select.integer(0);
        else
            keys.push_back(select.integer(0));
    }
    // Tested after the loop because a failed step looks like the end of the rows; otherwise a
    // shortened list would pass as a complete result.
    if (select.hasError()) {
        setError(error, select.error());
        return std::nullopt;
    }
    if (textTies) {
        if (const Status status = orderTiedRuns(entity, sort, &keys); !status) {
            setError(error, status.error());
            return std::nullopt;
        }
    }
    // A walk read in one piece supplies the size and boundaries that splitWalk asks for next time.
    if (splitKey)
        rememberBoundaries(*sqlite, entity, *splitKey, sort[0].ascending, columns + where + orderBy,
                           keys);
    return keys;
}

Status ContextEngine::orderTiedRuns(const EntityDescription &entity,
                                    const QList<SortDescriptor> &sort, std::vector<qint64> *keys)
{
    const auto tied = TextOrder::tiedColumns(*store(), entity, *entity.attribute(sort[0].key));
    if (!tied)
        return tied.error();
    const QHash<qint64, QByteArray> &columns = tied.value();
    qint64 highest = 0;
    for (auto it = columns.constBegin(); it != columns.constEnd(); ++it)
        highest = std::max(highest, it.key());
    // Most lookups in the walk can be settled by a flag, leaving the hash for records that do
    // share a column.
    std::vector<bool> isTied(std::size_t(highest) + 1);
    for (auto it = columns.constBegin(); it != columns.constEnd(); ++it) {
        if (it.key() >= 0)
            isTied[std::size_t(it.key())] = true;
    }
    // Gives null for a record without ties and for the position just past the end. The pointers
    // lead into `columns`, which is not changed while they are in use.
    const auto columnOf = [&](std::size_t i) -> const QByteArray * {
        const qint64 key = i < keys->size() ? (*keys)[i] : -1;
        if (key < 0 || key > highest || !isTied[std::size_t(key)])
            return nullptr;
        return &*columns.constFind(key);
    };
    // Records that share a column lie next to each other in the walk.
    std::size_t from = 0;
    const QByteArray *run = nullptr;
    // Runs one position past the end so that a run reaching the last record is closed too. With
    // columns A, A, none, B, B, the first run is ordered at position 2 and the second at position
    // 5.
    for (std::size_t i = 0; i <= keys->size(); ++i) {
        const QByteArray *column = columnOf(i);
        if (column && run && *column == *run)
            continue;
        // A run can be a single record when the predicate left out those it shares its column
        // with; then there is nothing to order. orderTies rewrites only positions before i, so the
        // rest of the scan is not disturbed.
        if (run && i - from >= 2) {
            if (const Status status = orderTies(entity, sort, keys, from, i); !status)
                return status;
        }
        from = i;
        run = column;
    }
    return {};
}

Status ContextEngine::orderTies(const EntityDescription &entity, const QList<SortDescriptor> &sort,
                                std::vector<qint64> *keys, std::size_t from, std::size_t to)
{
    // The stored values of every sort key of the tied records, their texts read whole.
    RowStore rows(*store());
    struct Tied {
        qint64 key;
        QList<QVariant> values;
    };
    std::vector<Tied> tied;
    tied.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
        const qint64 key = (*keys)[i];
        // All values are read before sorting starts, so a failed read returns with `keys`
        // unchanged for this run, and the comparison itself needs no error path.
        const auto row = rows.read(entity, key);
        if (!row)
            return row.error();
        Tied record{key, {}};
        for (const SortDescriptor &descriptor : sort) {
            const int index = entity.attributeIndex(descriptor.key);
            if (entity.attributes[index].storedSeparately) {
                const auto value = rows.readSeparate(entity, index, key);
                if (!value)
                    return value.error();
                record.values.append(value.value());
            } else {
                // A record whose row is no longer there takes part with empty values, so the run
                // keeps its length and each key keeps a place.
                record.values.append(row.value() ? row.value()->value(index) : QVariant());
            }
        }
        tied.push_back(std::move(record));
    }
    // The sort list is not empty here: walkKeys looks for ties only when there is a first sort
    // key.
    const bool ascending = sort.last().ascending;
    std::sort(tied.begin(), tied.end(), [&](const Tied &a, const Tied &b) {
        for (int i = 0; i < sort.size(); ++i) {
            const int c =
                compareStoredValues(a.values[i], b.values[i], entity.attribute(sort[i].key)->type);
            if (c != 0)
                return sort[i].ascending ? c < 0 : c > 0;
        }
        // Ends as the SQL order does. Keys 4 and 9 with equal values stay 4, 9 when the last sort
        // key ascends and become 9, 4 when it descends.
        return ascending ? a.key < b.key : a.key > b.key;
    });
    // The keys go back into the positions they came from, so the records around the run do not
    // move.
    for (std::size_t i = 0; i < tied.size(); ++i)
        (*keys)[from + i] = tied[i].key;
    return {};
}

int ContextEngine::compareForSort(ManagedObject *a, ManagedObject *b,
                                  const EntityDescription &entity,
                                  const QList<SortDescriptor> &sort)
{
    for (const SortDescriptor &descriptor : sort) {
        const int index = entity.attributeIndex(descriptor.key);
        // Goes through value(), so unsaved changes count, and comparing a record that is still a
        // fault may read its row from the store.
        const int c =
            compareStoredValues(value(a, index), value(b, index), entity.attributes[index].type);
        if (c != 0)
            return descriptor.ascending ? c : -c;
    }
    // Equal records keep the store's order: by key, unsaved records after saved ones in the
    // order of insertion (the keys they will get), taken in the direction of the last sort
    // key, so that an index on that key delivers the order without sorting.
    const auto rank = [](const ManagedObject *o) {
        // A key of 0 marks a record not yet saved. Temporary keys are lifted by half the qint64
        // range, so saved key 12 ranks 12 while temporary keys 1 and 2 rank far above it, in that
        // order.
        return o->m_key != 0 ? o->m_key
                             : std::numeric_limits<qint64>::max() / 2 + o->m_temporaryKey;
    };
    const qint64 x = rank(a);
    const qint64 y = rank(b);
    const int c = x == y ? 0 : (x < y ? -1 : 1);
    return sort.isEmpty() || sort.last().ascending ? c : -c;
}

// Together these give the context's view: the store's answer without `excluded`, plus the
// `candidates` that match in memory. If saved record 2 was changed, its stored row is ignored and
// it comes back only if its new values match.
struct ContextEngine::Prepared {
    const EntityDescription *entity = nullptr;
    std::unique_ptr<ResolvedPredicate> predicate;
    QSet<qint64> excluded;             // saved records whose memory values decide
    QList<ManagedObject *> candidates; // records tested in memory
};

bool ContextEngine::prepare(const FetchRequest &request, Prepared *prepared, StoreError *error)
{
    // Without a model no entity can be found, so the request fails with the same error as an
    // unknown name.
    prepared->entity = m_model ? m_model->entity(request.entityName) : nullptr;
    if (!prepared->entity) {
        setError(error, {StoreError::InvalidKey,
                         QStringLiteral("no entity named \"%1\"").arg(request.entityName)});
        return false;
    }
    const EntityDescription &entity = *prepared->entity;
    if (request.predicate) {
        if (!request.predicate->isValid()) {
            setError(error,
                     {StoreError::InvalidPredicate,
                      QStringLiteral("\"%1\": %2")
                          .arg(request.predicate->format(), request.predicate->errorString())});
            return false;
        }
        prepared->predicate = ResolvedPredicate::resolve(*request.predicate->root(), entity, error);
        if (!prepared->predicate)
            return false;
    }
    // Checked before any SQL is built, because the walk and the comparisons use these attributes
    // without testing for null.
    for (const SortDescriptor &descriptor : request.sortDescriptors) {
        const AttributeDescription *attribute = entity.attribute(descriptor.key);
        if (!attribute || attribute->type == AttributeType::Transformable) {
            setError(error,
                     {StoreError::InvalidKey,
                      QStringLiteral("cannot sort %1 by \"%2\"").arg(entity.name, descriptor.key)});
            return false;
        }
    }
    for (ManagedObject *object : m_touched) {
        if (object->m_entity == &entity) {
            prepared->excluded.insert(object->m_key);
            // A record both changed and deleted must still hide its stored row, but is not offered
            // as a candidate.
            if (!object->m_deleted)
                prepared->candidates.append(object);
        }
    }
    for (ManagedObject *object : m_deleted) {
        if (object->m_entity == &entity)
            prepared->excluded.insert(object->m_key);
    }
    // Inserted records have no stored row yet, so there is no key to exclude.
    for (ManagedObject *object : m_inserted) {
        if (object->m_entity == &entity)
            prepared->candidates.append(object);
    }
    return true;
}

QList<ManagedObject *> ContextEngine::memoryMatches(const Prepared &prepared)
{
    QList<ManagedObject *> matches;
    for (ManagedObject *object : prepared.candidates) {
        // prepare adds inserted records without looking at this flag, so it is tested here.
        if (object->m_deleted)
            continue;
        // The predicate asks for values by property index and gets the current ones, including
        // unsaved changes; without a predicate every remaining candidate matches.
        if (!prepared.predicate ||
            prepared.predicate->matches([this, object](int index) { return value(object, index); }))
            matches.append(object);
    }
    return matches;
}

std::optional<QList<ManagedObject *>> ContextEngine::fetch(const FetchRequest &request,
                                                           StoreError *error)
{
    Prepared prepared;
    if (!prepare(request, &prepared, error))
        return std::nullopt;
    const EntityDescription &entity = *prepared.entity;
    qint64 unused = 0;
    const auto keys =
        storeKeys(entity, prepared.predicate.get(), request.sortDescriptors, false, &unused, error);
    if (!keys)
        return std::nullopt;
    QList<ManagedObject *> result;
    result.reserve(qsizetype(keys->size()));
    // At most one new object is registered for each key, so reserving once avoids regrowing the
    // list during the loop.
    m_owned.reserve(m_owned.size() + keys->size());
    for (const qint64 key : *keys) {
        // The objects are registered as faults: their rows are not read here but when a value is
        // first needed. Excluded records are left to memoryMatches.
        if (prepared.excluded.isEmpty() || !prepared.excluded.contains(key))
            result.append(registered(entity, key));
    }
    QList<ManagedObject *> matches = memoryMatches(prepared);
    if (matches.isEmpty())
        return result;

    const auto compare = [&](ManagedObject *a, ManagedObject *b) {
        return compareForSort(a, b, entity, request.sortDescriptors);
    };
    // Sorting the matches first means their places in `result` only move forward, so each search
    // below can start where the last one ended.
    std::stable_sort(matches.begin(), matches.end(),
                     [&](ManagedObject *a, ManagedObject *b) { return compare(a, b) < 0; });
    // Each unsaved match goes where the store's order puts it; finding the place loads the
    // sort keys of only the records the binary search looks at.
    QList<ManagedObject *> merged;
    merged.reserve(result.size() + matches.size());
    qsizetype from = 0;
    // With result values 10, 20, 30 and matches 15 and 25, the first search stops at position 1
    // and appends 10, 15; the second starts there, stops at 2 and appends 20, 25. The remaining 30
    // follows after the loop.
    for (ManagedObject *match : matches) {
        qsizetype low = from;
        qsizetype high = result.size();
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            if (compare(result[middle], match) <= 0)
                low = middle + 1;
            else
                high = middle;
        }
        merged.append(result.mid(from, low - from));
        merged.append(match);
        from = low;
    }
    merged.append(result.mid(from));
    return merged;
}

std::optional<qsizetype> ContextEngine::count(const FetchRequest &request, StoreError *error)
{
    Prepared prepared;
    if (!prepare(request, &prepared, error))
        return std::nullopt;
    qint64 total = 0;
    if (prepared.excluded.isEmpty() && prepared.candidates.isEmpty()) {
        // In count mode the returned list is empty even on success; the number arrives in `total`,
        // and only a missing list means failure.
        if (!storeKeys(*prepared.entity, prepared.predicate.get(), {}, true, &total, error))
            return std::nullopt;
        return qsizetype(total);
    }
    // With unsaved changes the keys themselves are needed to leave out the excluded ones. The
    // empty sort still has a name among the kept walks, so an unfiltered count can reuse an
    // unsorted fetch's keys.
    const auto keys =
        storeKeys(*prepared.entity, prepared.predicate.get(), {}, false, &total, error);
    if (!keys)
        return std::nullopt;
    qsizetype result = 0;
    for (const qint64 key : *keys) {
        if (!prepared.excluded.contains(key))
            ++result;
    }
    // If 10 saved records match, 2 of them were changed, 1 of those still matches and 1 inserted
    // record does too, the count is 8 + 2 = 10.
    return result + memoryMatches(prepared).size();
}

ManagedObject *ContextEngine::objectWithURI(const QString &uri)
{
    ManagedObjectID::Parts parts;
    // Keys have meaning only within their own store, so a URI with another store's identifier
    // gives null even if the same key exists here.
    if (!ManagedObjectID::parseURI(uri, &parts) || parts.storeIdentifier != storeIdentifier())
        return nullptr;
    const EntityDescription *entity = m_model->entity(parts.entityName);
    if (!entity)
        return nullptr;
    // A registered record is returned as it is, with its unsaved changes, and the store is not
    // read. One already found to be gone gives null.
    if (ManagedObject *known = m_registry.find(entity, parts.key))
        return known->m_state == ManagedObject::State::Gone ? nullptr : known;
    // The row is read before an object is registered for this key, so a URI of a missing record
    // leaves none behind. A failed read is reported, while a missing row quietly gives null.
    const auto row = loadRow(*entity, parts.key);
    if (!row) {
        reportFailure(QStringLiteral("cannot load %1").arg(uri), row.error());
        return nullptr;
    }
    if (!row.value())
        return nullptr;
    // Registered without being a fault because its values are filled in directly below.
    ManagedObject *object = registered(*entity, parts.key, false);
    object->m_values = *row.value();
    // Separately stored values were not part of the row, so they are marked as still to be loaded;
    // otherwise their empty places would be taken for real values.
    object->m_unloaded = separateBits(*entity);
    return object;
}
