#pragma once

#include <QHash>

#include <utility>
#include <vector>

class EntityDescription;
class ManagedObject;

// The records a context has registered, by entity and store key: one object per stored
// record. Store keys count up from 1, so a table indexed by key finds a record in one step (a
// fetch of 100,000 records looks each up); a key far beyond the table (a store with a large
// gap) goes in a hash instead.
class RecordRegistry {
public:
    ManagedObject *find(const EntityDescription *entity, qint64 key) const
    {
        const Table *table = tableOf(entity);
        if (!table)
            return nullptr;
        if (key >= 0 && key < qint64(table->byKey.size()))
            return table->byKey[std::size_t(key)];
        return table->sparse.value(key);
    }

    // The place of the record with that key: null until one is put there.
    ManagedObject *&slot(const EntityDescription *entity, qint64 key)
    {
        Table &table = tableFor(entity);
        const qint64 size = qint64(table.byKey.size());
        if (key >= 0 && key < size)
            return table.byKey[std::size_t(key)];
        if (key < 0 || key >= 2 * size + kDenseSlack)
            return table.sparse[key];
        table.byKey.resize(std::size_t(std::max(key + 1, size + size / 2)), nullptr);
        // Keys the table now reaches move into it.
        for (auto it = table.sparse.begin(); it != table.sparse.end();) {
            if (it.key() < qint64(table.byKey.size())) {
                table.byKey[std::size_t(it.key())] = it.value();
                it = table.sparse.erase(it);
            } else {
                ++it;
            }
        }
        return table.byKey[std::size_t(key)];
    }

    void remove(const EntityDescription *entity, qint64 key)
    {
        Table *table = tableOf(entity);
        if (!table)
            return;
        if (key >= 0 && key < qint64(table->byKey.size()))
            table->byKey[std::size_t(key)] = nullptr;
        else
            table->sparse.remove(key);
    }

private:
    static constexpr qint64 kDenseSlack = 4096;

    struct Table {
        std::vector<ManagedObject *> byKey;
        QHash<qint64, ManagedObject *> sparse;
    };

    const Table *tableOf(const EntityDescription *entity) const
    {
        for (const auto &[owner, table] : m_tables) {
            if (owner == entity)
                return &table;
        }
        return nullptr;
    }
    Table *tableOf(const EntityDescription *entity)
    {
        return const_cast<Table *>(std::as_const(*this).tableOf(entity));
    }
    Table &tableFor(const EntityDescription *entity)
    {
        if (Table *table = tableOf(entity))
            return *table;
        return m_tables.emplace_back(entity, Table()).second;
    }

    // A model has a few entities.
    std::vector<std::pair<const EntityDescription *, Table>> m_tables;
};
