#pragma once

#include "platform/recordstore/StoreError.h"

#include <QList>
#include <QVariant>

#include <utility>

class EntityDescription;
class SqliteStore;

namespace SyncRecordRows {

// Every attribute and to-one relationship of a stored record, by property index, as a save
// hands them over (relationships as the destination's key). False on an error; `found` tells
// whether the store holds the record.
bool read(SqliteStore &store, const EntityDescription &entity, qint64 key,
          QList<std::pair<int, QVariant>> *values, bool *found, StoreError *error);

} // namespace SyncRecordRows
