#pragma once

#include "platform/recordstore/Predicate.h"

#include <QList>
#include <QString>

#include <optional>

// One sort key and its direction. Strings sort in plain, case-sensitive code-point order;
// none sorts before every value. Records that compare equal keep the store's order (by key,
// unsaved records last), in the direction of the last sort key.
struct SortDescriptor {
    QString key;
    bool ascending = true;
};

// What to fetch or count: the entity, an optional predicate and the sort order.
struct FetchRequest {
    QString entityName;
    std::optional<Predicate> predicate;
    QList<SortDescriptor> sortDescriptors;

    explicit FetchRequest(QString entity = {}) : entityName(std::move(entity)) {}
};
