/*
 * Opens a SQLite file as the store of an object model and provides cached statements, transactions
 * and value conversions over it. open() examines the file, connects, and lets checkAndPrepare
 * either create the schema or verify, migrate and repair the one it finds, before the search index
 * and text order are brought up to date. Queries then come from prepare(), which lends out a
 * Statement whose compiled form the store keeps, and bind and step errors stay in that Statement
 * until it is asked. Result codes that mean damage reach noteResult, which keeps the WAL from
 * being folded into the file at close. The statements share one connection, so every Statement
 * must be gone before its store is destroyed.
 */
#include "platform/recordstore/SqliteStore.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Log.h"
#include "platform/recordstore/ParallelReader.h"
#include "platform/recordstore/SearchIndex.h"
#include "platform/recordstore/StoreFileCheck.h"
#include "platform/recordstore/TextOrder.h"
#include "platform/recordstore/TextSearch.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include <sqlite3.h>

namespace {

// Holds key/value rows: the model's name and version, the store's identifier, and the versions
// that remakeDerived records. A non-empty file without this table is refused as foreign.
const char kMetadataTable[] = "jm_metadata";

// Reads the connection's most recent error, so it must be called before another call on the same
// connection replaces that error.
StoreError sqliteError(sqlite3 *db, const QString &context)
{
    return StoreError::fromSqlite(
        sqlite3_extended_errcode(db),
        QStringLiteral("%1: %2").arg(context, QString::fromUtf8(sqlite3_errmsg(db))));
}

// Why a file could not be opened, from the system's error number where SQLite kept one.
StoreError openError(sqlite3 *db, const QString &path)
{
    // SQLite leaves no handle at all when it could not allocate one, so a null db is reported as
    // out of memory and is never asked for its error.
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
    const int systemError = db ? sqlite3_system_errno(db) : 0;
    StoreError error =
        StoreError::fromSqlite(code, QStringLiteral("cannot open %1: %2")
                                         .arg(path, db ? QString::fromUtf8(sqlite3_errmsg(db))
                                                       : QStringLiteral("out of memory")));
    // The system's error number is more exact than SQLite's code, which is often just "cannot
    // open". A file in a folder without access gives EACCES, for instance, and so becomes
    // PermissionDenied whatever fromSqlite chose.
    if (systemError == EACCES || systemError == EPERM || systemError == EROFS)
        error.code = StoreError::PermissionDenied;
    else if (systemError == ENOSPC || systemError == EDQUOT)
        error.code = StoreError::DiskFull;
    else if (systemError == EIO)
        error.code = StoreError::IoError;
    if (systemError != 0)
        error.message += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(strerror(systemError)));
    return error;
}

// Callers that don't want the reason pass a null pointer, as Transaction does for its ROLLBACK.
void setError(StoreError *error, StoreError value)
{
    if (error)
        *error = std::move(value);
}

// Does the work of jm_contains. The first row of a query prepares the needle and the following
// rows find it in the auxiliary data of argument 1. No state is kept outside the statement, so the
// same function can be registered on the parallel reader's connections too.
void containsMatch(sqlite3_context *context, sqlite3_value **argv)
{
    // A NULL result rather than 0 matters under NOT: a record without text then stays out of both
    // "contains" and "does not contain".
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto prepareNeedle = [argv] {
        // The text is fetched before its length here and for the haystack below, because fetching
        // may convert the value to UTF-8 and so change its byte count.
        const char *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
        return TextSearch::prepare(QString::fromUtf8(text, sqlite3_value_bytes(argv[1])));
    };
    const auto *needle = static_cast<const TextSearch::Needle *>(sqlite3_get_auxdata(context, 1));
    std::optional<TextSearch::Needle> local;
    if (!needle) {
        // SQLite owns the needle from this call on and may free it at once, so the pointer has to
        // be asked for again instead of being kept from the new expression.
        sqlite3_set_auxdata(context, 1, new TextSearch::Needle(prepareNeedle()),
                            [](void *p) { delete static_cast<TextSearch::Needle *>(p); });
        needle = static_cast<const TextSearch::Needle *>(sqlite3_get_auxdata(context, 1));
        if (!needle) // SQLite could not keep it and has freed it already
            needle = &local.emplace(prepareNeedle());
    }
    const char *haystack = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int size = sqlite3_value_bytes(argv[0]);
    sqlite3_result_int(context, TextSearch::containsUtf8(haystack, size, *needle,
                                                         sqlite3_value_int(argv[2]) != 0));
}

// jm_contains(haystack, needle, caseInsensitive): 1, 0, or NULL when either text is NULL.
// The prepared needle is kept with the statement while the needle argument stays the same.
// Nothing may unwind into SQLite: a failure becomes the function's error.
void containsFunction(sqlite3_context *context, int, sqlite3_value **argv) noexcept
{
    try {
        containsMatch(context, argv);
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(context);
    } catch (...) {
        sqlite3_result_error(context, "jm_contains failed", -1);
    }
}

// The SQL functions that the store's queries use, on any connection to its file.
void registerFunctions(sqlite3 *db)
{
    // The deterministic flag holds because the result depends on the three arguments alone. A
    // change that made the function read anything else would have to drop the flag, since SQLite
    // may reuse a result for equal arguments.
    sqlite3_create_function_v2(db, "jm_contains", 3,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               containsFunction, nullptr, nullptr, nullptr);
    SearchIndex::registerFunctions(db);
}

} // namespace

// --- Statement

Statement::~Statement()
{
    // The compiled statement belongs to the store's cache, so it is reset, not finalized. Without
    // the reset a half-read SELECT would keep its read transaction open, which holds back
    // checkpoints, and its cursor would still be live at the next use.
    if (m_statement)
        sqlite3_reset(m_statement);
}

// The source gives up its pointer, so its destructor does not reset the statement that the new
// owner may already be stepping through.
Statement::Statement(Statement &&other) noexcept
    : m_store(other.m_store), m_statement(std::exchange(other.m_statement, nullptr)),
      m_result(other.m_result), m_bindResult(other.m_bindResult)
{}

// Makes the statement ready for another round of binding and stepping, for instance one row after
// another. The reset comes first because SQLite refuses to change bindings while a statement is
// running. It also clears a remembered error, which would otherwise make every later step() fail.
void Statement::reset()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    m_result = 0;
    m_bindResult = 0;
}

// Keeps only the first failed bind, so callers can bind a whole row without checking each call.
// step() reports it before anything runs.
void Statement::noteBind(int result)
{
    if (result != SQLITE_OK && m_bindResult == 0)
        m_bindResult = result;
}

void Statement::bindNull(int index)
{
    noteBind(sqlite3_bind_null(m_statement, index));
}

void Statement::bindInteger(int index, qint64 value)
{
    noteBind(sqlite3_bind_int64(m_statement, index, value));
}

void Statement::bindDouble(int index, double value)
{
    noteBind(sqlite3_bind_double(m_statement, index, value));
}

// SQLite copies the bytes during the call (SQLITE_TRANSIENT), so a temporary such as key.toUtf8()
// may be passed. Parameter indexes start at 1, whereas the column indexes of the reading methods
// start at 0.
void Statement::bindText(int index, const QByteArray &utf8)
{
    // A non-null pointer even for an empty text, which SQLite would otherwise bind as NULL.
    noteBind(sqlite3_bind_text64(m_statement, index, utf8.isNull() ? "" : utf8.constData(),
                                 sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void Statement::bindBlob(int index, const QByteArray &data)
{
    noteBind(sqlite3_bind_blob64(m_statement, index, data.isNull() ? "" : data.constData(),
                                 sqlite3_uint64(data.size()), SQLITE_TRANSIENT));
}

// Chooses the SQLite type from the variant's own type and knows nothing of the attribute. A
// Transformable value must therefore have gone through sqlValue first, or a string in it would be
// bound as plain text instead of as an archive.
void Statement::bindVariant(int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        bindNull(index);
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::QString:
        bindText(index, value.toString().toUtf8());
        break;
    case QMetaType::QByteArray:
        bindBlob(index, value.toByteArray());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        bindDouble(index, value.toDouble());
        break;
    case QMetaType::QDateTime:
        bindInteger(index, value.toDateTime().toMSecsSinceEpoch());
        break;
    // Integers and booleans end here, true being bound as 1. A type that cannot be converted to a
    // number is bound as 0, not as NULL.
    default:
        bindInteger(index, value.toLongLong());
        break;
    }
}

// Returns true while there is a row to read. False means either the end or a failure, and
// hasError() tells them apart. After the end it must not be called again without need, because
// SQLite then restarts the statement from the beginning.
bool Statement::step()
{
    if (hasError())
        return false; // a failed bind, or an earlier failure of this use
    if (m_bindResult != 0) {
        m_result = m_bindResult;
        return false;
    }
    // An injected code takes the place of the real step and skips noteResult, so a simulated
    // corruption error fails this statement without marking the store as damaged.
    if (const int fault = m_store ? m_store->injectedFault(m_statement) : 0) {
        m_result = fault;
        return false;
    }
    m_result = sqlite3_step(m_statement);
    if (hasError() && m_store)
        m_store->noteResult(m_result);
    return m_result == SQLITE_ROW;
}

// For statements whose rows don't matter. Stepping to the end is what completes an INSERT or
// UPDATE, and rows that do appear are dropped.
Status Statement::run()
{
    while (step()) {
    }
    return hasError() ? Status(error()) : Status();
}

// SQLITE_OK counts as no error because it is the state before the first step and after reset().
bool Statement::hasError() const
{
    return m_result != SQLITE_ROW && m_result != SQLITE_DONE && m_result != SQLITE_OK;
}

StoreError Statement::error() const
{
    if (!hasError())
        return {};
    // A failed bind or an injected fault never reached the connection: name the code itself.
    sqlite3 *db = sqlite3_db_handle(m_statement);
    const bool fromConnection = sqlite3_extended_errcode(db) == m_result;
    const QString reason =
        QString::fromUtf8(fromConnection ? sqlite3_errmsg(db) : sqlite3_errstr(m_result));
    return StoreError::fromSqlite(
        m_result,
        QStringLiteral("%1: %2").arg(QString::fromUtf8(sqlite3_sql(m_statement)), reason));
}

// Returns the type SQLite stored, so a date comes back as a plain integer of milliseconds and a
// boolean as 0 or 1. attribute() restores the model's type.
QVariant Statement::value(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return integer(column);
    case SQLITE_FLOAT:
        return real(column);
    case SQLITE_TEXT:
        return text(column);
    case SQLITE_BLOB:
        return blob(column);
    default:
        return {};
    }
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

// The view points into SQLite's own memory and holds only until the next step, reset or type
// conversion of that column. Use blob() for bytes that must last longer.
QByteArrayView Statement::bytes(int column) const
{
    const void *data = sqlite3_column_blob(m_statement, column);
    return QByteArrayView(static_cast<const char *>(data),
                          sqlite3_column_bytes(m_statement, column));
}

// NULL gives a null QString and an empty text gives an empty one that is not null, so the two stay
// distinct for metadataValue and attribute().
QString Statement::text(int column) const
{
    const char *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    if (!data)
        return {};
    QString result = QString::fromUtf8(data, size);
    if (result.isNull())
        result = QStringLiteral(""); // an empty text is not none
    return result;
}

// SQLite returns a null pointer for an empty blob, so the size decides. NULL therefore also comes
// back as empty bytes, and callers that care must ask isNull() first, as attribute() does.
QByteArray Statement::blob(int column) const
{
    const char *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    return size > 0 ? QByteArray(data, size) : QByteArray("");
}

// The reverse of sqlValue: turns a column back into the type the model declares. Dates come back
// in UTC, because only the instant is stored and not the time zone it was given in.
QVariant Statement::attribute(int column, AttributeType type) const
{
    if (isNull(column))
        return {};
    switch (type) {
    case AttributeType::String:
        return text(column);
    case AttributeType::Integer:
        return QVariant(qint64(integer(column)));
    case AttributeType::Boolean:
        return QVariant(integer(column) != 0);
    case AttributeType::Double:
        return real(column);
    case AttributeType::Date:
        return QDateTime::fromMSecsSinceEpoch(integer(column), Qt::UTC);
    case AttributeType::Binary:
        return blob(column);
    case AttributeType::Transformable:
        // An archive that cannot be read gives an invalid variant, the same as no value, and no
        // error is raised.
        return KeyedArchive::unarchive(blob(column)).value_or(QVariant());
    }
    return {};
}

// --- value conversions

QString sqlType(AttributeType type)
{
    // Used both when a table is created and when migrate adds a column. Changing a mapping here
    // doesn't convert columns that already exist, since migration only adds.
    switch (type) {
    case AttributeType::String:
        return QStringLiteral("TEXT");
    case AttributeType::Integer:
    case AttributeType::Boolean:
    case AttributeType::Date:
        return QStringLiteral("INTEGER");
    case AttributeType::Double:
        return QStringLiteral("REAL");
    case AttributeType::Binary:
    case AttributeType::Transformable:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("BLOB");
}

// Brings a value to the type of its attribute before it is kept; what cannot be converted becomes
// no value. For an Integer attribute the string "12" becomes 12, while "abc" fails the conversion
// and becomes an invalid variant.
QVariant storedValue(const QVariant &value, AttributeType type)
{
    if (!value.isValid() || value.isNull())
        return {};
    const int id = value.metaType().id();
    bool ok = true;
    switch (type) {
    case AttributeType::String:
        // In Qt 6 a variant that holds a null QString is not itself null, so it passes the test
        // above and needs its own check here. Otherwise it would be saved as an empty text instead
        // of NULL.
        if (id == QMetaType::QString)
            return value.toString().isNull() ? QVariant() : value;
        if (id == QMetaType::QByteArray)
            return QString::fromUtf8(value.toByteArray());
        return value.canConvert<QString>() ? QVariant(value.toString()) : QVariant();
    case AttributeType::Integer: {
        const qint64 number = value.toLongLong(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    case AttributeType::Boolean:
        return value.toBool();
    case AttributeType::Double: {
        const double number = value.toDouble(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    case AttributeType::Date:
        return value.toDateTime().isValid() ? QVariant(value.toDateTime()) : QVariant();
    case AttributeType::Binary:
        // Only real byte arrays are accepted. A string is dropped instead of being encoded in some
        // guessed way.
        return id == QMetaType::QByteArray ? value : QVariant();
    case AttributeType::Transformable:
        return value;
    }
    return {};
}

// Turns the result of storedValue into what SQLite holds, for use as a binding. One second after
// the epoch in UTC becomes 1000, true becomes 1, and a Transformable becomes an archived blob.
QVariant sqlValue(const QVariant &stored, AttributeType type)
{
    if (!stored.isValid())
        return {};
    switch (type) {
    case AttributeType::Date:
        return QVariant(qint64(stored.toDateTime().toMSecsSinceEpoch()));
    case AttributeType::Boolean:
        return QVariant(qint64(stored.toBool() ? 1 : 0));
    case AttributeType::Transformable:
        return KeyedArchive::archivedData(stored);
    default:
        return stored;
    }
}

// --- SqliteStore

QString SqliteStore::quoted(const QString &name)
{
    QString escaped = name;
    escaped.replace('"', QLatin1String("\"\""));
    return '"' + escaped + '"';
}

// Returns a store that is ready for use, or null with the reason in `error`. The file is examined
// before SQLite opens it, so a file that is refused as foreign or damaged at that point is never
// opened by SQLite.
std::unique_ptr<SqliteStore> SqliteStore::open(const QString &path,
                                               std::shared_ptr<const ManagedObjectModel> model,
                                               OpenOptions options, StoreError *error)
{
    const QFileInfo info(path);
    if (!info.exists() && !options.create) {
        setError(error, {StoreError::CannotOpen, QStringLiteral("no store at %1").arg(path)});
        return nullptr;
    }
    // A missing or empty file holds nothing to keep: it becomes a new store.
    const bool isNew = !info.exists() || info.size() == 0;
    if (!isNew) {
        const StoreFileCheck::Finding finding = StoreFileCheck::check(path);
        if (finding.verdict == StoreFileCheck::Verdict::NotSqlite) {
            setError(error, {StoreError::NotAStore, QStringLiteral("%1 is not a %2 store: %3")
                                                        .arg(path, model->name(), finding.reason)});
            return nullptr;
        }
        if (finding.verdict == StoreFileCheck::Verdict::Damaged) {
            setError(error, {StoreError::Damaged,
                             QStringLiteral("the notes file %1 is damaged: %2. It has been left "
                                            "exactly as it was, and nothing was written to it.")
                                 .arg(path, finding.reason)});
            return nullptr;
        }
        if (finding.tornTail)
            Log::write(QStringLiteral("%1: the last save before the program stopped did not "
                                      "complete; it is discarded, every completed save is kept")
                           .arg(path));
    }

    // Counting every allocation takes a lock that all threads share, which made reads split
    // over threads scarcely faster than one; set before SQLite first starts (or ignored).
    [[maybe_unused]] static const int memoryStatusOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    std::unique_ptr<SqliteStore> store(new SqliteStore);
    // The parameter is empty from here on, so later code must reach the model through the store.
    store->m_model = std::move(model);
    store->m_path = path;
    // A connection is used by one thread at a time (each thread opens its own), so SQLite
    // need not lock it around every call.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (options.create ? SQLITE_OPEN_CREATE : 0);
    // SQLite usually hands back a connection even when opening fails. It is already in m_db, so
    // openError can read the reason and the store's destructor closes it.
    if (sqlite3_open_v2(path.toUtf8().constData(), &store->m_db, flags, nullptr) != SQLITE_OK) {
        setError(error, openError(store->m_db, path));
        return nullptr;
    }
    sqlite3_extended_result_codes(store->m_db, 1);
    // A connection that finds damage must leave the file as it is, even when it closes.
    sqlite3_db_config(store->m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // SQLite quietly falls back to a read-only connection when the file is write-protected. Asking
    // here gives a clear error instead of a failure at the first write.
    if (sqlite3_db_readonly(store->m_db, "main") == 1) {
        setError(error, {StoreError::PermissionDenied,
                         QStringLiteral("%1 cannot be written (it is read-only)").arg(path)});
        return nullptr;
    }
    // A misspelt column in double quotes is an error, not a string.
    sqlite3_db_config(store->m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(store->m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(store->m_db, 5000);
    // Pages stay cached up to 32 MiB (the rows and indexes of 100,000 notes) instead of being
    // read again for every fetch; sorts that need room keep it in memory.
    sqlite3_exec(store->m_db, "PRAGMA cache_size = -32768; PRAGMA temp_store = MEMORY", nullptr,
                 nullptr, nullptr);
    // SQLite looks up functions when it compiles a statement, so they must be registered before
    // any SQL that names them is prepared.
    registerFunctions(store->m_db);
    if (!store->checkAndPrepare(isNew, options, error))
        return nullptr;
    // Checked and prepared: the last connection to close may fold the WAL into the file.
    sqlite3_db_config(store->m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return store;
}

SqliteStore::~SqliteStore()
{
    m_parallelReader.reset(); // its connections close first, leaving the last one to this
    // Statements are finalized before the connection closes, because close_v2 would otherwise keep
    // the connection alive, with its file open, until the last of them is gone.
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    sqlite3_close_v2(m_db);
}

// Creates the schema of a new file, or brings an existing one into line with the model. For an
// existing file the order matters: identity, version and optional integrity check come first and
// only read, then journal mode, migration, repair and the derived tables, which write.
bool SqliteStore::checkAndPrepare(bool isNew, const OpenOptions &options, StoreError *error)
{
    if (!isNew) {
        // Only reads until the file is known to be a store of this model: nothing may change
        // a file that belongs to something else.
        sqlite3_stmt *statement = nullptr;
        const QString sql = QStringLiteral("SELECT key, value FROM %1").arg(kMetadataTable);
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) !=
            SQLITE_OK) {
            // No metadata table is a foreign file; anything else is why it could not be read.
            const int code = sqlite3_extended_errcode(m_db);
            StoreError failure = code == SQLITE_ERROR
                                     ? StoreError{StoreError::NotAStore, QString(), code}
                                     : lastError(QString());
            failure.message =
                QStringLiteral("%1 is not a %2 store: %3")
                    .arg(m_path, m_model->name(), QString::fromUtf8(sqlite3_errmsg(m_db)));
            if (failure.code != StoreError::NotAStore)
                failure.message = QStringLiteral("cannot read %1: %2")
                                      .arg(m_path, QString::fromUtf8(sqlite3_errmsg(m_db)));
            setError(error, failure);
            sqlite3_finalize(statement);
            return false;
        }
        QHash<QString, QString> metadata;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            metadata.insert(QString::fromUtf8(
                                reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))),
                            QString::fromUtf8(
                                reinterpret_cast<const char *>(sqlite3_column_text(statement, 1))));
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
            setError(error, lastError(QStringLiteral("cannot read %1").arg(m_path)));
            return false;
        }
        bool ok = false;
        // A missing or non-numeric version leaves `ok` false, which is treated as a foreign file
        // below and not as an old store.
        const int version = metadata.value("modelVersion").toInt(&ok);
        m_identifier = metadata.value("storeIdentifier");
        if (metadata.value("modelName") != m_model->name() || !ok || version < 1 ||
            m_identifier.isEmpty()) {
            setError(error, {StoreError::NotAStore,
                             QStringLiteral("%1 is not a %2 store").arg(m_path, m_model->name())});
            return false;
        }
        // With a model at version 3, a file at 4 is always refused, a file at 2 is refused unless
        // migration is allowed, and a file at 3 goes straight on.
        if (version > m_model->version() || (version < m_model->version() && !options.migrate)) {
            setError(error, {StoreError::IncompatibleVersion,
                             QStringLiteral("%1 was written by model version %2, not %3")
                                 .arg(m_path)
                                 .arg(version)
                                 .arg(m_model->version())});
            return false;
        }
        if (options.checkIntegrity && !checkWholeFile(error))
            return false;
        if (!execute(QStringLiteral("PRAGMA journal_mode=WAL"), error) ||
            !execute(QStringLiteral("PRAGMA synchronous=FULL"), error))
            return false;
        if (version != m_model->version() && !migrate(version, error))
            return false;
        // This runs after migration because the repairs and both derived structures go by the
        // current model and need its tables and columns to exist. The flag that asked for the
        // integrity check also asks for the thorough count of the search index.
        return repairReferences(error) && prepareSearchIndex(options.checkIntegrity, error) &&
               prepareTextOrder(error);
    }
    // The identifier must be set before createSchema, which writes it into the metadata.
    m_identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return execute(QStringLiteral("PRAGMA journal_mode=WAL"), error) &&
           execute(QStringLiteral("PRAGMA synchronous=FULL"), error) && createSchema(error) &&
           prepareSearchIndex(false, error) && prepareTextOrder(error);
}

namespace {

// AUTOINCREMENT keeps SQLite from giving a deleted record's key to a new one, so an old reference
// cannot come to mean a different record. Separately stored attributes and to-many relationships
// have no column here.
QString columnList(const EntityDescription &entity)
{
    QStringList columns{QStringLiteral("\"pk\" INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const AttributeDescription &a : entity.attributes) {
        if (!a.storedSeparately)
            columns.append(SqliteStore::quoted(a.name) + ' ' + sqlType(a.type));
    }
    for (const RelationshipDescription &r : entity.relationships) {
        if (!r.toMany)
            columns.append(SqliteStore::quoted(r.name) + QStringLiteral(" INTEGER"));
    }
    return columns.join(QStringLiteral(", "));
}

} // namespace

// A text attribute `body` of an entity `Note` lives in the table "Note_body", one row per record
// under the record's own key.
QString SqliteStore::separateTable(const EntityDescription &entity, const AttributeDescription &a)
{
    return quoted(entity.name + '_' + a.name);
}

// The subquery refers to the outer row by the entity's table name, so the surrounding query must
// select from that table without an alias. A record with no row in the separate table gives NULL.
QString SqliteStore::valueExpression(const EntityDescription &entity, const AttributeDescription &a)
{
    if (!a.storedSeparately)
        return quoted(a.name);
    return QStringLiteral("(SELECT \"value\" FROM %1 WHERE \"pk\" = %2.\"pk\")")
        .arg(separateTable(entity, a), quoted(entity.name));
}

// Names the columns in model order, attributes before to-one relationships and without the key.
// Queries need this explicit list because migrate appends new columns at the end of the table,
// where their position may differ from the model's.
QString SqliteStore::rowColumns(const EntityDescription &entity)
{
    QStringList names;
    for (const AttributeDescription &a : entity.attributes) {
        if (!a.storedSeparately)
            names.append(quoted(a.name));
    }
    for (const RelationshipDescription &r : entity.relationships) {
        if (!r.toMany)
            names.append(quoted(r.name));
    }
    return names.join(QStringLiteral(", "));
}

bool SqliteStore::createSeparateTables(const EntityDescription &entity, StoreError *error)
{
    for (const AttributeDescription &a : entity.attributes) {
        if (a.storedSeparately &&
            !execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"pk\" INTEGER PRIMARY KEY, "
                                    "\"value\" %2)")
                         .arg(separateTable(entity, a), sqlType(a.type)),
                     error))
            return false;
    }
    return true;
}

// An index is named after its entity and columns, such as "Note_folder_date". A single-column
// index that the model both lists and marks on the attribute gets the same name twice, and IF NOT
// EXISTS skips the second.
bool SqliteStore::createIndexes(const EntityDescription &entity, StoreError *error)
{
    QList<QStringList> indexes = entity.indexes;
    for (const AttributeDescription &a : entity.attributes) {
        if (a.indexed)
            indexes.append({a.name});
    }
    for (const QStringList &index : indexes) {
        QStringList columns;
        for (const QString &column : index)
            columns.append(quoted(column));
        const QString name = quoted(entity.name + '_' + index.join('_'));
        if (!execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                         .arg(name, quoted(entity.name), columns.join(", ")),
                     error))
            return false;
    }
    return true;
}

// Tables, indexes and metadata are made in one transaction, so a failure halfway leaves no partial
// schema to be mistaken for a foreign file at the next open.
bool SqliteStore::createSchema(StoreError *error)
{
    Transaction transaction(*this, error);
    if (!transaction.isActive())
        return false;
    if (!execute(QStringLiteral("CREATE TABLE %1 (key TEXT PRIMARY KEY, value TEXT NOT NULL)")
                     .arg(kMetadataTable),
                 error))
        return false;
    for (const EntityDescription &entity : m_model->entities()) {
        if (!execute(
                QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(entity.name), columnList(entity)),
                error) ||
            !createSeparateTables(entity, error) || !createIndexes(entity, error))
            return false;
    }
    const std::pair<QString, QString> metadata[] = {
        {QStringLiteral("modelName"), m_model->name()},
        {QStringLiteral("modelVersion"), QString::number(m_model->version())},
        {QStringLiteral("storeIdentifier"), m_identifier},
    };
    for (const auto &[key, value] : metadata) {
        // Each round gets the same cached statement back. That works because the previous round's
        // Statement has been destroyed by then and has reset it.
        Statement insert = prepare(
            QStringLiteral("INSERT INTO %1 (key, value) VALUES (?, ?)").arg(kMetadataTable), error);
        if (!insert.isValid())
            return false;
        insert.bindText(1, key.toUtf8());
        insert.bindText(2, value.toUtf8());
        if (const Status status = insert.run(); !status) {
            setError(error, status.error());
            return false;
        }
    }
    return transaction.commit(error);
}

// Compares the tables actually in the file with the model and adds what is lacking, so one routine
// serves every older version. It doesn't drop, rename or retype columns. The new version number is
// written in the same transaction, so a failed migration leaves the old schema and the old number
// together.
bool SqliteStore::migrate(int fromVersion, StoreError *error)
{
    Transaction transaction(*this, error);
    if (!transaction.isActive())
        return false;
    for (const EntityDescription &entity : m_model->entities()) {
        QSet<QString> existing;
        Statement info =
            prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(entity.name)), error);
        if (!info.isValid())
            return false;
        while (info.step())
            existing.insert(info.text(1));
        if (info.hasError()) {
            setError(error, info.error());
            return false;
        }
        // table_info returns no rows for a table that does not exist, so an empty set means the
        // entity is new. Every table created here has at least its key column.
        if (existing.isEmpty()) {
            if (!execute(QStringLiteral("CREATE TABLE %1 (%2)")
                             .arg(quoted(entity.name), columnList(entity)),
                         error))
                return false;
        } else {
            QStringList added;
            for (const AttributeDescription &a : entity.attributes) {
                if (!a.storedSeparately && !existing.contains(a.name))
                    added.append(quoted(a.name) + ' ' + sqlType(a.type));
            }
            for (const RelationshipDescription &r : entity.relationships) {
                if (!r.toMany && !existing.contains(r.name))
                    added.append(quoted(r.name) + QStringLiteral(" INTEGER"));
            }
            for (const QString &column : added) {
                // Existing rows read as NULL in an added column, which attribute() reports as no
                // value.
                if (!execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                                 .arg(quoted(entity.name), column),
                             error))
                    return false;
            }
        }
        if (!createSeparateTables(entity, error) || !createIndexes(entity, error))
            return false;
    }
    Statement update = prepare(
        QStringLiteral("UPDATE %1 SET value = ? WHERE key = 'modelVersion'").arg(kMetadataTable),
        error);
    if (!update.isValid())
        return false;
    update.bindText(1, QString::number(m_model->version()).toUtf8());
    if (const Status status = update.run(); !status) {
        setError(error, status.error());
        return false;
    }
    Q_UNUSED(fromVersion);
    return transaction.commit(error);
}

// Statements are cached by their exact SQL text, so values that vary should be bound, not written
// into the text, or every variant stays compiled until the store closes. Two live Statements with
// the same text share one cursor: preparing the second resets the first, so they must not be
// nested.
Statement SqliteStore::prepare(const QString &sql, StoreError *error)
{
    sqlite3_stmt *statement = m_statements.value(sql);
    if (statement) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return Statement(this, statement);
    }
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr) != SQLITE_OK) {
        setError(error, lastError(sql));
        sqlite3_finalize(statement);
        return Statement();
    }
    m_statements.insert(sql, statement);
    return Statement(this, statement);
}

bool SqliteStore::execute(const QString &sql, StoreError *error)
{
    char *message = nullptr;
    const int result = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        noteResult(sqlite3_extended_errcode(m_db));
        setError(error, StoreError::fromSqlite(
                            sqlite3_extended_errcode(m_db),
                            QStringLiteral("%1: %2").arg(sql, QString::fromUtf8(message))));
        sqlite3_free(message);
        return false;
    }
    return true;
}

// A zero, also given when no injector is set, means that the statement should run normally.
int SqliteStore::injectedFault(sqlite3_stmt *statement) const
{
    return m_faultInjector ? m_faultInjector(QString::fromUtf8(sqlite3_sql(statement))) : 0;
}

// Besides building the error, this records damage, so failures outside Statement::step also reach
// noteResult.
StoreError SqliteStore::lastError(const QString &context)
{
    noteResult(sqlite3_extended_errcode(m_db));
    return sqliteError(m_db, context);
}

void SqliteStore::noteResult(int resultCode)
{
    // The low byte of an extended code is its primary code: 267, a corrupt virtual table, is 11 +
    // 256 and so masks to 11, SQLITE_CORRUPT. Busy, full-disk and I/O errors don't count as
    // damage.
    const int primary = resultCode & 0xff;
    if (m_damaged || (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB))
        return;
    m_damaged = true;
    // Whatever the WAL holds stays in the WAL: no checkpoint writes into a damaged file.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    Log::write(QStringLiteral("%1 is damaged (%2); nothing more is written to it")
                   .arg(m_path, QString::fromUtf8(sqlite3_errstr(resultCode))));
}

// A sound file gives exactly one row, "ok". Other rows describe problems and the first is quoted
// in the error.
bool SqliteStore::checkWholeFile(StoreError *error)
{
    sqlite3_stmt *statement = nullptr;
    QStringList problems;
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA quick_check", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            problems.append(QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    }
    sqlite3_finalize(statement);
    if (rc == SQLITE_DONE && problems == QStringList{QStringLiteral("ok")})
        return true;
    // A check that stopped for another reason, such as a lock or a read error, says nothing about
    // the contents, so the file is reported as unreadable and not marked as damaged.
    if (rc != SQLITE_DONE && (rc & 0xff) != SQLITE_CORRUPT && (rc & 0xff) != SQLITE_NOTADB) {
        setError(error, lastError(QStringLiteral("cannot check %1").arg(m_path)));
        return false;
    }
    noteResult(SQLITE_CORRUPT);
    setError(error, {StoreError::Damaged,
                     QStringLiteral("the notes file %1 is damaged: %2. It has been left exactly "
                                    "as it was, and nothing was written to it.")
                         .arg(m_path, problems.isEmpty() ? QString::fromUtf8(sqlite3_errstr(rc))
                                                         : problems.first()),
                     SQLITE_CORRUPT});
    return false;
}

bool SqliteStore::repairReferences(StoreError *error)
{
    // A record that names one that is gone (written by an older version, or by hand) points at
    // nothing instead: a note of a missing folder is in the Inbox.
    for (const EntityDescription &entity : m_model->entities()) {
        for (const RelationshipDescription &r : entity.relationships) {
            if (r.toMany)
                continue;
            // With folders 1 and 2 present, a note whose folder is 7 gets NULL. The inner SELECT
            // cannot yield NULL, because pk is the integer primary key; a NULL among its results
            // would keep NOT IN from being true for any row.
            const QString sql =
                QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 IS NOT NULL AND "
                               "%2 NOT IN (SELECT pk FROM %3)")
                    .arg(quoted(entity.name), quoted(r.name), quoted(r.destinationEntity));
            if (!execute(sql, error))
                return false;
            // The count is that of the last completed write on the connection, so it must be read
            // before any other statement changes rows.
            if (const int repaired = changes())
                Log::write(QStringLiteral("%1: %2 %3 records named a missing %4; they name none "
                                          "now")
                               .arg(m_path)
                               .arg(repaired)
                               .arg(entity.name, r.destinationEntity));
        }
    }
    return true;
}

bool SqliteStore::prepareSearchIndex(bool thorough, StoreError *error)
{
    const Status status = SearchIndex::ensure(*this, thorough);
    if (!status)
        setError(error, status.error());
    return status.ok();
}

bool SqliteStore::prepareTextOrder(StoreError *error)
{
    const Status status = TextOrder::ensure(*this);
    if (!status)
        setError(error, status.error());
    return status.ok();
}

// A key that is not there gives a null QString without an error, while a stored empty value is
// empty but not null.
Result<QString> SqliteStore::metadataValue(const QString &key)
{
    StoreError error;
    Statement select =
        prepare(QStringLiteral("SELECT value FROM %1 WHERE key = ?").arg(kMetadataTable), &error);
    if (!select.isValid())
        return error;
    select.bindText(1, key.toUtf8());
    if (select.step())
        return select.text(0);
    if (select.hasError())
        return select.error();
    return QString();
}

Status SqliteStore::setMetadataValue(const QString &key, const QString &value)
{
    StoreError error;
    Statement upsert = prepare(QStringLiteral("INSERT INTO %1 (key, value) VALUES (?, ?) "
                                              "ON CONFLICT (key) DO UPDATE SET value = "
                                              "excluded.value")
                                   .arg(kMetadataTable),
                               &error);
    if (!upsert.isValid())
        return error;
    upsert.bindText(1, key.toUtf8());
    upsert.bindText(2, value.toUtf8());
    return upsert.run();
}

// Rebuilds one kind of derived data for every attribute that `applies` accepts. All of it shares a
// transaction with the version written at the end, so a failure or a crash leaves the old data
// with the old version. The remake callback runs inside that transaction and cannot start one of
// its own.
Status SqliteStore::remakeDerived(
    const QString &versionKey, const QString &version,
    const std::function<bool(const AttributeDescription &)> &applies,
    const std::function<Status(const EntityDescription &, const AttributeDescription &)> &remake,
    const QString &made)
{
    QElapsedTimer timer;
    timer.start();
    StoreError error;
    Transaction transaction(*this, &error);
    if (!transaction.isActive())
        return error;
    for (const EntityDescription &entity : model().entities()) {
        for (const AttributeDescription &a : entity.attributes) {
            if (!applies(a))
                continue;
            if (const Status status = remake(entity, a); !status)
                return status;
        }
    }
    if (const Status status = setMetadataValue(versionKey, version); !status)
        return status;
    if (!transaction.commit(&error))
        return error;
    Log::write(QStringLiteral("%1: %2 in %3 ms").arg(m_path, made).arg(timer.elapsed()));
    return {};
}

// Moves the WAL's contents into the main file and truncates the WAL. It has to be called outside a
// transaction.
Status SqliteStore::checkpoint()
{
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &statement, nullptr);
    bool busy = false;
    if (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW)
        busy = sqlite3_column_int(statement, 0) != 0;
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return lastError(QStringLiteral("cannot checkpoint %1").arg(m_path));
    if (busy)
        return StoreError{
            StoreError::Sqlite,
            QStringLiteral("cannot checkpoint %1: a reader holds the WAL").arg(m_path),
            SQLITE_BUSY};
    return {};
}

// Any insert on this connection replaces the value, including one into a separate table, so read
// it straight after inserting the record.
qint64 SqliteStore::lastInsertKey() const
{
    return sqlite3_last_insert_rowid(m_db);
}

ParallelReader *SqliteStore::parallelReader()
{
    // Other connections see only committed data. Inside a transaction they would miss this store's
    // own changes, so the caller gets null and has to read on this connection.
    if (!sqlite3_get_autocommit(m_db))
        return nullptr;
    // Created at first use and owned by the store, so the returned pointer must not outlive it.
    // The injector is looked up at each call, so one set or removed later still takes effect.
    if (!m_parallelReader)
        m_parallelReader =
            std::make_unique<ParallelReader>(m_path, registerFunctions, [this](const QString &sql) {
                return m_faultInjector ? m_faultInjector(sql) : 0;
            });
    return m_parallelReader.get();
}

int SqliteStore::changes() const
{
    return sqlite3_changes(m_db);
}

// --- Transaction

Transaction::Transaction(SqliteStore &store, StoreError *error) : m_store(store)
{
    if (m_store.isDamaged()) {
        setError(error, {StoreError::Damaged,
                         QStringLiteral("the notes file %1 is damaged; nothing more is written "
                                        "to it")
                             .arg(m_store.path()),
                         SQLITE_CORRUPT});
        return;
    }
    // IMMEDIATE takes the write lock now. A plain BEGIN would take it at the first write, which
    // can fail as busy after part of the work is done.
    m_active = m_store.execute(QStringLiteral("BEGIN IMMEDIATE"), error);
}

// Leaving scope without a commit undoes everything, which is why the callers above can simply
// return at the first error.
Transaction::~Transaction()
{
    if (m_active)
        m_store.execute(QStringLiteral("ROLLBACK"), nullptr);
}

bool Transaction::commit(StoreError *error)
{
    if (!m_active)
        return false;
    // Cleared before the attempt, so the destructor does not roll back again whichever way COMMIT
    // ends.
    m_active = false;
    if (m_store.execute(QStringLiteral("COMMIT"), error))
        return true;
    // A COMMIT that fails, for instance as busy, can leave the transaction open. Rolling back here
    // frees the connection for the next BEGIN.
    m_store.execute(QStringLiteral("ROLLBACK"), nullptr);
    return false;
}
