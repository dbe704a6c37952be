/*
 * Binds a parsed filter to one entity and answers it in two ways, as an SQL condition and as a
 * test of values already in memory. resolveNode checks keys and values and builds the tree once;
 * nodeSql and nodeTruth then walk that tree without changing it. Both must give the same answer
 * for the same record, so a change to how one treats none, dates or relationships has to be made
 * in the other. Placeholders are positional, so the SQL text and the list of bindings must grow in
 * the same order.
 */
#include "platform/recordstore/ResolvedPredicate.h"

#include "platform/recordstore/ManagedObject.h"
#include "platform/recordstore/SearchIndex.h"
#include "platform/recordstore/SqliteStore.h"

#include <QDateTime>

#include <algorithm>

using namespace PredicateTree;

// One resolved term. The logical kinds use only `children`; the other fields belong to Compare. A
// relationship leaves `type` at its default, so `relationship` has to be tested before `type`
// means anything. The pointers are borrowed: the entity description and the compared record must
// outlive the tree.
struct ResolvedPredicate::Node {
    Kind kind = Kind::Compare;
    std::vector<std::unique_ptr<Node>> children;

    Operator op = Operator::Equal;
    bool caseInsensitive = false;
    int propertyIndex = -1;
    // An SQL expression that is already quoted; for an attribute it comes from valueExpression and
    // need not be a bare column name.
    QString column;
    QString separateTable; // the attribute's own table when it is stored separately
    const EntityDescription *entity = nullptr;
    const AttributeDescription *indexedText = nullptr; // a text with a search index
    bool relationship = false;
    AttributeType type = AttributeType::String;
    QVariant value;                        // stored form; invalid for none
    QVariantList values;                   // In
    const ManagedObject *object = nullptr; // relationship comparisons
    // Prepared once while resolving, so that testing many records does not prepare it again.
    TextSearch::Needle needle;             // Contains
};

namespace {

using RNode = ResolvedPredicate::Node;

// Gives false so that a caller can report and leave in one statement. `error` may be null, and
// then the message is dropped.
bool fail(StoreError *error, const QString &message)
{
    if (error)
        *error = {StoreError::InvalidPredicate, message};
    return false;
}

// Bool counts as a number, so a flag can be compared with true or with 1. A string of digits does
// not, and convertValue refuses it for a numeric attribute.
bool isNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Decides between the exact 64-bit path and the floating one, in convertValue and again in
// compareStoredValues.
bool isIntegral(const QVariant &v)
{
    const int id = v.metaType().id();
    return isNumber(v) && id != QMetaType::Double && id != QMetaType::Float;
}

// An argument in the stored form of the attribute it is compared with.
bool convertValue(const QVariant &argument, const AttributeDescription &attribute, QVariant *out,
                  StoreError *error)
{
    // None is accepted before the type is looked at, so even a transformable attribute can be
    // tested against NIL. A typed but null variant becomes an invalid one here, which lets later
    // code ask only isValid().
    if (!argument.isValid() || argument.isNull()) {
        *out = QVariant();
        return true;
    }
    const int id = argument.metaType().id();
    switch (attribute.type) {
    case AttributeType::String:
        if (id != QMetaType::QString)
            return fail(error, QStringLiteral("%1 compares with a string").arg(attribute.name));
        *out = argument;
        return true;
    case AttributeType::Integer:
    case AttributeType::Boolean:
    case AttributeType::Double:
        // The number is not forced into the attribute's type: 2.5 against an integer attribute
        // stays 2.5 and equals no stored 2, where a cast would have matched it. true becomes the
        // integer 1.
        if (!isNumber(argument))
            return fail(error, QStringLiteral("%1 compares with a number").arg(attribute.name));
        *out =
            isIntegral(argument) ? QVariant(argument.toLongLong()) : QVariant(argument.toDouble());
        return true;
    case AttributeType::Date:
        if (id != QMetaType::QDateTime || !argument.toDateTime().isValid())
            return fail(error, QStringLiteral("%1 compares with a date").arg(attribute.name));
        *out = argument;
        return true;
    case AttributeType::Binary:
        if (id != QMetaType::QByteArray)
            return fail(error, QStringLiteral("%1 compares with data").arg(attribute.name));
        *out = argument;
        return true;
    case AttributeType::Transformable:
        break;
    }
    return fail(error, QStringLiteral("%1 cannot be compared").arg(attribute.name));
}

// Copies the tree node by node, checking as it goes. The first bad key or value ends the walk and
// leaves `out` half filled, so the result is usable only after true.
bool resolveNode(const Node &node, const EntityDescription &entity, RNode *out, StoreError *error)
{
    out->kind = node.kind;
    if (node.kind != Kind::Compare) {
        for (const auto &child : node.children) {
            auto resolved = std::make_unique<RNode>();
            if (!resolveNode(*child, entity, resolved.get(), error))
                return false;
            out->children.push_back(std::move(resolved));
        }
        return true;
    }
    out->op = node.op;
    out->caseInsensitive = node.caseInsensitive;
    out->propertyIndex = entity.propertyIndex(node.key);
    // This stands for a relationship, whose column has the key's own name; an attribute replaces
    // it just below. An unknown key also gets this far and is refused by the relationship lookup.
    out->column = SqliteStore::quoted(node.key);
    if (const AttributeDescription *attribute = entity.attribute(node.key)) {
        out->column = SqliteStore::valueExpression(entity, *attribute);
        if (attribute->storedSeparately)
            out->separateTable = SqliteStore::separateTable(entity, *attribute);
        out->type = attribute->type;
        out->entity = &entity;
        if (SearchIndex::isIndexed(*attribute))
            out->indexedText = attribute;
        // CONTAINS bypasses convertValue, but none is still allowed as its value: `value` then
        // stays invalid and nodeTruth gives Unknown.
        if (node.op == Operator::Contains) {
            if (attribute->type != AttributeType::String ||
                (node.value.isValid() && node.value.metaType().id() != QMetaType::QString))
                return fail(error, QStringLiteral("CONTAINS needs a string key and value"));
            out->value = node.value;
            out->needle = TextSearch::prepare(node.value.toString());
            return true;
        }
        // One element of the wrong type refuses the whole predicate. A none element is kept as an
        // invalid entry, because it changes the result of IN.
        if (node.op == Operator::In) {
            for (const QVariant &element : node.value.toList()) {
                QVariant converted;
                if (!convertValue(element, *attribute, &converted, error))
                    return false;
                out->values.append(converted);
            }
            return true;
        }
        return convertValue(node.value, *attribute, &out->value, error);
    }
    const RelationshipDescription *relationship = entity.relationship(node.key);
    if (!relationship || relationship->toMany)
        return fail(error, QStringLiteral("no attribute or to-one relationship \"%1\" in %2")
                               .arg(node.key, entity.name));
    if (node.op != Operator::Equal && node.op != Operator::NotEqual)
        return fail(error, QStringLiteral("%1 compares only with = and !=").arg(node.key));
    out->relationship = true;
    if (node.value.isValid() && !node.value.isNull()) {
        // The casts give null for a value that is not a ManagedObject, so wrong types and records
        // of another entity end in the same error.
        const ManagedObject *object =
            qobject_cast<const ManagedObject *>(qvariant_cast<QObject *>(node.value));
        if (!object || object->entityName() != relationship->destinationEntity)
            return fail(error, QStringLiteral("%1 compares with a %2 record")
                                   .arg(node.key, relationship->destinationEntity));
        out->object = object;
    }
    return true;
}

// Numbers bind as given (SQLite compares integers and reals by value); dates as milliseconds.
QVariant bindable(const QVariant &value, AttributeType type)
{
    return type == AttributeType::Date ? sqlValue(value, type) : value;
}

QString comparisonSql(const RNode &node, const QString &column, QVariantList *bindings);

// A comparison of a column of the record's row that is unknown (neither true nor false)
// for a record without a value.
bool isRowColumnComparison(const RNode &node)
{
    // Relationship tests are written with IS and so are never unknown; a separately stored value
    // is not a column of the row.
    if (node.kind != Kind::Compare || node.relationship || !node.separateTable.isEmpty())
        return false;
    // IS NULL and IS NOT NULL answer true or false for a record without a value, never unknown.
    const bool nullTest =
        (node.op == Operator::Equal || node.op == Operator::NotEqual) && !node.value.isValid();
    return !nullTest;
}

// `negated`: under an odd number of NOTs, where a comparison with none (Unknown) and a false
// one give different results; elsewhere both simply do not match.
QString nodeSql(SqliteStore &store, const RNode &node, QVariantList *bindings, bool negated = false)
{
    switch (node.kind) {
    case Kind::And:
    case Kind::Or: {
        // Repeated terms ("folder = nil or folder = nil") are written once, so that the
        // query planner sees one index search.
        QStringList parts;
        // Equal text is not yet an equal term: `a = ? OR a = ?` bound to 1 and 2 keeps both, bound
        // to 1 and 1 keeps one. The values of a dropped term must be dropped with it, or the
        // placeholders after it would take the wrong ones.
        QList<QVariantList> partBindings;
        for (const auto &child : node.children) {
            QVariantList childBindings;
            const QString part = nodeSql(store, *child, &childBindings, negated);
            bool repeated = false;
            for (int i = 0; i < parts.size() && !repeated; ++i)
                repeated = parts[i] == part && partBindings[i] == childBindings;
            if (repeated)
                continue;
            parts.append(part);
            partBindings.append(childBindings);
            bindings->append(childBindings);
        }
        if (parts.size() == 1)
            return parts.first();
        return '(' +
               parts.join(node.kind == Kind::And ? QStringLiteral(" AND ")
                                                 : QStringLiteral(" OR ")) +
               ')';
    }
    case Kind::Not: {
        // Each NOT flips `negated` for what lies below it, so a second NOT allows the shorter
        // forms again.
        const RNode &child = *node.children.front();
        const QString sql =
            QStringLiteral("(NOT %1)").arg(nodeSql(store, child, bindings, !negated));
        // Only records with a value can match: saying so lets the column's index find them.
        if (!negated && isRowColumnComparison(child))
            return QStringLiteral("(%1 IS NOT NULL AND %2)").arg(child.column, sql);
        return sql;
    }
    case Kind::Compare:
        break;
    }
    // IS lets NULL take part in the test: `!= record` also matches rows whose column is NULL, as
    // the pointer comparison in nodeTruth does.
    if (node.relationship) {
        // A record not saved yet has no key; -1 matches no row.
        const QString op =
            node.op == Operator::Equal ? QStringLiteral("IS") : QStringLiteral("IS NOT");
        if (!node.object)
            return QStringLiteral("(%1 %2 NULL)").arg(node.column, op);
        const qint64 key = node.object->objectID().key();
        bindings->append(QVariant(key > 0 ? key : qint64(-1)));
        return QStringLiteral("(%1 %2 ?)").arg(node.column, op);
    }
    // indexedContains() tests the same conditions for a whole predicate, so the two belong
    // together. An empty needle goes on to the plain function call.
    if (node.op == Operator::Contains && node.caseInsensitive && node.indexedText &&
        !node.needle.text.isEmpty())
        return SearchIndex::containsSql(store, *node.entity, *node.indexedText, node.needle,
                                        negated, bindings);
    // The subquery below sees only records that have a value. `= NIL` asked there would find
    // nothing, and under a NOT a record absent from it would turn from no match into a match, so
    // both cases use the column expression instead.
    const bool nullTest =
        (node.op == Operator::Equal || node.op == Operator::NotEqual) && !node.value.isValid();
    if (!node.separateTable.isEmpty() && !negated && !nullTest) {
        // One pass over the separate table instead of a lookup per row; a record without a
        // value is not in it, which here means the same as a comparison with none.
        return QStringLiteral("(\"pk\" IN (SELECT \"pk\" FROM %1 WHERE %2))")
            .arg(node.separateTable, comparisonSql(node, QStringLiteral("\"value\""), bindings));
    }
    return comparisonSql(node, node.column, bindings);
}

// `column` is passed in because the same comparison is written over the record's row or over the
// "value" column of a separate table.
QString comparisonSql(const RNode &node, const QString &column, QVariantList *bindings)
{
    switch (node.op) {
    case Operator::Equal:
    case Operator::NotEqual: {
        const bool equal = node.op == Operator::Equal;
        // `= NULL` is unknown for every row in SQL, so none needs IS.
        if (!node.value.isValid())
            return QStringLiteral("(%1 %2 NULL)").arg(column, equal ? "IS" : "IS NOT");
        bindings->append(bindable(node.value, node.type));
        return QStringLiteral("(%1 %2 ?)").arg(column, equal ? "=" : "<>");
    }
    case Operator::In: {
        if (node.values.isEmpty())
            return QStringLiteral("0");
        QStringList marks;
        for (const QVariant &value : node.values) {
            bindings->append(bindable(value, node.type));
            marks.append(QStringLiteral("?"));
        }
        return QStringLiteral("(%1 IN (%2))").arg(column, marks.join(", "));
    }
    case Operator::Contains:
        bindings->append(node.value);
        return QStringLiteral("jm_contains(%1, ?, %2)")
            .arg(column)
            .arg(node.caseInsensitive ? 1 : 0);
    }
    return QStringLiteral("0");
}

Truth fromBool(bool value)
{
    return value ? Truth::True : Truth::False;
}

// `read` is called once for each comparison reached. And and Or stop early, so it may not be asked
// for every key in the tree.
Truth nodeTruth(const RNode &node, const ResolvedPredicate::ValueReader &read)
{
    switch (node.kind) {
    case Kind::And: {
        Truth result = Truth::True;
        for (const auto &child : node.children) {
            const Truth t = nodeTruth(*child, read);
            // Only False settles an And. Unknown has to be remembered while the rest is read:
            // True, Unknown, False gives False, but True, Unknown, True gives Unknown.
            if (t == Truth::False)
                return Truth::False;
            if (t == Truth::Unknown)
                result = Truth::Unknown;
        }
        return result;
    }
    case Kind::Or: {
        Truth result = Truth::False;
        for (const auto &child : node.children) {
            const Truth t = nodeTruth(*child, read);
            // The mirror of And: True settles it at once, and Unknown followed by False stays
            // Unknown.
            if (t == Truth::True)
                return Truth::True;
            if (t == Truth::Unknown)
                result = Truth::Unknown;
        }
        return result;
    }
    case Kind::Not: {
        const Truth t = nodeTruth(*node.children.front(), read);
        return t == Truth::Unknown ? t : fromBool(t == Truth::False);
    }
    case Kind::Compare:
        break;
    }
    const QVariant value = read(node.propertyIndex);
    if (node.relationship) {
        const auto *object =
            value.isValid() ? qobject_cast<const ManagedObject *>(qvariant_cast<QObject *>(value))
                            : nullptr;
        // Two nulls are the same, so `= NIL` matches a record without the reference. Otherwise
        // both sides must be the very same object; keys are not compared.
        const bool same = object == node.object;
        return fromBool(node.op == Operator::Equal ? same : !same);
    }
    switch (node.op) {
    case Operator::Equal:
    case Operator::NotEqual: {
        const bool equal = node.op == Operator::Equal;
        // For `= NIL`, a record with a value gives true != true, so False, and one without gives
        // false != true, so True. `!= NIL` turns both round.
        if (!node.value.isValid())
            return fromBool(value.isValid() != equal);
        if (!value.isValid())
            return Truth::Unknown;
        const bool same = compareStoredValues(value, node.value, node.type) == 0;
        return fromBool(same == equal);
    }
    case Operator::In: {
        if (node.values.isEmpty())
            return Truth::False;
        if (!value.isValid())
            return Truth::Unknown;
        // A none element might equal the value, so a miss cannot be False: 2 IN (1, none) is
        // Unknown, and so is its NOT, as in SQL.
        bool sawNone = false;
        for (const QVariant &element : node.values) {
            if (!element.isValid())
                sawNone = true;
            else if (compareStoredValues(value, element, node.type) == 0)
                return Truth::True;
        }
        return sawNone ? Truth::Unknown : Truth::False;
    }
    case Operator::Contains:
        if (!value.isValid() || !node.value.isValid())
            return Truth::Unknown;
        return fromBool(TextSearch::contains(value.toString(), node.needle, node.caseInsensitive));
    }
    return Truth::False;
}

// The first differing unit decides, without decoding the strings; if one is a prefix of the other,
// the shorter comes first. Code-point order is also the byte order of UTF-8.
int compareCodePoints(QStringView a, QStringView b)
{
    // UTF-16 order differs from code-point order only where a surrogate meets U+E000-U+FFFF.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // Moves E000-FFFF down to D800-F7FF and the surrogates up to F800-FFFF. U+1F600 starts
        // with D83D, which is below FFFD as it stands; lifted, they are F83D and F7FD, so U+FFFD
        // sorts first as it should.
        if (x >= 0xD800 && y >= 0xD800) {
            const auto lift = [](char16_t c) {
                return char16_t(c >= 0xE000 ? c - 0x800 : c + 0x2000);
            };
            x = lift(x);
            y = lift(y);
        }
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

// Defaulted here because unique_ptr needs the complete Node to delete it, and the header only
// declares that type.
ResolvedPredicate::~ResolvedPredicate() = default;

// The tree keeps pointers into `entity` and to compared records, so both must outlive the result.
std::unique_ptr<ResolvedPredicate> ResolvedPredicate::resolve(const PredicateTree::Node &root,
                                                              const EntityDescription &entity,
                                                              StoreError *error)
{
    std::unique_ptr<ResolvedPredicate> predicate(new ResolvedPredicate);
    predicate->m_root = std::make_unique<Node>();
    if (!resolveNode(root, entity, predicate->m_root.get(), error))
        return nullptr;
    return predicate;
}

QString ResolvedPredicate::sql(SqliteStore &store, QVariantList *bindings) const
{
    return nodeSql(store, *m_root, bindings);
}

// Looks only at the root and, under an And, at its direct children. `NOT a = 1 AND b = 2`
// qualifies; `NOT a = 1 OR b = 2` does not, since the other branch lets in records that the
// negation rejects.
bool ResolvedPredicate::narrowsByNegation() const
{
    const auto negatesColumn = [](const RNode &node) {
        return node.kind == Kind::Not && isRowColumnComparison(*node.children.front());
    };
    if (negatesColumn(*m_root))
        return true;
    return m_root->kind == Kind::And &&
           std::any_of(m_root->children.begin(), m_root->children.end(),
                       [&](const auto &child) { return negatesColumn(*child); });
}

// `needle` points into this tree, so the result must not be used once the predicate is gone.
std::optional<ResolvedPredicate::IndexedContains> ResolvedPredicate::indexedContains() const
{
    const RNode &node = *m_root;
    if (node.kind != Kind::Compare || node.op != Operator::Contains || !node.caseInsensitive ||
        !node.indexedText || node.needle.text.isEmpty())
        return std::nullopt;
    return IndexedContains{node.indexedText, &node.needle};
}

// Unknown becomes no match only here, at the root. Doing that at a comparison would make a NOT
// above it match.
bool ResolvedPredicate::matches(const ValueReader &value) const
{
    return nodeTruth(*m_root, value) == Truth::True;
}

// Both values must already be in the stored form of `type`; a wrong type is not detected here.
int compareStoredValues(const QVariant &a, const QVariant &b, AttributeType type)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid() ? 0 : (a.isValid() ? 1 : -1);
    switch (type) {
    case AttributeType::String:
        return compareCodePoints(a.toString(), b.toString());
    case AttributeType::Integer:
    case AttributeType::Boolean:
    case AttributeType::Double:
        // Integers stay in 64 bits because doubles hold them all exactly only up to 2^53:
        // 9007199254740993 and 9007199254740992 would compare equal as doubles. One floating value
        // sends both sides down the double path.
        if (isIntegral(a) && isIntegral(b)) {
            const qint64 x = a.toLongLong();
            const qint64 y = b.toLongLong();
            return x == y ? 0 : (x < y ? -1 : 1);
        } else {
            const double x = a.toDouble();
            const double y = b.toDouble();
            return x == y ? 0 : (x < y ? -1 : 1);
        }
    case AttributeType::Date: {
        // Dates compare as instants, so the same moment given in two time zones is equal.
        const qint64 x = a.toDateTime().toMSecsSinceEpoch();
        const qint64 y = b.toDateTime().toMSecsSinceEpoch();
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    case AttributeType::Binary:
    case AttributeType::Transformable: {
        // Raw bytes decide. A predicate brings only binary values here, since convertValue refuses
        // a transformable that has a value.
        const QByteArray x = a.toByteArray();
        const QByteArray y = b.toByteArray();
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    }
    return 0;
}
