#pragma once

#include <QString>

#include <optional>
#include <vector>

struct sqlite3;
class SqliteStore;

// The saved keys of every record of an entity in one sort order, as a walk of the store found
// them, kept while the store stays as it was: a list of all records in that order is then a
// copy, and one of records found by key (a search through the index) a pass over it. The
// store is as it was while its connection has written no row and no other connection has
// committed; nothing is kept or found while a transaction is open.
class OrderedKeysCache {
public:
    // What the store is at: taken before a walk, so that a commit during it shows later.
    struct Stamp {
        sqlite3 *connection = nullptr;
        qint64 dataVersion = 0;
        qint64 totalChanges = 0;
        bool operator==(const Stamp &) const = default;
    };
    // None while a transaction is open (a rollback would undo writes already counted).
    static std::optional<Stamp> now(SqliteStore &store);

    // The keys walked in `order` (the entity and its sort keys) when the store is still as
    // it was then; null otherwise.
    const std::vector<qint64> *find(const QString &order, const Stamp &now);
    void keep(const QString &order, const Stamp &walkedAt, const std::vector<qint64> &keys);

private:
    struct Entry {
        QString order;
        Stamp stamp;
        std::vector<qint64> keys;
    };
    // The most recently kept first; a few orders (the list's sort modes).
    std::vector<Entry> m_entries;
};
