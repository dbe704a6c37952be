/*
 * Compiles a pattern once and runs it over a string through a new matcher for each search. One
 * search loop serves both kinds of lookup: it hands matches to a callback, which collects them all
 * or stops after the first. A pattern that failed to compile stays null, and each search on it
 * then fails.
 */
#include "editor/IcuRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace {

// In steps of ICU's match engine, roughly milliseconds: far above what any note needs.
constexpr int32_t kSearchTimeLimit = 2000;

// The result must not outlive `text` or be used after it changes.
icu::UnicodeString aliasOf(const QString &text)
{
    // A read-only alias: ICU reads the QString's own UTF-16 buffer.
    return icu::UnicodeString(false, reinterpret_cast<const UChar *>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

} // namespace

struct IcuRegex::Private {
    std::unique_ptr<icu::RegexPattern> pattern;

    // Runs `onMatch` for each match until it returns false; false when the search failed.
    template <typename OnMatch> bool search(const QString &text, OnMatch onMatch) const
    {
        if (!pattern)
            return false;
        UErrorCode status = U_ZERO_ERROR;
        // The matcher refers to this object without copying it, so it has to stay alive through
        // the loop.
        const icu::UnicodeString input = aliasOf(text);
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
        if (U_FAILURE(status))
            return false;
        matcher->setTimeLimit(kSearchTimeLimit, status);
        const int32_t groups = matcher->groupCount();
        // find() returns false at the end of the text and also on an error such as the time limit;
        // the status checked after the loop tells the two apart.
        while (matcher->find(status)) {
            PatternMatch match;
            match.ranges.reserve(groups + 1);
            for (int32_t g = 0; g <= groups; ++g) {
                // Group 0 is the whole match. A group that took no part reports -1 and gets a
                // default Range: group 1 of "(a)|b" matched on "b". A start of 3 and an end of 7
                // become location 3, length 4.
                const int64_t start = matcher->start64(g, status);
                const int64_t end = matcher->end64(g, status);
                match.ranges.append(start < 0 ? PatternMatch::Range{}
                                              : PatternMatch::Range{start, end - start});
            }
            if (U_FAILURE(status))
                return false;
            // Stopping early at the callback's wish counts as success.
            if (!onMatch(std::move(match)))
                return true;
        }
        return U_SUCCESS(status);
    }
};

IcuRegex::IcuRegex(const QString &pattern, int options) : d(std::make_unique<Private>())
{
    uint32_t flags = 0;
    if (options & DotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options & AnchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    // Unlike the searched text, the pattern's text is copied here, so the caller's string need not
    // outlive the regex.
    const icu::UnicodeString source(reinterpret_cast<const UChar *>(pattern.utf16()),
                                    static_cast<int32_t>(pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_SUCCESS(status))
        d->pattern = std::move(compiled);
}

// Defined here because unique_ptr needs the complete Private to delete it.
IcuRegex::~IcuRegex() = default;

bool IcuRegex::isValid() const
{
    return d->pattern != nullptr;
}

std::optional<QList<PatternMatch>> IcuRegex::allMatches(const QString &text) const
{
    QList<PatternMatch> matches;
    const bool completed = d->search(text, [&](PatternMatch &&match) {
        matches.append(std::move(match));
        return true;
    });
    // Matches collected before a failure are dropped, so a partial list is not taken for a full
    // one.
    if (!completed)
        return std::nullopt;
    return matches;
}

std::optional<PatternMatch> IcuRegex::firstMatch(const QString &text) const
{
    std::optional<PatternMatch> first;
    // The result of the search can be ignored: when it fails before a match, `first` is still
    // empty.
    d->search(text, [&](PatternMatch &&match) {
        first = std::move(match);
        return false;
    });
    return first;
}
