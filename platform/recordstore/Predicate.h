#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace PredicateTree {
struct Node;
}

// A filter in the predicate format language, the subset the application uses:
//   key = value, key == value, key != value, key IN list, key CONTAINS value,
//   key CONTAINS[c] value (case folded over all of Unicode), AND, OR, NOT, parentheses;
// values are %@ and %d (taken from `arguments` in order), quoted strings, numbers, and NIL.
// A %@ argument may be a string, number, date, ManagedObject* (a record), a list (for IN) or
// an invalid QVariant (none). Arguments are always bound, never spliced into SQL.
class Predicate {
public:
    // Parses `format`; an invalid predicate (see errorString) fails the fetch that uses it.
    static Predicate withFormat(const QString &format, const QVariantList &arguments = {});

    bool isValid() const { return m_root != nullptr; }
    QString errorString() const { return m_error; }
    QString format() const { return m_format; }

    const PredicateTree::Node *root() const { return m_root.get(); }

private:
    QString m_format;
    QString m_error;
    std::shared_ptr<const PredicateTree::Node> m_root;
};
