#include "platform/recordstore/SearchIndex.h"

#include "platform/recordstore/ContextFetchCache.h"
#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/ParallelReader.h"
#include "platform/recordstore/SqliteStore.h"
#include "platform/recordstore/TextSearch.h"

#include <QChar>

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include <sqlite3.h>

namespace SearchIndex {

namespace {

// Folded texts longer than this (in UTF-8 bytes) are scanned instead of indexed: a trigram
// index of a text costs about its length in entries, so a long one would slow its every save
// by far more than a scan of it costs a search.
constexpr qsizetype kIndexedTextLimit = 256 * 1024;

// Changes when the folding of the copies may change (a Qt with another Unicode version folds
// some characters differently) or the index is laid out anew; the copies and the index are
// then made again. Layout 1 kept the index in step through triggers.
QString foldingVersion()
{
    return QStringLiteral("2/unicode-%1").arg(int(QChar::currentUnicodeVersion()));
}

QString searchTable(const EntityDescription &entity, const AttributeDescription &attribute)
{
    return SqliteStore::quoted(entity.name + '_' + attribute.name + QStringLiteral("_search"));
}

// The needle as one FTS5 phrase: in double quotes, a quote doubled.
QString phrase(const QString &folded)
{
    QString escaped = folded;
    escaped.replace('"', QLatin1String("\"\""));
    return '"' + escaped + '"';
}

// Longer needles look up their first code points (few rows hold even those) and check the
// rest in the folded copy: a phrase of every trigram of a long needle is slow to match.
constexpr qsizetype kPhraseCodePoints = 32;

qsizetype codePoints(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()))
            ++count;
    }
    return count;
}

// The first `count` code points of `text`.
QString leadingCodePoints(const QString &text, qsizetype count)
{
    qsizetype end = 0;
    for (qsizetype seen = 0; end < text.size() && seen < count; ++seen)
        end += text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    return text.left(end);
}

// Trigrams need three code points; a NUL would end the FTS5 query text.
bool needsScan(const TextSearch::Needle &needle)
{
    return codePoints(needle.folded) < 3 || needle.folded.contains(QChar(0));
}

Status run(SqliteStore &store, const QString &sql)
{
    StoreError error;
    if (!store.execute(sql, &error))
        return error;
    return {};
}

// `aggregate` ("count(*)", "max(pk)") over `table`; 0 for an empty table.
Result<qint64> aggregate(SqliteStore &store, const QString &table, const char *aggregate)
{
    StoreError error;
    Statement select = store.prepare(
        QStringLiteral("SELECT coalesce(%1, 0) FROM %2").arg(QLatin1String(aggregate), table),
        &error);
    if (!select.isValid())
        return error;
    if (select.step())
        return select.integer(0);
    return select.error();
}

// Drops and makes again the folded copy and its index from the attribute's texts, one text
// at a time as saves write them.
Status rebuild(SqliteStore &store, const EntityDescription &entity,
               const AttributeDescription &attribute)
{
    const QString folded = foldedTable(entity, attribute);
    const QString search = searchTable(entity, attribute);
    const QString schema[] = {
        QStringLiteral("DROP TABLE IF EXISTS %1").arg(search),
        QStringLiteral("DROP TABLE IF EXISTS %1").arg(folded),
        QStringLiteral("CREATE TABLE %1 (\"pk\" INTEGER PRIMARY KEY, \"value\" TEXT NOT NULL, "
                       "\"large\" INTEGER NOT NULL)")
            .arg(folded),
        QStringLiteral("CREATE INDEX %1 ON %2 (\"pk\") WHERE \"large\"")
            .arg(SqliteStore::quoted(entity.name + '_' + attribute.name + "_folded_large"), folded),
        QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(\"value\", content=%2, "
                       "content_rowid='pk', tokenize='trigram case_sensitive 1', detail=full)")
            .arg(search, folded),
    };
    for (const QString &sql : schema) {
        if (const Status status = run(store, sql); !status)
            return status;
    }
    StoreError error;
    Statement select = store.prepare(QStringLiteral("SELECT \"pk\", \"value\" FROM %1")
                                         .arg(SqliteStore::separateTable(entity, attribute)),
                                     &error);
    if (!select.isValid())
        return error;
    while (select.step()) {
        if (const Status status =
                write(store, entity, attribute, select.integer(0), select.text(1));
            !status)
            return status;
    }
    if (select.hasError())
        return select.error();
    return {};
}

// The lookup over the keys from ?1 to ?2 of the texts short enough to be indexed: with
// `scan`, the folded copies that contain ?3; otherwise the texts whose index holds the phrase
// ?3.
QString indexedKeysSql(const EntityDescription &entity, const AttributeDescription &attribute,
                       bool scan)
{
    if (scan)
        return QStringLiteral("SELECT \"pk\" FROM %1 WHERE \"pk\" BETWEEN ?1 AND ?2 AND NOT "
                              "\"large\" AND jm_contains(\"value\", ?3, 0)")
            .arg(foldedTable(entity, attribute));
    return QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?3 AND rowid BETWEEN ?1 AND ?2")
        .arg(searchTable(entity, attribute));
}

// The same over every text, the large ones' folded copies containing ?4.
QString matchingKeysSql(const EntityDescription &entity, const AttributeDescription &attribute,
                        bool scan)
{
    return indexedKeysSql(entity, attribute, scan) +
           QStringLiteral(" UNION ALL SELECT \"pk\" FROM %1 WHERE \"large\" AND \"pk\" BETWEEN "
                          "?1 AND ?2 AND jm_contains(\"value\", ?4, 0)")
               .arg(foldedTable(entity, attribute));
}

// `keys` as a JSON array, for json_each().
QString jsonKeyList(std::span<const qint64> keys)
{
    QByteArray list = "[";
    for (const qint64 key : keys) {
        if (list.size() > 1)
            list += ',';
        list += QByteArray::number(key);
    }
    list += ']';
    return QString::fromLatin1(list);
}

// Whether bit `key` of `bits` is set (bit 0 of byte 0 is key 0).
bool hasKey(const QByteArray &bits, qint64 key)
{
    return key >= 0 && key / 8 < bits.size() && ((uchar(bits[key / 8]) >> (key % 8)) & 1);
}

// The keys from 0 to `highest` as a bitmap for hasKey() and jm_has_key().
QByteArray keyBits(const std::vector<qint64> &keys, qint64 highest)
{
    QByteArray bits(highest / 8 + 1, '\0');
    for (const qint64 key : keys) {
        if (key >= 0 && key <= highest)
            bits[key / 8] = char(bits[key / 8] | (1 << (key % 8)));
    }
    return bits;
}

// Texts that held the last needle, when fewer than one record in this many, are looked up one
// by one in the folded copy (microseconds each) rather than in the index, whose phrase of a
// needle made of common trigrams goes through every text that holds them all.
constexpr qint64 kRecordsPerCandidate = 16;
// Candidates checked by one query.
constexpr std::size_t kCandidatesPerQuery = 256;

// The keys that matchingKeysSql gives, read on the parallel connections: the indexed texts in
// ranges of keys, and each large text by a query of its own, so that each is read on a
// connection of its own (three 5 MB notes in one range were read one after the other, at
// every keystroke); the large ones first, as they take longest. `narrowed`: what the last
// lookup found, all that can hold this needle; only those are read. None when they cannot be.
std::optional<std::vector<qint64>> readInParallel(SqliteStore &store, ParallelReader &reader,
                                                  const EntityDescription &entity,
                                                  const AttributeDescription &attribute, bool scan,
                                                  const std::vector<QByteArray> &texts,
                                                  qint64 highest,
                                                  const ParallelReader::Lookup *narrowed)
{
    const QString folded = foldedTable(entity, attribute);
    StoreError error;
    Statement large =
        store.prepare(QStringLiteral("SELECT \"pk\" FROM %1 WHERE \"large\"").arg(folded), &error);
    if (!large.isValid())
        return std::nullopt;
    const QByteArray largeSql = QStringLiteral("SELECT \"pk\" FROM %1 WHERE \"pk\" = ?1 AND "
                                               "jm_contains(\"value\", ?2, 0)")
                                    .arg(folded)
                                    .toUtf8();
    const QString needle = QString::fromUtf8(texts[1]);
    std::vector<ParallelReader::Query> queries;
    while (large.step()) {
        const qint64 key = large.integer(0);
        if (!narrowed || hasKey(narrowed->bits, key))
            queries.push_back({largeSql, {key, needle}});
    }
    if (large.hasError())
        return std::nullopt;
    if (narrowed && qint64(narrowed->keys.size()) * kRecordsPerCandidate <= highest) {
        const QByteArray candidateSql =
            QStringLiteral("SELECT \"pk\" FROM %1 WHERE \"pk\" IN (SELECT value FROM "
                           "json_each(?1)) AND NOT \"large\" AND jm_contains(\"value\", ?2, 0)")
                .arg(folded)
                .toUtf8();
        const std::vector<qint64> &keys = narrowed->keys;
        for (std::size_t from = 0; from < keys.size(); from += kCandidatesPerQuery) {
            const auto chunk = std::span<const qint64>(keys).subspan(
                from, std::min(kCandidatesPerQuery, keys.size() - from));
            queries.push_back({candidateSql, {jsonKeyList(chunk), needle}});
        }
        return reader.keys(queries);
    }
    std::vector<ParallelReader::Query> ranges = reader.ranges(
        indexedKeysSql(entity, attribute, scan).toUtf8(), {QString::fromUtf8(texts[0])}, highest);
    queries.insert(queries.end(), std::make_move_iterator(ranges.begin()),
                   std::make_move_iterator(ranges.end()));
    return reader.keys(queries);
}

// The keys of the records whose text contains the needle, with the highest key of the
// entity: found once, before the query that orders the records, so that the query need not
// look them up again. `scan`: the needle is one the index cannot answer (fewer than three
// code points, or a NUL), so the folded copy is scanned; otherwise it has at most
// kPhraseCodePoints code points and is one phrase of the index. None on an error (the query
// that looks the keys up itself then reports it).
struct MatchingKeys {
    std::vector<qint64> keys; // in no particular order
    qint64 highest = 0;
};

std::optional<MatchingKeys> matchingKeys(SqliteStore &store, const EntityDescription &entity,
                                         const AttributeDescription &attribute,
                                         const TextSearch::Needle &needle, bool scan)
{
    const auto highest = aggregate(store, SqliteStore::quoted(entity.name), "max(\"pk\")");
    if (!highest)
        return std::nullopt;
    MatchingKeys found;
    found.highest = highest.value();
    const std::vector<QByteArray> texts{scan ? needle.foldedUtf8 : phrase(needle.folded).toUtf8(),
                                        needle.foldedUtf8};
    // A large store is read in ranges of keys over several connections at once: the phrase
    // of a common needle takes FTS5 tens of milliseconds on one.
    ParallelReader *reader = store.parallelReader();
    if (reader && reader->rangeCount(found.highest) > 1) {
        // While the store is as it was, only the texts that held the last needle can hold one
        // that holds it (the user typing on).
        const QString table = foldedTable(entity, attribute);
        const auto stamp = OrderedKeysCache::now(store);
        const ParallelReader::Lookup *last = stamp ? reader->lastLookup(table) : nullptr;
        const bool narrows =
            last && last->stamp == *stamp && needle.foldedUtf8.contains(last->needle);
        if (auto keys = readInParallel(store, *reader, entity, attribute, scan, texts,
                                       found.highest, narrows ? last : nullptr)) {
            if (stamp)
                reader->setLastLookup(
                    table, {needle.foldedUtf8, *stamp, *keys, keyBits(*keys, found.highest)});
            found.keys = std::move(*keys);
            return found;
        }
    }
    StoreError error;
    Statement select = store.prepare(matchingKeysSql(entity, attribute, scan), &error);
    if (!select.isValid())
        return std::nullopt;
    select.bindInteger(1, std::numeric_limits<qint64>::min());
    select.bindInteger(2, std::numeric_limits<qint64>::max());
    for (std::size_t i = 0; i < texts.size(); ++i)
        select.bindText(int(i) + 3, texts[i]);
    while (select.step())
        found.keys.push_back(select.integer(0));
    if (select.hasError())
        return std::nullopt;
    return found;
}

// Matches that are a good part of all records are tested against a bitmap of their keys
// while the query walks the records in the order asked for (about 0.2 us a record); fewer
// are looked up one by one and sorted (about 1 us a match).
constexpr qint64 kRecordsPerMatchForBitmap = 4;

QString keysSql(const MatchingKeys &found, QVariantList *bindings)
{
    if (qint64(found.keys.size()) * kRecordsPerMatchForBitmap > found.highest) {
        bindings->append(keyBits(found.keys, found.highest));
        return QStringLiteral("jm_has_key(\"pk\", ?)");
    }
    bindings->append(jsonKeyList(found.keys));
    return QStringLiteral("(\"pk\" IN (SELECT \"value\" FROM json_each(?)))");
}

// jm_has_key(key, bitmap): whether bit `key` of the blob is set (bit 0 of byte 0 is key 0).
void hasKeyFunction(sqlite3_context *context, int, sqlite3_value **argv) noexcept
{
    const sqlite3_int64 key = sqlite3_value_int64(argv[0]);
    const auto *bits = static_cast<const unsigned char *>(sqlite3_value_blob(argv[1]));
    const sqlite3_int64 size = sqlite3_value_bytes(argv[1]);
    sqlite3_result_int(context, key >= 0 && key / 8 < size && ((bits[key / 8] >> (key % 8)) & 1));
}

} // namespace

bool isIndexed(const AttributeDescription &attribute)
{
    return attribute.type == AttributeType::String && attribute.storedSeparately;
}

QString foldedTable(const EntityDescription &entity, const AttributeDescription &attribute)
{
    return SqliteStore::quoted(entity.name + '_' + attribute.name + QStringLiteral("_folded"));
}

Status ensure(SqliteStore &store, bool thorough)
{
    const QString versionKey = QStringLiteral("searchFolding");
    const auto version = store.metadataValue(versionKey);
    if (!version)
        return version.error();
    bool current = version.value() == foldingVersion();
    // A copy that lost rows (texts written by a version without it, or by hand) is made
    // again. Texts added show in the highest key, cheap to compare at every open; counting
    // every row reads every text, so that waits for a thorough check.
    for (const EntityDescription &entity : store.model().entities()) {
        for (const AttributeDescription &a : entity.attributes) {
            if (!current || !isIndexed(a))
                continue;
            for (const char *measure : {"max(\"pk\")", "count(*)"}) {
                if (!current || (!thorough && measure[0] == 'c'))
                    continue;
                const auto texts = aggregate(store, SqliteStore::separateTable(entity, a), measure);
                const auto copies = aggregate(store, foldedTable(entity, a), measure);
                current = texts && copies && texts.value() == copies.value();
            }
        }
    }
    if (current)
        return {};
    return store.remakeDerived(
        versionKey, foldingVersion(), isIndexed,
        [&store](const EntityDescription &entity, const AttributeDescription &a) {
            return rebuild(store, entity, a);
        },
        QStringLiteral("search index made"));
}

Status write(SqliteStore &store, const EntityDescription &entity,
             const AttributeDescription &attribute, qint64 key, const QVariant &text)
{
    // The index is written by single-row statements of its own, not by triggers on the copy:
    // a statement that writes a virtual table through a trigger runs in a savepoint, and each
    // savepoint makes FTS5 write out its pending terms, which made a save of many texts
    // a hundred times slower.
    const QString table = foldedTable(entity, attribute);
    const QString search = searchTable(entity, attribute);
    StoreError error;
    Statement old = store.prepare(
        QStringLiteral("SELECT \"value\" FROM %1 WHERE \"pk\" = ? AND NOT \"large\"").arg(table),
        &error);
    if (!old.isValid())
        return error;
    old.bindInteger(1, key);
    if (old.step()) {
        Statement unindex = store.prepare(
            QStringLiteral("INSERT INTO %1 (%1, rowid, \"value\") VALUES ('delete', ?, ?)")
                .arg(search),
            &error);
        if (!unindex.isValid())
            return error;
        unindex.bindInteger(1, key);
        unindex.bindText(2, old.blob(0)); // the bytes as indexed
        if (const Status status = unindex.run(); !status)
            return status;
    }
    if (old.hasError())
        return old.error();
    old.reset();
    if (!text.isValid()) {
        Statement remove =
            store.prepare(QStringLiteral("DELETE FROM %1 WHERE \"pk\" = ?").arg(table), &error);
        if (!remove.isValid())
            return error;
        remove.bindInteger(1, key);
        return remove.run();
    }
    const QByteArray folded = TextSearch::fold(text.toString()).toUtf8();
    const bool large = folded.size() > kIndexedTextLimit;
    Statement upsert = store.prepare(
        QStringLiteral("INSERT INTO %1 (\"pk\", \"value\", \"large\") VALUES (?, ?, ?) "
                       "ON CONFLICT (\"pk\") DO UPDATE SET \"value\" = excluded.\"value\", "
                       "\"large\" = excluded.\"large\"")
            .arg(table),
        &error);
    if (!upsert.isValid())
        return error;
    upsert.bindInteger(1, key);
    upsert.bindText(2, folded);
    upsert.bindInteger(3, large ? 1 : 0);
    if (const Status status = upsert.run(); !status || large)
        return status;
    Statement index = store.prepare(
        QStringLiteral("INSERT INTO %1 (rowid, \"value\") VALUES (?, ?)").arg(search), &error);
    if (!index.isValid())
        return error;
    index.bindInteger(1, key);
    index.bindText(2, folded);
    return index.run();
}

std::optional<std::vector<qint64>> keysContaining(SqliteStore &store,
                                                  const EntityDescription &entity,
                                                  const AttributeDescription &attribute,
                                                  const TextSearch::Needle &needle)
{
    const bool scan = needsScan(needle);
    if (!scan && codePoints(needle.folded) > kPhraseCodePoints)
        return std::nullopt;
    auto found = matchingKeys(store, entity, attribute, needle, scan);
    if (!found)
        return std::nullopt;
    return std::move(found->keys);
}

QString containsSql(SqliteStore &store, const EntityDescription &entity,
                    const AttributeDescription &attribute, const TextSearch::Needle &needle,
                    bool negated, QVariantList *bindings)
{
    // Scans of the folded copy compare bytes with jm_contains (memmem): SQLite's instr()
    // decodes characters as it goes and is several times slower.
    const QString folded = foldedTable(entity, attribute);
    const QVariant foldedNeedle = QVariant(needle.folded);
    if (negated) {
        // A lookup per record, NULL for a record without text.
        bindings->append(foldedNeedle);
        return QStringLiteral(
                   "jm_contains((SELECT \"value\" FROM %1 WHERE \"pk\" = %2.\"pk\"), ?, 0)")
            .arg(folded, SqliteStore::quoted(entity.name));
    }
    const qsizetype length = codePoints(needle.folded);
    if (needsScan(needle)) {
        if (const auto keys = matchingKeys(store, entity, attribute, needle, true))
            return keysSql(*keys, bindings);
        bindings->append(foldedNeedle);
        return QStringLiteral(
                   "(\"pk\" IN (SELECT \"pk\" FROM %1 WHERE jm_contains(\"value\", ?, 0)))")
            .arg(folded);
    }
    if (length <= kPhraseCodePoints) {
        if (const auto keys = matchingKeys(store, entity, attribute, needle, false))
            return keysSql(*keys, bindings);
    }
    const QString search = searchTable(entity, attribute);
    QString indexed = QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?").arg(search);
    if (length <= kPhraseCodePoints) {
        bindings->append(phrase(needle.folded));
    } else {
        bindings->append(phrase(leadingCodePoints(needle.folded, kPhraseCodePoints)));
        bindings->append(foldedNeedle);
        indexed = QStringLiteral("SELECT \"pk\" FROM %1 WHERE \"pk\" IN (%2) AND "
                                 "jm_contains(\"value\", ?, 0)")
                      .arg(folded, indexed);
    }
    bindings->append(foldedNeedle);
    return QStringLiteral("(\"pk\" IN (%1) OR \"pk\" IN (SELECT \"pk\" FROM %2 WHERE "
                          "\"large\" AND jm_contains(\"value\", ?, 0)))")
        .arg(indexed, folded);
}

void registerFunctions(sqlite3 *db)
{
    sqlite3_create_function_v2(db, "jm_has_key", 2,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               hasKeyFunction, nullptr, nullptr, nullptr);
}

} // namespace SearchIndex
