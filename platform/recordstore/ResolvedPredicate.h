#pragma once

#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/PredicateTree.h"
#include "platform/recordstore/StoreError.h"
#include "platform/recordstore/TextSearch.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ManagedObject;
class SqliteStore;

// A predicate checked against one entity: every key resolved to a property and every value
// converted to that property's stored type. The same tree gives the SQL (with bound
// parameters) for saved records and the in-memory test for unsaved ones, with one meaning:
// comparisons of attributes follow SQL's three-valued logic (a note without a colour string
// is neither "= x" nor "NOT IN list"); comparisons of a to-one relationship are plain
// identity tests (none is a value like any other).
class ResolvedPredicate {
public:
    static std::unique_ptr<ResolvedPredicate>
    resolve(const PredicateTree::Node &root, const EntityDescription &entity, StoreError *error);
    ~ResolvedPredicate();

    // The SQL condition over the entity's table in `store`; values to bind are appended to
    // `bindings`.
    QString sql(SqliteStore &store, QVariantList *bindings) const;

    // Whether the records are narrowed by a negated comparison of a column of their rows
    // (" NOT noteColorString IN %@ "): no index gives those in a sort order, and finding them
    // through the column's index and sorting them beats reading the row of every record in
    // the order of a sort index, which SQLite would otherwise choose.
    bool narrowsByNegation() const;

    // The text and needle of a predicate that is one case-insensitive CONTAINS over a text
    // with a search index, whose matches the index gives by key (SearchIndex::keysContaining).
    struct IndexedContains {
        const AttributeDescription *attribute;
        const TextSearch::Needle *needle;
    };
    std::optional<IndexedContains> indexedContains() const;

    // `value(propertyIndex)` gives a record's current value (attributes in stored form,
    // to-one relationships as ManagedObject* or invalid).
    using ValueReader = std::function<QVariant(int propertyIndex)>;
    bool matches(const ValueReader &value) const;

    struct Node;

private:
    ResolvedPredicate() = default;
    std::unique_ptr<Node> m_root;
};

// Order of two stored values of one attribute type: none first, strings by code point.
int compareStoredValues(const QVariant &a, const QVariant &b, AttributeType type);
