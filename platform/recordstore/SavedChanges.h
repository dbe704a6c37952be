#pragma once

#include "platform/recordstore/StoreError.h"

#include <QList>
#include <QVariant>

#include <utility>

class EntityDescription;
class SqliteStore;

// What one save of a context wrote, by store key.
struct SavedChanges {
    struct Record {
        const EntityDescription *entity = nullptr;
        qint64 key = 0;
        // By property index: attributes in their stored form (an invalid QVariant for none),
        // to-one relationships as the destination's key (invalid for none).
        QList<std::pair<int, QVariant>> values;
    };
    QList<Record> inserted; // every attribute and to-one relationship
    QList<Record> updated;  // the properties the save changed
    QList<Record> deleted;  // no values

    bool isEmpty() const { return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty(); }
};

// Told of every save through a coordinator, on the saving thread.
class SaveObserver {
public:
    virtual ~SaveObserver() = default;
    // Inside the save's transaction, after its writes: may write into the same transaction;
    // false fails the save (nothing of it is kept).
    virtual bool storeWillCommit(SqliteStore &store, const SavedChanges &changes,
                                 StoreError *error) = 0;
    // After the transaction committed.
    virtual void storeDidCommit() = 0;
};
