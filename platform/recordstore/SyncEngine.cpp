/*
 * Logs the store's own saves into this device's folder and applies the logs of other devices to
 * the store. A save passes through storeWillCommit, which stages a log inside the transaction, and
 * storeDidCommit, which writes the file. In the other direction importPending reads pending logs,
 * has the coordinator import them in bounded batches, publishes how far it got and compacts the
 * device's own folder, all under m_importMutex. Imported texts wait in tables under m_textsMutex
 * until keepTextsOverriddenInMemory consumes them, so that a text losing to a local edit can be
 * kept as a copy. start has to succeed before any scan, since it creates the reader and the
 * writer.
 */
#include "platform/recordstore/SyncEngine.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/recordstore/ManagedObject.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/ManagedObjectID.h"
#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/PersistentStoreCoordinator.h"
#include "platform/recordstore/SqliteStore.h"
#include "platform/recordstore/SyncFolderWatcher.h"
#include "platform/recordstore/SyncLedger.h"
#include "platform/recordstore/SyncLogReader.h"
#include "platform/recordstore/SyncSnapshot.h"
#include "platform/recordstore/UndoManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>

namespace {

// Runs `work` in a write transaction of `store`.
bool inTransaction(SqliteStore &store, StoreError *error, const std::function<bool()> &work)
{
    // The chain stops at the first failure: commit is reached only if `work` returned true, so a
    // false result from `work` is how a caller abandons its changes.
    Transaction transaction(store, error);
    return transaction.isActive() && work() && transaction.commit(error);
}

// Tells the import which texts it wrote, once it has committed.
class EngineImport : public SyncImport {
public:
    EngineImport(std::shared_ptr<const ManagedObjectModel> model, SyncLogWriter &writer,
                 SyncConflictCopies copies, QList<SyncImport::Part> parts,
                 std::function<void(const SyncImport &)> committed)
        : SyncImport(std::move(model), writer, std::move(copies), std::move(parts)),
          m_committed(std::move(committed))
    {}
    // Hands over the import itself, so the callback can read the texts it gathered.
    void didCommit() override { m_committed(*this); }

private:
    std::function<void(const SyncImport &)> m_committed;
};

} // namespace

SyncEngine::SyncEngine(std::shared_ptr<PersistentStoreCoordinator> coordinator,
                       QString containerPath, Options options, QObject *parent)
    : QObject(parent), m_coordinator(std::move(coordinator)),
      m_contentFolder(QDir(containerPath).filePath(SyncLogFormat::ContentFolderName)),
      m_options(std::move(options))
{}

SyncEngine::~SyncEngine()
{
    // The watcher's callbacks use this object, so it goes first. Left to member order it would
    // outlive m_importMutex and the text tables, which are declared after it and therefore
    // destroyed before it.
    m_watcher.reset();
    // Another observer may have taken the place since start, and that one must stay.
    if (m_coordinator->saveObserver() == this)
        m_coordinator->setSaveObserver(nullptr);
}

// The order matters: the ledger gives the device id, which the writer and the reader need, and
// both must exist before saves or scans can reach this object. A folder that cannot be created or
// an outbox that cannot be written is only logged, and start still succeeds.
bool SyncEngine::start(StoreError *error)
{
    SqliteStore *store = m_coordinator->sqliteStore();
    if (!store) {
        if (error)
            *error = {StoreError::NoPersistentStore, QStringLiteral("no store to sync")};
        return false;
    }
    SyncLedger ledger(*store);
    std::optional<QHash<QString, qint64>> applied;
    // Preparing the ledger and reading the applied sequences share one transaction, so a failure
    // in either commits nothing and leaves m_applied as it was.
    if (!inTransaction(*store, error, [&] {
            applied = ledger.prepare(error) ? ledger.applied(error) : std::nullopt;
            return applied.has_value();
        }))
        return false;
    m_applied = *applied;
    m_device = *ledger.deviceID(error);
    m_writer = std::make_unique<SyncLogWriter>(m_coordinator->model(),
                                               QDir(m_contentFolder).filePath(m_device));
    m_reader = std::make_unique<SyncLogReader>(m_coordinator->model(), m_contentFolder, m_device);
    if (!QDir().mkpath(m_writer->deviceFolder()))
        Log::write(
            QStringLiteral("sync: cannot create the folder %1").arg(m_writer->deviceFolder()));

    // Logs a crash kept from the folder. The records never logged (a store synced for the
    // first time) are logged by the first scan, off the main thread.
    if (!m_writer->writeOutbox(*store, error))
        Log::write(QStringLiteral("sync: %1").arg(error ? error->description() : QString()));

    // From here on saves call storeWillCommit, which uses m_writer.
    m_coordinator->setSaveObserver(this);
    if (!m_options.watchFolder)
        return true;
    // Started last, because its callbacks use m_reader and may import at once.
    m_watcher = std::make_unique<SyncFolderWatcher>([this] { importPending(); },
                                                    [this] { return m_reader->folders(); },
                                                    m_options.rescanIntervalMs);
    m_watcher->start();
    return true;
}

void SyncEngine::scanSoon()
{
    // Without a watcher the import is queued to the event loop of this object's thread, so the
    // caller returns before it runs. Qt drops the queued call if the engine is destroyed first.
    if (m_watcher)
        m_watcher->scanSoon();
    else
        QMetaObject::invokeMethod(
            this, [this] { importPending(); }, Qt::QueuedConnection);
}

void SyncEngine::scanNow()
{
    importPending();
}

// Opened on first use and then kept. A failed open returns null and is tried again at the next
// call. Both callers run inside importPending, so m_importMutex guards the connection.
SqliteStore *SyncEngine::workerStore()
{
    if (m_workerStore)
        return m_workerStore.get();
    StoreError error;
    const QList<PersistentStore *> stores = m_coordinator->persistentStores();
    // With migrate and create both false, this connection leaves changing the schema or making the
    // file to others.
    if (!stores.isEmpty())
        m_workerStore = SqliteStore::open(stores.first()->path(), m_coordinator->model(),
                                          {/*migrate*/ false, /*create*/ false}, &error);
    if (!m_workerStore)
        Log::write(QStringLiteral("sync: cannot open the store: %1").arg(error.description()));
    return m_workerStore.get();
}

// Works in rounds, each staging one log in its own transaction, so a large store does not hold the
// write lock for the whole job. The rounds end when one finds nothing left to stage. A failure
// returns with m_unidentifiedLogged still false, so the next scan resumes.
void SyncEngine::logUnidentified()
{
    SqliteStore *store = workerStore();
    if (!store)
        return;
    for (;;) {
        std::optional<SyncLogWriter::StagedLog> staged;
        QList<qint64> pruned;
        StoreError error;
        if (!inTransaction(*store, &error, [&] {
                const auto recorded =
                    m_writer->recordUnidentified(*store, m_options.recordsPerLog, &error);
                // An empty `recorded` means failure, while a filled one holding no log means
                // nothing was left to record. Only the first abandons the transaction.
                if (!recorded || !m_writer->pruneOutbox(*store, &pruned, &error))
                    return false;
                staged = *recorded;
                return true;
            })) {
            Log::write(QStringLiteral("sync: cannot log the store's records: %1")
                           .arg(error.description()));
            return;
        }
        // Done after the commit, since a transaction that failed would not have pruned anything.
        // The log file below likewise waits until its records are committed.
        m_writer->forgetPruned(pruned);
        if (!staged)
            break;
        m_writer->write({*staged});
    }
    m_unidentifiedLogged = true;
}

// Runs on the watcher's behalf or on the thread that calls scanNow, and the mutex lets one finish
// before the other starts. m_applied is read and changed under this lock once start has returned.
void SyncEngine::importPending()
{
    std::lock_guard lock(m_importMutex);
    if (!m_unidentifiedLogged)
        logUnidentified();
    const QHash<QString, qint64> appliedBefore = m_applied;
    for (;;) {
        const QList<SyncChangeLog> logs = m_reader->pendingLogs(m_applied, m_options.logsPerImport);
        // A batch smaller than the limit was the last one: with 1200 pending logs and a limit of
        // 500, the rounds read 500, 500 and 200. Stopping when importLogs returns false keeps the
        // loop from reading the same logs over and over.
        if (logs.isEmpty() || !importLogs(logs) || logs.size() < m_options.logsPerImport)
            break;
    }
    // The first scan publishes even if nothing new arrived, so that other devices can learn this
    // one's position.
    if (m_applied != appliedBefore || !m_published)
        publishApplied();
    compact();
}

// Cuts the logs into parts and imports whenever changesPerImport changes are gathered. With a
// limit of 5000 and logs of 3000 and 4000 changes, the first import takes 3000 and 2000, the
// second the remaining 2000. Returns false when an import fails or gets nowhere; batches committed
// before that stay applied.
bool SyncEngine::importLogs(const QList<SyncChangeLog> &logs)
{
    // In imports of a bounded number of record changes: a large log takes several.
    QList<SyncImport::Part> parts;
    qsizetype changes = 0;
    const auto importParts = [&] {
        EngineImport import(m_coordinator->model(), *m_writer, m_options.conflictCopies, parts,
                            [this](const SyncImport &done) {
                                // Added to the table rather than replacing it, because texts of
                                // earlier imports may still wait to be merged. A newer text for
                                // the same record takes the older one's place.
                                const QHash<QString, QString> texts = done.importedTexts();
                                std::lock_guard textsLock(m_textsMutex);
                                for (auto it = texts.begin(); it != texts.end(); ++it)
                                    m_importedTexts.insert(it.key(), it.value());
                            });
        // The import has its own copy of the list, so the next batch can start empty whatever the
        // outcome below.
        parts.clear();
        changes = 0;
        StoreError error;
        if (!m_coordinator->importChanges(import, &error)) {
            Log::write(
                QStringLiteral("sync: cannot apply change logs: %1").arg(error.description()));
            return false;
        }
        m_writer->forgetPruned(import.prunedOutbox());
        m_writer->write(import.stagedLogs());
        // A batch can apply parts of a log without changing the applied sequences, so either sign
        // counts as progress. With neither, the false result stops importPending.
        const bool progressed = import.applied() != m_applied;
        m_applied = import.applied();
        return progressed || import.appliedParts() > 0;
    };
    for (const SyncChangeLog &log : logs) {
        // The `first == 0` test gives a log without changes one empty part marked as its last, so
        // the import still sees that log. For such a log the step of at least 1 below ends the
        // loop.
        for (qsizetype first = 0; first < log.changes.size() || first == 0;) {
            const qsizetype count = std::min<qsizetype>(log.changes.size() - first,
                                                        m_options.changesPerImport - changes);
            // The part points into `logs`, which must stay alive and unchanged until the import is
            // done.
            parts.append({&log, first, count, first + count >= log.changes.size()});
            changes += count;
            first += std::max<qsizetype>(count, 1);
            if (changes >= m_options.changesPerImport && !importParts())
                return false;
        }
    }
    // Imports what is left below the limit. Nothing is left when the last part filled a batch
    // exactly.
    return parts.isEmpty() || importParts();
}

// Other devices read this file in their own compact to learn which of their logs they may remove.
void SyncEngine::publishApplied()
{
    QString problem;
    if (SyncLogFormat::writeAtomically(
            QDir(m_writer->deviceFolder()).filePath(SyncSnapshot::AppliedFileName),
            SyncSnapshot::encodeApplied(m_device, m_applied), &problem))
        m_published = true;
    else
        Log::write(QStringLiteral("sync: %1").arg(problem));
}

// First writes a new snapshot if enough logs have gathered, then removes logs that are no longer
// needed. A snapshot that fails leaves `snapshot` at its old value, so no log is removed on the
// strength of a file that was not written.
void SyncEngine::compact()
{
    QDir own(m_writer->deviceFolder());
    std::map<qint64, QString> logs;
    qint64 snapshot = 0;
    QStringList snapshots;
    for (const QString &name : own.entryList(QDir::Files)) {
        const auto parsed = SyncLogFormat::parseFileName(name);
        if (!parsed)
            continue;
        if (parsed->first == SyncChangeLog::Kind::Changes) {
            logs.emplace(parsed->second, name);
        } else {
            // More than one snapshot can be present if a run ended between writing a new one and
            // removing the old. The highest counts, and the whole list is removed after the next
            // is written.
            snapshot = std::max(snapshot, parsed->second);
            snapshots.append(name);
        }
    }
    qsizetype uncovered = 0;
    qint64 uncoveredBytes = 0;
    for (const auto &[sequence, name] : logs) {
        // With a snapshot at 40 and logs 38 to 45, only 41 to 45 count as uncovered.
        if (sequence <= snapshot)
            continue;
        ++uncovered;
        uncoveredBytes += QFileInfo(own.filePath(name)).size();
    }
    if (uncovered > m_options.logsBeforeSnapshot ||
        uncoveredBytes > m_options.logBytesBeforeSnapshot) {
        StoreError error;
        SqliteStore *store = workerStore();
        std::optional<SyncChangeLog> built;
        // The transaction gives the reads of build one state of the store, even if a save commits
        // meanwhile on another connection.
        if (store && store->execute(QStringLiteral("BEGIN"), &error)) {
            built = SyncSnapshot::build(*store, *m_coordinator->model(), &error);
            store->execute(QStringLiteral("COMMIT"), nullptr);
        }
        QString problem;
        if (!built) {
            Log::write(QStringLiteral("sync: cannot make a snapshot: %1").arg(error.description()));
        } else if (built->sequence > snapshot &&
                   SyncLogFormat::writeAtomically(
                       own.filePath(
                           SyncLogFormat::fileName(SyncChangeLog::Kind::Snapshot, built->sequence)),
                       SyncLogFormat::encode(*built, *m_coordinator->model()), &problem)) {
            snapshot = built->sequence;
            for (const QString &name : std::as_const(snapshots))
                own.remove(name);
        } else if (!problem.isEmpty()) {
            Log::write(QStringLiteral("sync: %1").arg(problem));
        }
    }
    // Logs the snapshot holds and every device that tells how far it is has applied.
    qint64 removable = snapshot;
    const QDir content(m_contentFolder);
    for (const QString &device : content.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (device == m_device)
            continue;
        QFile state(content.filePath(device + '/' + SyncSnapshot::AppliedFileName));
        // A device without a readable state file does not hold removal back.
        if (!state.open(QIODevice::ReadOnly))
            continue;
        // The slowest device decides: with a snapshot at 120 and devices at 100 and 130, logs up
        // to 100 go. A state file that gives no position for this device counts as 0 and keeps
        // every log.
        removable =
            std::min(removable, SyncSnapshot::appliedOf(state.readAll(), m_device).value_or(0));
    }
    // The map is ordered by sequence, so the first log past the limit ends the search.
    for (const auto &[sequence, name] : logs) {
        if (sequence > removable)
            break;
        own.remove(name);
    }
}

// Takes the texts of the announced records out of both tables and makes a copy for each that loses
// to a local edit. Must run before the merge, while the context still holds its unsaved values.
void SyncEngine::keepTextsOverriddenInMemory(ManagedObjectContext &context,
                                             const Notification &notification)
{
    QHash<QString, QString> imported;    // still in the store, unless memory wins
    QHash<QString, QString> overwritten; // replaced by a save before this merge
    {
        std::lock_guard lock(m_textsMutex);
        // Entries are erased as they are taken, so an import announced again makes no second copy.
        // The lock ends with this block and is not held while the context is being changed.
        for (const QString &uri : notification.userInfo.value("updated").toStringList()) {
            if (const auto it = m_importedTexts.constFind(uri); it != m_importedTexts.constEnd()) {
                imported.insert(uri, *it);
                m_importedTexts.erase(it);
            }
            if (const auto it = m_overwrittenTexts.constFind(uri);
                it != m_overwrittenTexts.constEnd()) {
                overwritten.insert(uri, *it);
                m_overwrittenTexts.erase(it);
            }
        }
    }
    const SyncConflictCopies &copies = m_options.conflictCopies;
    if ((imported.isEmpty() && overwritten.isEmpty()) || !copies.values)
        return;
    // Builds the copy from what `values` returns for the losing and the winning text. To-one
    // relationships that it does not name are taken from the original; to-many ones are left
    // alone.
    const auto keep = [&](ManagedObject *object, const QString &losingText) {
        ManagedObject *copy = context.insertNewObjectForEntityForName(copies.entity);
        const QVariantHash values =
            copies.values(losingText, object->valueForKey(copies.attribute).toString());
        for (const RelationshipDescription &r : object->entity().relationships) {
            if (!r.toMany && !values.contains(r.name))
                copy->setRelatedObject(object->relatedObject(r.name), r.name);
        }
        for (auto value = values.begin(); value != values.end(); ++value)
            copy->setValue(value.value(), value.key());
    };
    UndoManager *undo = context.undoManager();
    // Keeps the copies out of the undo history, so the user's next undo does not take one away.
    // Each path below reaches the matching enable.
    undo->disableUndoRegistration();
    // A copy is made only if memory has an unsaved change to this very attribute and the texts
    // differ. If both sides hold the same text, nothing is lost.
    for (ManagedObject *object : context.updatedObjects()) {
        const auto it = imported.constFind(object->objectID().URIRepresentation());
        if (it != imported.constEnd() && object->entityName() == copies.entity &&
            object->changedValues().contains(copies.attribute) &&
            object->valueForKey(copies.attribute).toString() != *it)
            keep(object, *it);
    }
    for (auto it = overwritten.begin(); it != overwritten.end(); ++it) {
        // The record may be gone from the context by now, and then no copy is made.
        if (ManagedObject *object = context.objectWithURI(it.key()))
            keep(object, it.value());
    }
    undo->enableUndoRegistration();
}

bool SyncEngine::storeWillCommit(SqliteStore &store, const SavedChanges &changes, StoreError *error)
{
    // Drops a log left by a save that did not commit, which storeDidCommit would otherwise write
    // for the wrong save.
    m_staged.reset();
    const SyncConflictCopies &copies = m_options.conflictCopies;
    for (const SavedChanges::Record &record : changes.updated) {
        if (record.entity->name != copies.entity)
            continue;
        const int text = record.entity->attributeIndex(copies.attribute);
        for (const auto &[index, value] : record.values) {
            if (index != text)
                continue;
            // An imported text not merged yet, which this save replaces: it is kept when
            // the import is merged.
            const QString uri =
                ManagedObjectID(store.identifier(), record.entity->name, record.key, 0)
                    .URIRepresentation();
            std::lock_guard lock(m_textsMutex);
            const auto it = m_importedTexts.constFind(uri);
            // Moves the text from one table to the other: if "milk, eggs" was imported and this
            // save stores "milk", then "milk, eggs" waits as overwritten. An equal text stays
            // where it is.
            if (it != m_importedTexts.constEnd() && *it != value.toString()) {
                m_overwrittenTexts.insert(uri, *it);
                m_importedTexts.erase(it);
            }
        }
    }
    const std::optional<std::optional<SyncLogWriter::StagedLog>> staged =
        m_writer->record(store, changes, error);
    // The outer optional is empty on failure; an empty inner one means the save has nothing to
    // log, and storeDidCommit then writes no file.
    if (!staged)
        return false;
    m_staged = *staged;
    return true;
}

void SyncEngine::storeDidCommit()
{
    // The file is written only now, so other devices never see a change that was not committed. If
    // a crash comes in between, the next start writes the log from the outbox.
    if (m_staged)
        m_writer->write({*m_staged});
    m_staged.reset();
}
