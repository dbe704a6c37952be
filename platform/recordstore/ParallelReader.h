#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

// A read that one connection would make in turn, split into ranges of keys over several
// read-only connections to the store's file, one thread each. The connections are opened on
// first use and kept; the threads last one call. Each connection reads the last committed
// state of the file, which is what the store's own connection reads as long as it is the
// file's only writer (the store's lock) and holds nothing uncommitted.
class ParallelReader {
public:
    // `setUp` prepares each new connection (the SQL functions the queries use).
    ParallelReader(QString path, std::function<void(sqlite3 *)> setUp);
    ~ParallelReader();
    ParallelReader(const ParallelReader &) = delete;
    ParallelReader &operator=(const ParallelReader &) = delete;

    // At most `connections` ranges, each of at least `keysPerRange` keys.
    void setSplit(int connections, qint64 keysPerRange);
    // How many ranges keys up to `highest` are split into (1: not worth splitting, or the
    // file could not be opened again).
    int rangeCount(qint64 highest) const;

    // The keys `sql` gives over every range: `sql` selects keys, taking a range's lowest and
    // highest key as parameters 1 and 2 and `texts` as parameters 3 on. In the order of the
    // ranges, each range in the order `sql` gives. None when a connection cannot be opened
    // or a query fails (the caller then runs the query itself, and reports its error).
    std::optional<std::vector<qint64>> keys(const QByteArray &sql,
                                            const std::vector<QByteArray> &texts, qint64 highest);

private:
    class Connection;

    QString m_path;
    std::function<void(sqlite3 *)> m_setUp;
    std::vector<std::unique_ptr<Connection>> m_connections;
    int m_maximumRanges = 1;
    qint64 m_keysPerRange = 1;
    bool m_cannotOpen = false;
};
