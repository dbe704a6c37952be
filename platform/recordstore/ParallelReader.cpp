#include "platform/recordstore/ParallelReader.h"

#include "platform/foundation/Log.h"
#include "platform/recordstore/SqliteStore.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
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

    // The keys `query` gives, into `keys`. Runs on a thread of its own, so nothing may escape
    // it: a failure is the reason returned (empty on success).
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
            // Gathered apart and handed over once: the callers' vectors share cache lines,
            // and a push onto each from its own thread made every thread wait on the others.
            std::vector<qint64> found;
            while (statement.step())
                found.push_back(statement.integer(0));
            if (statement.hasError())
                return statement.error().message;
            *keys = std::move(found);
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

// Threads that wait for work. run() has `workers` workers at once (the caller's thread and
// one of its own for each other) take the jobs below `count` one after the other, calling
// job(index, worker), and returns when every job is done. A worker that is held up (the
// machine is shared) leaves the jobs it has not taken to the others. Threads are started as
// first needed and kept: starting seven threads took as long as a lookup of a rare word. With
// fewer threads than asked for, the workers there are take every job.
class ParallelReader::Crew {
public:
    using Job = std::function<void(int index, int worker)>;

    ~Crew()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        // The threads are joined as m_threads goes.
    }

    void run(int workers, int count, const Job &job)
    {
        while (int(m_threads.size()) < workers - 1) {
            try {
                m_threads.emplace_back([this, worker = int(m_threads.size()) + 1, round = m_round] {
                    serve(worker, round);
                });
            } catch (const std::system_error &) {
                break;
            }
        }
        const int onThreads = std::min(workers - 1, int(m_threads.size()));
        {
            const std::lock_guard lock(m_mutex);
            m_job = &job;
            m_count = count;
            m_next = 0;
            m_workers = onThreads + 1;
            m_pending = onThreads;
            ++m_round;
        }
        m_wake.notify_all();
        work(0);
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_pending == 0; });
        m_job = nullptr;
    }

private:
    // Takes jobs until none is left.
    void work(int worker)
    {
        for (int index; (index = m_next.fetch_add(1)) < m_count;)
            (*m_job)(index, worker);
    }

    // The thread of `worker`: works in every round after `round`, until the crew stops.
    void serve(int worker, quint64 round)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || m_round != round; });
            if (m_stopping)
                return;
            round = m_round;
            if (worker >= m_workers)
                continue;
            lock.unlock();
            work(worker);
            lock.lock();
            if (--m_pending == 0)
                m_done.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake; // a new round, or stop
    std::condition_variable m_done; // the round's last thread is done
    // The round's: set under m_mutex before it starts, read by its workers.
    const Job *m_job = nullptr;
    int m_count = 0;
    int m_workers = 0;
    std::atomic<int> m_next = 0; // the next job to take
    int m_pending = 0;           // threads of the round not yet done
    quint64 m_round = 0;
    bool m_stopping = false;
    std::vector<std::jthread> m_threads; // thread i is worker i + 1
};

ParallelReader::ParallelReader(QString path, std::function<void(sqlite3 *)> setUp,
                               FaultInjector injectFault)
    : m_path(std::move(path)), m_setUp(std::move(setUp)), m_injectFault(std::move(injectFault)),
      m_crew(std::make_unique<Crew>())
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

std::vector<ParallelReader::Query>
ParallelReader::ranges(const QByteArray &sql, const QVariantList &bindings, qint64 highest) const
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
        query.bindings.append(bindings);
        queries.push_back(std::move(query));
    }
    return queries;
}

std::optional<std::vector<qint64>> ParallelReader::keys(const std::vector<Query> &queries)
{
    const int workers = std::min(int(queries.size()), m_maximumRanges);
    while (int(m_connections.size()) < workers) {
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
    for (std::size_t i = 0; i < queries.size(); ++i) {
        if (const int fault = m_injectFault ? m_injectFault(QString::fromUtf8(queries[i].sql)) : 0)
            failures[i] = QString::fromUtf8(sqlite3_errstr(fault));
    }
    const Crew::Job read = [&](int index, int worker) noexcept {
        const auto i = std::size_t(index);
        if (failures[i].isEmpty())
            failures[i] = m_connections[std::size_t(worker)]->read(queries[i], &found[i]);
    };
    if (workers > 0)
        m_crew->run(workers, int(queries.size()), read);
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
