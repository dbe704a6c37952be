#pragma once

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <vector>

// Runs of attribute-set ids covering [0, length()) of a text. The runs are kept in chunks of
// a bounded number of runs, each with its own start, so an edit rewrites one chunk and moves
// the starts of the chunks after it, never every run. Adjacent runs with equal ids within a
// chunk are merged. A text of up to 2^32 - 1 units is covered (a QTextDocument holds fewer).
class AttributeRuns {
public:
    explicit AttributeRuns(int chunkCapacity = 256);

    // One run of `id` over `length` units.
    void reset(qsizetype length, int id = 0);
    qsizetype length() const { return m_length; }
    qsizetype runCount() const;
    qsizetype chunkCount() const { return qsizetype(m_chunks.size()); }

    // A text edit: `removed` units at `pos` replaced by `added` units of `id`.
    void replace(qsizetype pos, qsizetype removed, qsizetype added, int id);
    // Gives every unit in [start, end) the id `map` returns for its present id.
    void transform(qsizetype start, qsizetype end, const std::function<int(int)> &map);

    // The id at `pos` (< length()) and the widest run of that id around it.
    int idAt(qsizetype pos, qsizetype *runStart = nullptr, qsizetype *runEnd = nullptr) const;
    // Calls `visit(start, end, id)` for the runs in [start, end), clipped to it, in order.
    void forEach(qsizetype start, qsizetype end,
                 const std::function<void(qsizetype, qsizetype, int)> &visit) const;

private:
    // Eight bytes a run: a large styled text holds millions of them.
    struct Run {
        std::uint32_t offset; // from the chunk's start
        std::int32_t id;
    };
    struct Chunk {
        qsizetype start = 0;
        qsizetype length = 0;
        std::vector<Run> runs; // runs[0].offset == 0, offsets increasing, all below length

        qsizetype runEnd(std::size_t i) const
        {
            return i + 1 < runs.size() ? runs[i + 1].offset : length;
        }
    };

    std::size_t chunkAt(qsizetype pos) const;
    static std::size_t splitAt(Chunk &chunk, qsizetype offset);
    static void merge(Chunk &chunk, std::size_t from, std::size_t to);
    void restartFrom(std::size_t index);
    void splitIfFull(std::size_t index);
    void compact(std::size_t from, std::size_t to);

    std::vector<Chunk> m_chunks; // empty exactly when length is 0
    qsizetype m_length = 0;
    int m_capacity;
};
