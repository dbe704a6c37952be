/*
 * Keeps the sync bookkeeping in tables of the record store itself: device id and counters, row
 * identities, property versions, deletions, links waiting for their target, progress per device
 * and an outbox. prepare() has to run first, since the other methods expect the tables. Single-row
 * lookups and writes go through run(), while queries for lists step their own statement. An empty
 * optional or false means a database error; finding nothing gives a normal value such as 0, a null
 * string or an empty list.
 */
#include "platform/recordstore/SyncLedger.h"

#include "platform/recordstore/SqliteStore.h"

#include <QUuid>
#include <QVariantList>

namespace {

// Row keys in jm_sync_state. With a changed key the stored value would no longer be found, and a
// new device id or a counter starting over would follow.
const char kDeviceKey[] = "device";
const char kClockKey[] = "clock";
const char kSequenceKey[] = "sequence";

// Each statement does nothing when its table or index exists, so the list can run on every start,
// but a changed column list would not reach an existing table. The value column has no type, as it
// holds both the device's text and the counters' integers. The unique index allows one identity
// per stored row.
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS jm_sync_state (key TEXT PRIMARY KEY, value)",
    "CREATE TABLE IF NOT EXISTS jm_sync_record (identity TEXT PRIMARY KEY, entity TEXT NOT NULL, "
    "pk INTEGER NOT NULL)",
    "CREATE UNIQUE INDEX IF NOT EXISTS jm_sync_record_pk ON jm_sync_record (entity, pk)",
    "CREATE TABLE IF NOT EXISTS jm_sync_version (identity TEXT NOT NULL, property TEXT NOT NULL, "
    "clock INTEGER NOT NULL, device TEXT NOT NULL, sequence INTEGER NOT NULL, "
    "PRIMARY KEY (identity, property)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS jm_sync_version_device ON jm_sync_version (device)",
    "CREATE TABLE IF NOT EXISTS jm_sync_reference (identity TEXT NOT NULL, property TEXT NOT "
    "NULL, target TEXT NOT NULL, PRIMARY KEY (identity, property)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS jm_sync_reference_target ON jm_sync_reference (target)",
    "CREATE TABLE IF NOT EXISTS jm_sync_deleted (identity TEXT PRIMARY KEY, entity TEXT NOT NULL, "
    "clock INTEGER NOT NULL, device TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS jm_sync_applied (device TEXT PRIMARY KEY, sequence INTEGER NOT "
    "NULL)",
    "CREATE TABLE IF NOT EXISTS jm_sync_outbox (sequence INTEGER PRIMARY KEY, data BLOB NOT NULL)",
};

void setError(StoreError *error, StoreError value)
{
    if (error)
        *error = std::move(value);
}

// Prepares `sql` with `bound` and runs it to its first row (or its end).
std::optional<Statement> run(SqliteStore &store, const char *sql, const QVariantList &bound,
                             StoreError *error, bool *hasRow = nullptr)
{
    Statement statement = store.prepare(QString::fromLatin1(sql), error);
    if (!statement.isValid())
        return std::nullopt;
    for (int i = 0; i < bound.size(); ++i)
        statement.bindVariant(i + 1, bound[i]);
    // step() returns false both at the end and on an error, so hasError() has to tell them apart.
    // For a write this one step does the whole work, and callers may drop the statement; a reader
    // gets it standing on its first row.
    const bool row = statement.step();
    if (statement.hasError()) {
        setError(error, statement.error());
        return std::nullopt;
    }
    if (hasRow)
        *hasRow = row;
    return statement;
}

} // namespace

// Ends by asking for the device id, so that it is created along with the tables.
bool SyncLedger::prepare(StoreError *error)
{
    for (const char *sql : kSchema) {
        if (!m_store.execute(QString::fromLatin1(sql), error))
            return false;
    }
    return deviceID(error).has_value();
}

// Creates the id at the first call and returns the stored one from then on. Versions carry it, so
// a changed id would make this device's own earlier edits look foreign.
std::optional<QString> SyncLedger::deviceID(StoreError *error)
{
    bool found = false;
    {
        std::optional<Statement> select = run(
            m_store, "SELECT value FROM jm_sync_state WHERE key = ?", {kDeviceKey}, error, &found);
        if (!select)
            return std::nullopt;
        if (found)
            return select->text(0);
    }
    const QString device = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!run(m_store, "INSERT INTO jm_sync_state (key, value) VALUES (?, ?)", {kDeviceKey, device},
             error))
        return std::nullopt;
    return device;
}

std::optional<qint64> SyncLedger::integerState(const char *key, StoreError *error)
{
    bool found = false;
    std::optional<Statement> select =
        run(m_store, "SELECT value FROM jm_sync_state WHERE key = ?", {key}, error, &found);
    if (!select)
        return std::nullopt;
    return found ? select->integer(0) : 0;
}

bool SyncLedger::setIntegerState(const char *key, qint64 value, StoreError *error)
{
    return run(m_store, "INSERT OR REPLACE INTO jm_sync_state (key, value) VALUES (?, ?)",
               {key, value}, error)
        .has_value();
}

// Raises the stored clock by one and returns the new value: 7 gives 8. The first result is 1,
// which leaves 0 free to mean no version, as SyncImport takes it.
std::optional<qint64> SyncLedger::nextClock(StoreError *error)
{
    const std::optional<qint64> clock = integerState(kClockKey, error);
    if (!clock || !setIntegerState(kClockKey, *clock + 1, error))
        return std::nullopt;
    return *clock + 1;
}

// Moves the clock forward only: over a stored 8, a seen 12 is written and nextClock() then gives
// 13, while a seen 5 changes nothing.
bool SyncLedger::observeClock(qint64 clock, StoreError *error)
{
    const std::optional<qint64> current = integerState(kClockKey, error);
    return current && (clock <= *current || setIntegerState(kClockKey, clock, error));
}

// Counts apart from the clock: observeClock() can make the clock jump, but sequences go up by one
// from 1.
std::optional<qint64> SyncLedger::nextSequence(StoreError *error)
{
    const std::optional<qint64> sequence = integerState(kSequenceKey, error);
    if (!sequence || !setIntegerState(kSequenceKey, *sequence + 1, error))
        return std::nullopt;
    return *sequence + 1;
}

std::optional<qint64> SyncLedger::lastSequence(StoreError *error)
{
    return integerState(kSequenceKey, error);
}

std::optional<QString> SyncLedger::identityOf(const QString &entity, qint64 key, StoreError *error)
{
    bool found = false;
    std::optional<Statement> select =
        run(m_store, "SELECT identity FROM jm_sync_record WHERE entity = ? AND pk = ?",
            {entity, key}, error, &found);
    if (!select)
        return std::nullopt;
    return found ? select->text(0) : QString();
}

// An unknown identity gives a default Identity; SyncImport reads its key 0 as not stored here.
std::optional<SyncLedger::Identity> SyncLedger::recordOf(const QString &identity, StoreError *error)
{
    bool found = false;
    std::optional<Statement> select =
        run(m_store, "SELECT entity, pk FROM jm_sync_record WHERE identity = ?", {identity}, error,
            &found);
    if (!select)
        return std::nullopt;
    return found ? Identity{select->text(0), select->integer(1)} : Identity{};
}

// REPLACE acts on the unique index too: another identity's row with the same entity and pk is
// removed, so a stored row never has two identities.
bool SyncLedger::setIdentity(const QString &identity, const QString &entity, qint64 key,
                             StoreError *error)
{
    return run(m_store,
               "INSERT OR REPLACE INTO jm_sync_record (identity, entity, pk) VALUES (?, ?, ?)",
               {identity, entity, key}, error)
        .has_value();
}

// Replaces what is held under the identity by one deletion row, so a caller that needs the pk must
// call recordOf() first. The statements stop at the first failure without undoing the earlier
// ones, which is left to the caller's transaction.
bool SyncLedger::markDeleted(const QString &identity, const QString &entity,
                             const SyncVersion &version, StoreError *error)
{
    return run(m_store, "DELETE FROM jm_sync_record WHERE identity = ?", {identity}, error) &&
           run(m_store, "DELETE FROM jm_sync_version WHERE identity = ?", {identity}, error) &&
           run(m_store, "DELETE FROM jm_sync_reference WHERE identity = ?", {identity}, error) &&
           run(m_store,
               "INSERT OR REPLACE INTO jm_sync_deleted (identity, entity, clock, device) "
               "VALUES (?, ?, ?, ?)",
               {identity, entity, version.clock, version.device}, error);
}

std::optional<bool> SyncLedger::isDeleted(const QString &identity, StoreError *error)
{
    bool found = false;
    if (!run(m_store, "SELECT 1 FROM jm_sync_deleted WHERE identity = ?", {identity}, error,
             &found))
        return std::nullopt;
    return found;
}

// Finds rows that have no identity, lowest pk first, in batches: with pks 1 to 250 and a limit of
// 100, the first call gives 1 to 100, and once setIdentity() has run for these the next gives 101
// to 200.
std::optional<QList<qint64>> SyncLedger::keysWithoutIdentity(const QString &entity, int limit,
                                                             StoreError *error)
{
    // A table name can't be a bound parameter, so it is quoted into the SQL.
    Statement select = m_store.prepare(
        QStringLiteral("SELECT t.pk FROM %1 t WHERE NOT EXISTS (SELECT 1 FROM jm_sync_record r "
                       "WHERE r.entity = ? AND r.pk = t.pk) ORDER BY t.pk LIMIT ?")
            .arg(SqliteStore::quoted(entity)),
        error);
    if (!select.isValid())
        return std::nullopt;
    select.bindText(1, entity.toUtf8());
    select.bindInteger(2, limit);
    QList<qint64> keys;
    while (select.step())
        keys.append(select.integer(0));
    // The loop also ends on an error; the keys read so far are then dropped, so that a partial
    // list doesn't pass for a full one.
    if (select.hasError()) {
        setError(error, select.error());
        return std::nullopt;
    }
    return keys;
}

std::optional<SyncVersion> SyncLedger::version(const QString &identity, const QString &property,
                                               StoreError *error)
{
    bool found = false;
    std::optional<Statement> select =
        run(m_store,
            "SELECT clock, device, sequence FROM jm_sync_version WHERE identity = ? AND "
            "property = ?",
            {identity, property}, error, &found);
    if (!select)
        return std::nullopt;
    return found ? SyncVersion{select->integer(0), select->text(1), select->integer(2)}
                 : SyncVersion{};
}

// Overwrites without comparing, so the caller must have checked that the new version wins.
bool SyncLedger::setVersion(const QString &identity, const QString &property,
                            const SyncVersion &version, StoreError *error)
{
    return run(m_store,
               "INSERT OR REPLACE INTO jm_sync_version (identity, property, clock, device, "
               "sequence) VALUES (?, ?, ?, ?, ?)",
               {identity, property, version.clock, version.device, version.sequence}, error)
        .has_value();
}

// A property waits for one target at a time; a new target replaces the old.
bool SyncLedger::setWaitingReference(const QString &identity, const QString &property,
                                     const QString &target, StoreError *error)
{
    return run(m_store,
               "INSERT OR REPLACE INTO jm_sync_reference (identity, property, target) VALUES "
               "(?, ?, ?)",
               {identity, property, target}, error)
        .has_value();
}

// Succeeds too when nothing was waiting, so prepareLinks() can call it for any settled link.
bool SyncLedger::clearWaitingReference(const QString &identity, const QString &property,
                                       StoreError *error)
{
    return run(m_store, "DELETE FROM jm_sync_reference WHERE identity = ? AND property = ?",
               {identity, property}, error)
        .has_value();
}

// Reads all rows before returning, so the caller can clear the references while it goes through
// the list.
std::optional<QList<SyncLedger::WaitingReference>>
SyncLedger::referencesWaitingFor(const QString &target, StoreError *error)
{
    Statement select = m_store.prepare(
        QStringLiteral("SELECT identity, property FROM jm_sync_reference WHERE target = ?"), error);
    if (!select.isValid())
        return std::nullopt;
    select.bindText(1, target.toUtf8());
    QList<WaitingReference> references;
    while (select.step())
        references.append({select.text(0), select.text(1)});
    if (select.hasError()) {
        setError(error, select.error());
        return std::nullopt;
    }
    return references;
}

// A device with no applied log has no entry. SyncImport's lookup then gives 0, so the device's
// first change log must be number 1 unless a snapshot comes before it.
std::optional<QHash<QString, qint64>> SyncLedger::applied(StoreError *error)
{
    Statement select =
        m_store.prepare(QStringLiteral("SELECT device, sequence FROM jm_sync_applied"), error);
    if (!select.isValid())
        return std::nullopt;
    QHash<QString, qint64> result;
    while (select.step())
        result.insert(select.text(0), select.integer(1));
    if (select.hasError()) {
        setError(error, select.error());
        return std::nullopt;
    }
    return result;
}

bool SyncLedger::setApplied(const QString &device, qint64 sequence, StoreError *error)
{
    return run(m_store, "INSERT OR REPLACE INTO jm_sync_applied (device, sequence) VALUES (?, ?)",
               {device, sequence}, error)
        .has_value();
}

// With a plain INSERT, a sequence already in the outbox is an error and its data stays as it was.
bool SyncLedger::addToOutbox(qint64 sequence, const QByteArray &data, StoreError *error)
{
    return run(m_store, "INSERT INTO jm_sync_outbox (sequence, data) VALUES (?, ?)",
               {sequence, data}, error)
        .has_value();
}

// Sequences that aren't in the outbox are passed over without an error. After a failure the
// earlier ones stay deleted unless the caller's transaction is rolled back.
bool SyncLedger::removeFromOutbox(const QList<qint64> &sequences, StoreError *error)
{
    for (const qint64 sequence : sequences) {
        if (!run(m_store, "DELETE FROM jm_sync_outbox WHERE sequence = ?", {sequence}, error))
            return false;
    }
    return true;
}

std::optional<QList<std::pair<qint64, QByteArray>>> SyncLedger::outbox(StoreError *error)
{
    Statement select = m_store.prepare(
        QStringLiteral("SELECT sequence, data FROM jm_sync_outbox ORDER BY sequence"), error);
    if (!select.isValid())
        return std::nullopt;
    QList<std::pair<qint64, QByteArray>> result;
    while (select.step())
        result.append({select.integer(0), select.blob(1)});
    if (select.hasError()) {
        setError(error, select.error());
        return std::nullopt;
    }
    return result;
}

// The join adds the record's entity and pk and leaves out versions whose identity has no stored
// row. The order puts a record's properties next to each other, so a caller can gather them in one
// pass.
std::optional<QList<SyncLedger::VersionRow>> SyncLedger::versionsBy(const QString &device,
                                                                    StoreError *error)
{
    Statement select = m_store.prepare(
        QStringLiteral("SELECT v.identity, r.entity, r.pk, v.property, v.clock FROM "
                       "jm_sync_version v JOIN jm_sync_record r ON r.identity = v.identity "
                       "WHERE v.device = ? ORDER BY r.entity, r.pk"),
        error);
    if (!select.isValid())
        return std::nullopt;
    select.bindText(1, device.toUtf8());
    QList<VersionRow> rows;
    while (select.step())
        rows.append(
            {select.text(0), select.text(1), select.integer(2), select.text(3), select.integer(4)});
    if (select.hasError()) {
        setError(error, select.error());
        return std::nullopt;
    }
    return rows;
}

// Deleted records are missing from versionsBy(), as markDeleted() removes their versions, so a
// full account of a device's changes needs both. The rows come in no set order.
std::optional<QList<SyncLedger::DeletedRow>> SyncLedger::deletionsBy(const QString &device,
                                                                     StoreError *error)
{
    Statement select = m_store.prepare(
        QStringLiteral("SELECT identity, entity, clock FROM jm_sync_deleted WHERE device = ?"),
        error);
    if (!select.isValid())
        return std::nullopt;
    select.bindText(1, device.toUtf8());
    QList<DeletedRow> rows;
    while (select.step())
        rows.append({select.text(0), select.text(1), select.integer(2)});
    if (select.hasError()) {
        setError(error, select.error());
        return std::nullopt;
    }
    return rows;
}
