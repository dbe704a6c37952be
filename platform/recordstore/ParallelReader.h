#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

// A read that one connection would make in turn, split into ranges of keys over several
// read-only connections to the store's file, one thread each. The connections and their
// threads are started on first use and kept: the caller reads on the first, a thread of its
// own waits on each of the others. Each connection reads the last committed state of the file,
// which is what the store's own connection reads as long as it is the file's only writer (the
// store's lock) and holds nothing uncommitted.
class ParallelReader {
public:
    // Given a query's SQL, an SQLite result code to fail it with before it runs, or 0 to run
    // it (the store's seam for tests of failing reads). Called on the caller's thread.
    using FaultInjector = std::function<int(const QString &sql)>;

    // `setUp` prepares each new connection (the SQL functions the queries use).
    ParallelReader(QString path, std::function<void(sqlite3 *)> setUp,
                   FaultInjector injectFault = {});
    ~ParallelReader();
    ParallelReader(const ParallelReader &) = delete;
    ParallelReader &operator=(const ParallelReader &) = delete;

    // At most `connections` ranges, each of at least `keysPerRange` keys.
    void setSplit(int connections, qint64 keysPerRange);
    // How many ranges keys up to `highest` are split into (1: not worth splitting, or the
    // file could not be opened again).
    int rangeCount(qint64 highest) const;

    // A query that selects keys, and the values of its parameters in turn.
    struct Query {
        QByteArray sql;
        QVariantList bindings;
    };
    // `sql` over every range of keys up to `highest` (and beyond, the last one open-ended), in
    // order: `sql` selects keys, taking a range's lowest and highest key as parameters 1 and 2
    // and `bindings` as parameters 3 on.
    std::vector<Query> ranges(const QByteArray &sql, const QVariantList &bindings,
                              qint64 highest) const;
    // The keys each query gives, the queries shared out over at most as many connections as
    // ranges; in the order of `queries`, each in the order its SQL gives. None when a
    // connection cannot be opened or a query fails (the caller then runs the queries itself,
    // and reports their error).
    std::optional<std::vector<qint64>> keys(const std::vector<Query> &queries);

    // Values of a sort key that split the records into ranges of about equal size, as the
    // last walk in that order found them (empty before the first). `order` names the table
    // and the key.
    std::vector<QVariant> boundaries(const QString &order) const;
    void setBoundaries(const QString &order, std::vector<QVariant> values);
    // How many keys the last walk of `sql` found (0 before the first): a walk that finds
    // few records is no faster split, and may be slower, the ranges defeating its index.
    qint64 lastWalkSize(const QString &sql) const;
    void setLastWalkSize(const QString &sql, qint64 size);

private:
    class Connection;
    class Crew;

    QString m_path;
    std::function<void(sqlite3 *)> m_setUp;
    FaultInjector m_injectFault;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::unique_ptr<Crew> m_crew; // stopped before the connections close
    int m_maximumRanges = 1;
    qint64 m_keysPerRange = 1;
    bool m_cannotOpen = false;
    QHash<QString, std::vector<QVariant>> m_boundaries;
    QHash<QString, qint64> m_walkSizes;
};
