#pragma once

#include "editor/PatternMatch.h"

#include <QString>

#include <memory>
#include <optional>

// A compiled ICU regular expression matched over UTF-16 text without copying it. Every search
// runs under a time limit, so a pattern that backtracks without end gives up instead of
// freezing the editor; a search that gives up counts as a failure, never as "no match".
class IcuRegex {
public:
    enum Option {
        NoOptions = 0,
        DotMatchesLineSeparators = 1 << 0,
        AnchorsMatchLines = 1 << 1,
    };

    explicit IcuRegex(const QString &pattern, int options = NoOptions);
    ~IcuRegex();
    IcuRegex(const IcuRegex &) = delete;
    IcuRegex &operator=(const IcuRegex &) = delete;

    bool isValid() const;

    // Every match over the whole text, in order; nothing when the pattern did not compile or
    // the search ran out of time.
    std::optional<QList<PatternMatch>> allMatches(const QString &text) const;
    // The first match, or nothing (no match, invalid pattern, out of time).
    std::optional<PatternMatch> firstMatch(const QString &text) const;
    // Whether the text holds a match anywhere; false also when the search fails.
    bool matchesAnywhere(const QString &text) const { return firstMatch(text).has_value(); }

private:
    struct Private;
    std::unique_ptr<Private> d;
};
