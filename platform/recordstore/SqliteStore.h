#pragma once

#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/StoreError.h"
#include "platform/recordstore/StoreResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;
class ParallelReader;
class SqliteStore;

// One use of a cached prepared statement of a SqliteStore. Values bind and read as the
// attribute types store them: strings as UTF-8 text, dates as milliseconds, booleans as 0 or
// 1. The first bind that fails fails the statement: step() then runs nothing and reports that
// error. It is reset when it goes out of scope, so that a statement stopped before its last
// row does not keep the connection's read snapshot (and miss changes written by others).
class Statement {
public:
    Statement() = default;
    Statement(SqliteStore *store, sqlite3_stmt *statement) : m_store(store), m_statement(statement)
    {}
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) = delete;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool isValid() const { return m_statement != nullptr; }
    void reset();
    void bindNull(int index);
    void bindInteger(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindText(int index, const QByteArray &utf8);
    void bindBlob(int index, const QByteArray &data);
    // A QVariant as SQL: invalid is NULL, bool and integers INTEGER, double REAL,
    // QString TEXT, QByteArray BLOB.
    void bindVariant(int index, const QVariant &value);

    // true while a row is ready; false at the end or on an error (hasError, error).
    bool step();
    // Steps to the end, reading no rows (an INSERT, UPDATE or DELETE).
    Status run();
    bool hasError() const;
    StoreError error() const;
    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    // The column's bytes as SQLite holds them (UTF-8 for a text), valid until the next step.
    QByteArrayView bytes(int column) const;
    // The column decoded as an attribute of `type` (an invalid QVariant for NULL).
    QVariant attribute(int column, AttributeType type) const;
    // The column as SQLite holds it, as bindVariant() binds it again: NULL as an invalid
    // QVariant, INTEGER as qint64, REAL as double, TEXT as QString, BLOB as QByteArray.
    QVariant value(int column) const;

private:
    void noteBind(int result);

    SqliteStore *m_store = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    int m_result = 0;
    int m_bindResult = 0; // the first failed bind's code
};

// One connection to a store file of a model. Opening checks, before anything is written, that
// the file is an undamaged store of that model (leaving any other file byte for byte as it
// was), migrates an older version by adding what the newer one has, repairs references to
// missing records, brings the text search index up to date, and switches to WAL with
// synchronous FULL. Once SQLite reports the file damaged, nothing more is written to it.
class SqliteStore {
public:
    struct OpenOptions {
        bool migrate = true; // add what a newer model version has
        bool create = true;  // create the file when missing
        // Look the whole file over before using it (after the last run ended uncleanly).
        bool checkIntegrity = false;
    };
    // Fails a statement before it runs: given its SQL, an SQLite result code to fail with, or
    // 0 to run it (a seam for tests of failing reads and writes). It reaches the statements of
    // the parallel reader's connections too, asked on the calling thread before they run.
    using FaultInjector = std::function<int(const QString &sql)>;

    static std::unique_ptr<SqliteStore> open(const QString &path,
                                             std::shared_ptr<const ManagedObjectModel> model,
                                             OpenOptions options, StoreError *error);
    ~SqliteStore();

    const ManagedObjectModel &model() const { return *m_model; }
    QString identifier() const { return m_identifier; }
    QString path() const { return m_path; }

    // A cached prepared statement (reset, bindings cleared); invalid on an error.
    Statement prepare(const QString &sql, StoreError *error);
    bool execute(const QString &sql, StoreError *error);
    qint64 lastInsertKey() const;
    // A value of the store's own metadata (a null string when it has none).
    Result<QString> metadataValue(const QString &key);
    Status setMetadataValue(const QString &key, const QString &value);
    // Makes a derived table again: `remake` runs for every attribute `applies` to, in one
    // transaction that ends by storing `version` under `versionKey`; `made` names the work in
    // the log.
    Status remakeDerived(const QString &versionKey, const QString &version,
                         const std::function<bool(const AttributeDescription &)> &applies,
                         const std::function<Status(const EntityDescription &,
                                                    const AttributeDescription &)> &remake,
                         const QString &made);
    int changes() const;
    // The connection, for what this class does not wrap (limits, pragmas in tests).
    sqlite3 *connection() const { return m_db; }
    // Read-only connections of their own to this file, for reads split over threads; none
    // while this connection holds a transaction (the others would not see its changes).
    ParallelReader *parallelReader();

    void setFaultInjector(FaultInjector injector) { m_faultInjector = std::move(injector); }
    int injectedFault(sqlite3_stmt *statement) const;
    // The error of the connection's last failure, classified; a damaged file is remembered.
    StoreError lastError(const QString &context);
    // Called with every failing result code: SQLITE_CORRUPT marks the store damaged.
    void noteResult(int resultCode);
    bool isDamaged() const { return m_damaged; }
    // Writes the WAL's pages into the file and empties the WAL (after a write failed for
    // space, so that freed space is enough for everything pending).
    Status checkpoint();

    // Quotes a name for SQL ("a""b").
    static QString quoted(const QString &name);
    // The table of an attribute stored separately: "pk" and "value".
    static QString separateTable(const EntityDescription &entity, const AttributeDescription &a);
    // An attribute's value in SQL over the entity's table: its column, or the lookup of its
    // separate value.
    static QString valueExpression(const EntityDescription &entity, const AttributeDescription &a);
    // The entity's row columns: attributes kept in the row, then to-one relationships.
    static QString rowColumns(const EntityDescription &entity);

private:
    SqliteStore() = default;
    bool checkAndPrepare(bool isNew, const OpenOptions &options, StoreError *error);
    bool checkWholeFile(StoreError *error);
    bool repairReferences(StoreError *error);
    bool prepareSearchIndex(bool thorough, StoreError *error);
    bool prepareTextOrder(StoreError *error);
    bool createSchema(StoreError *error);
    bool migrate(int fromVersion, StoreError *error);
    bool createIndexes(const EntityDescription &entity, StoreError *error);
    bool createSeparateTables(const EntityDescription &entity, StoreError *error);

    sqlite3 *m_db = nullptr;
    std::shared_ptr<const ManagedObjectModel> m_model;
    QString m_path;
    QString m_identifier;
    QHash<QString, sqlite3_stmt *> m_statements;
    FaultInjector m_faultInjector;
    bool m_damaged = false;
    std::unique_ptr<ParallelReader> m_parallelReader; // made on first use
};

// BEGIN IMMEDIATE ... COMMIT; rolls back unless committed.
class Transaction {
public:
    Transaction(SqliteStore &store, StoreError *error);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool isActive() const { return m_active; }
    bool commit(StoreError *error);

private:
    SqliteStore &m_store;
    bool m_active = false;
};

// The SQL type of an attribute column.
QString sqlType(AttributeType type);
// A value converted to an attribute's stored form (invalid when it is none or unconvertible).
QVariant storedValue(const QVariant &value, AttributeType type);
// An attribute value as it binds to SQL.
QVariant sqlValue(const QVariant &stored, AttributeType type);
