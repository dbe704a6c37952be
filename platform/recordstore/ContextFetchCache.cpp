/*
 * Keeps lists of record keys by sort order and gives one back only while the store's stamp equals
 * the one stored with the list. A caller takes a stamp with now(), walks the store, then hands
 * that earlier stamp to keep().
 */
#include "platform/recordstore/ContextFetchCache.h"

#include "platform/recordstore/SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// Orders kept at most: the list's four sort modes.
constexpr std::size_t kOrdersKept = 4;

} // namespace

std::optional<OrderedKeysCache::Stamp> OrderedKeysCache::now(SqliteStore &store)
{
    sqlite3 *db = store.connection();
    if (!db || !sqlite3_get_autocommit(db))
        return std::nullopt;
    StoreError error;
    Statement version = store.prepare(QStringLiteral("PRAGMA data_version"), &error);
    if (!version.isValid() || !version.step())
        return std::nullopt;
    return Stamp{db, version.integer(0), sqlite3_total_changes64(db)};
}

const std::vector<qint64> *OrderedKeysCache::find(const QString &order, const Stamp &now)
{
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const Entry &e) { return e.order == order; });
    if (entry == m_entries.end())
        return nullptr;
    if (entry->stamp != now) {
        m_entries.erase(entry);
        return nullptr;
    }
    // Points into m_entries, so it holds only until the next keep() or a find() that erases.
    return &entry->keys;
}

void OrderedKeysCache::keep(const QString &order, const Stamp &walkedAt,
                            const std::vector<qint64> &keys)
{
    std::erase_if(m_entries, [&](const Entry &e) { return e.order == order; });
    // Keeping one of four held orders again leaves three here and evicts no other; a fifth order
    // drops the one kept longest ago.
    if (m_entries.size() >= kOrdersKept)
        m_entries.pop_back();
    m_entries.insert(m_entries.begin(), Entry{order, walkedAt, keys});
}
