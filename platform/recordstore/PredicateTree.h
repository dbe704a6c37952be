#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// The parsed form of a predicate: a tree of logical nodes over comparisons of one key with
// one value (an argument or literal, already substituted).
namespace PredicateTree {

enum class Kind { And, Or, Not, Compare };
enum class Operator { Equal, NotEqual, In, Contains };

struct Node {
    Kind kind = Kind::Compare;
    std::vector<std::unique_ptr<Node>> children; // And, Or: two or more; Not: one

    // Compare
    QString key;
    Operator op = Operator::Equal;
    bool caseInsensitive = false;
    QVariant value; // invalid: none; QVariantList for In
};

// Three-valued logic as SQL has it: a comparison with none is Unknown, NOT Unknown stays
// Unknown, and only True matches.
enum class Truth { False, True, Unknown };

} // namespace PredicateTree
