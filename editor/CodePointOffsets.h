#pragma once

#include <QByteArray>

#include <cstddef>
#include <vector>

class pmh_ElementLists;

// Turns the parser's positions, which count code points of a snapshot (without a leading
// byte-order mark), into UTF-16 offsets of that snapshot, which is what the text view counts.
// It reads the UTF-8 form the parser was given: each four-byte sequence is a character that
// takes two UTF-16 units. (A lone surrogate of the snapshot reaches the parser as one
// replacement character, so it stays one position wide.)
class CodePointOffsets {
public:
    explicit CodePointOffsets(const QByteArray &utf8);

    // True when every position is its own offset (no pair, no byte-order mark).
    bool isIdentity() const { return m_skipped == 0 && m_pairs.empty(); }

    std::size_t toUtf16(std::size_t position) const;

    // Rewrites the start and end of every element of the lists 0 to 23 in place.
    void convert(pmh_ElementLists &lists) const;

private:
    std::size_t m_skipped = 0;        // 1 when the text starts with U+FEFF
    std::vector<std::size_t> m_pairs; // code-point index of each character beyond U+FFFF
};
