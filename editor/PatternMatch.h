#pragma once

#include <QList>
#include <QString>

// One match of a regular expression over a string, in UTF-16 code units: the whole match at
// index 0, then each capture group in order. A group that took no part in the match has the
// location -1.
struct PatternMatch {
    struct Range {
        qsizetype location = -1;
        qsizetype length = 0;
        bool isFound() const { return location >= 0; }
        qsizetype end() const { return location + length; }
        bool operator==(const Range &) const = default;
    };

    QList<Range> ranges;

    qsizetype numberOfRanges() const { return ranges.size(); }
    Range rangeAt(qsizetype index) const
    {
        return index >= 0 && index < ranges.size() ? ranges.at(index) : Range{};
    }
    // The text of range `index` in `string`; a null string when that group took no part.
    QString captured(const QString &string, qsizetype index) const
    {
        const Range r = rangeAt(index);
        return r.isFound() ? string.mid(r.location, r.length) : QString();
    }
};
