#include "platform/recordstore/ParallelReader.h"

#include "platform/foundation/Log.h"
#include "platform/recordstore/SqliteStore.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include <sqlite3.h>

namespace {

// More threads than this were measured no faster for 100,000 notes.
constexpr int kMostConnections = 8;
// A range of fewer keys costs less to read than a thread and a query of its own.
constexpr qint64 kKeysPerRange = 8192;

} // namespace

class ParallelReader::Connection {
public:
    ~Connection()
    {
        for (sqlite3_stmt *statement : std::as_const(m_statements))
            sqlite3_finalize(statement);
        sqlite3_close_v2(m_db);
    }

    // Opens the file for reading; the reason on failure.
    QString open(const QString &path, const std::function<void(sqlite3 *)> &setUp)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            return failure();
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_busy_timeout(m_db, 5000);
        setUp(m_db);
        return {};
    }

    // Appends the keys `query` gives to `keys`. Runs on a thread of its own, so nothing may
    // escape it: a failure is the reason returned (empty on success).
    QString read(const Query &query, std::vector<qint64> *keys) noexcept
    {
        try {
            sqlite3_stmt *prepared = this->prepared(query.sql);
            if (!prepared)
                return failure();
            // Reset when it goes out of scope: a statement left open would hold its snapshot
            // of the file.
            Statement statement(nullptr, prepared);
            for (int i = 0; i < query.bindings.size(); ++i)
                statement.bindVariant(i + 1, query.bindings[i]);
            while (statement.step())
                keys->push_back(statement.integer(0));
            if (statement.hasError())
                return statement.error().message;
            return {};
        } catch (...) {
            return QStringLiteral("out of memory");
        }
    }

private:
    QString failure() const
    {
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
    }

    sqlite3_stmt *prepared(const QByteArray &sql)
    {
        sqlite3_stmt *statement = m_statements.value(sql);
        if (statement)
            return statement;
        if (sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                               &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return nullptr;
        }
        m_statements.insert(sql, statement);
        return statement;
    }

    sqlite3 *m_db = nullptr;
    QHash<QByteArray, sqlite3_stmt *> m_statements;
};

ParallelReader::ParallelReader(QString path, std::function<void(sqlite3 *)> setUp)
    : m_path(std::move(path)), m_setUp(std::move(setUp))
{
    setSplit(int(std::thread::hardware_concurrency()), kKeysPerRange);
}

ParallelReader::~ParallelReader() = default;

void ParallelReader::setSplit(int connections, qint64 keysPerRange)
{
    m_maximumRanges = std::clamp(connections, 1, kMostConnections);
    m_keysPerRange = std::max<qint64>(keysPerRange, 1);
}

int ParallelReader::rangeCount(qint64 highest) const
{
    if (m_cannotOpen)
        return 1;
    return int(std::clamp<qint64>(highest / m_keysPerRange, 1, m_maximumRanges));
}

std::optional<std::vector<qint64>>
ParallelReader::keys(const QByteArray &sql, const std::vector<QByteArray> &texts, qint64 highest)
{
    // Range i holds keys from highest * i / ranges + 1 to highest * (i + 1) / ranges; the
    // first and last are open-ended, so that no key is left out.
    const int ranges = rangeCount(highest);
    std::vector<Query> queries;
    queries.reserve(std::size_t(ranges));
    for (int i = 0; i < ranges; ++i) {
        Query query{sql, {}};
        query.bindings.append(i == 0 ? std::numeric_limits<qint64>::min()
                                     : highest * i / ranges + 1);
        query.bindings.append(i == ranges - 1 ? std::numeric_limits<qint64>::max()
                                              : highest * (i + 1) / ranges);
        for (const QByteArray &text : texts)
            query.bindings.append(QString::fromUtf8(text));
        queries.push_back(std::move(query));
    }
    return keys(queries);
}

std::optional<std::vector<qint64>> ParallelReader::keys(const std::vector<Query> &queries)
{
    const int count = int(queries.size());
    while (int(m_connections.size()) < count) {
        auto connection = std::make_unique<Connection>();
        if (const QString reason = connection->open(m_path, m_setUp); !reason.isEmpty()) {
            // Logged once, not at every keystroke: one connection reads from now on.
            Log::write(
                QStringLiteral("%1: cannot open it for a parallel read: %2").arg(m_path, reason));
            m_cannotOpen = true;
            return std::nullopt;
        }
        m_connections.push_back(std::move(connection));
    }
    std::vector<std::vector<qint64>> found(queries.size());
    std::vector<QString> failures(queries.size());
    const auto read = [&](std::size_t i) noexcept {
        failures[i] = m_connections[i]->read(queries[i], &found[i]);
    };
    {
        // Joined when this block ends, however it ends: no thread outlives the call.
        std::vector<std::jthread> threads;
        threads.reserve(queries.size());
        for (std::size_t i = 1; i < queries.size(); ++i) {
            try {
                threads.emplace_back(read, i);
            } catch (const std::system_error &) {
                read(i); // no thread to be had: the query runs here, in turn
            }
        }
        if (!queries.empty())
            read(0);
    }
    std::vector<qint64> keys;
    std::size_t total = 0;
    for (std::size_t i = 0; i < queries.size(); ++i) {
        if (!failures[i].isEmpty()) {
            Log::write(QStringLiteral("%1: a parallel read failed: %2").arg(m_path, failures[i]));
            return std::nullopt;
        }
        total += found[i].size();
    }
    keys.reserve(total);
    for (const std::vector<qint64> &range : found)
        keys.insert(keys.end(), range.begin(), range.end());
    return keys;
}

std::vector<QVariant> ParallelReader::boundaries(const QString &order) const
{
    return m_boundaries.value(order);
}

void ParallelReader::setBoundaries(const QString &order, std::vector<QVariant> values)
{
    m_boundaries.insert(order, std::move(values));
}

qint64 ParallelReader::lastWalkSize(const QString &sql) const
{
    return m_walkSizes.value(sql);
}

void ParallelReader::setLastWalkSize(const QString &sql, qint64 size)
{
    m_walkSizes.insert(sql, size);
}
