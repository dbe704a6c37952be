#pragma once

#include <QtGlobal>

#include <algorithm>
#include <limits>

// A range of UTF-16 code units in a text: `location` is the first unit, `length` how many.
// A caret is a range of length 0.
struct TextRange {
    // Stands for "no location" (a replacement range meaning "the selection").
    static constexpr qsizetype NotFound = std::numeric_limits<qsizetype>::max();

    qsizetype location = 0;
    qsizetype length = 0;

    constexpr qsizetype end() const { return location + length; }
    constexpr bool isEmpty() const { return length == 0; }
    // True for location <= index < end().
    constexpr bool contains(qsizetype index) const { return index >= location && index < end(); }

    friend constexpr bool operator==(TextRange, TextRange) = default;
};

// The end of a range, one past its last unit.
constexpr qsizetype maxRange(TextRange range)
{
    return range.end();
}

// The overlap of two ranges; empty, at the later start, when they do not overlap.
constexpr TextRange intersectionRange(TextRange a, TextRange b)
{
    const qsizetype start = std::max(a.location, b.location);
    const qsizetype end = std::min(a.end(), b.end());
    return end > start ? TextRange{start, end - start} : TextRange{start, 0};
}

// The range clamped to a text of `length` units: the start is moved into the text and the
// end cut at its end.
constexpr TextRange clampedRange(TextRange range, qsizetype length)
{
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = range.length < 0 ? start : std::clamp(range.end(), start, length);
    return {start, end - start};
}
