/*
 * Keeps an integer id for each position of a text as runs of equal ids, grouped into chunks of
 * limited size. A run's offset counts from its chunk's start, so an edit shifts the runs of the
 * chunks it touches, and restartFrom then renews the starts of the later chunks. The editing
 * methods split runs at the borders of a range, change what lies between, merge equal neighbours,
 * and then split or join chunks by size. Neighbouring chunks may meet in the same id, which idAt
 * and forEach hide from their callers.
 */
#include "platform/text/AttributeRuns.h"

#include <algorithm>

// At least 2, so that a chunk over the capacity has three runs or more and both halves of a split
// get some.
AttributeRuns::AttributeRuns(int chunkCapacity) : m_capacity(std::max(chunkCapacity, 2))
{}

void AttributeRuns::reset(qsizetype length, int id)
{
    m_chunks.clear();
    m_length = std::max<qsizetype>(length, 0);
    if (m_length > 0)
        m_chunks.push_back({0, m_length, {{0, id}}});
}

// Counts stored runs: one that continues into the next chunk counts once in each.
qsizetype AttributeRuns::runCount() const
{
    qsizetype n = 0;
    for (const Chunk &c : m_chunks)
        n += qsizetype(c.runs.size());
    return n;
}

// The chunk holding `pos`; the last one for pos == length.
std::size_t AttributeRuns::chunkAt(qsizetype pos) const
{
    // Finds the first chunk that starts after pos and steps back one. With starts 0, 10 and 25,
    // pos 9 gives chunk 0 and pos 10 gives chunk 1. The starts have to be current, and with no
    // chunks the 0 returned is not a valid index.
    auto it = std::upper_bound(m_chunks.begin(), m_chunks.end(), pos,
                               [](qsizetype p, const Chunk &c) { return p < c.start; });
    return it == m_chunks.begin() ? 0 : std::size_t(it - m_chunks.begin()) - 1;
}

// Makes a run begin at `offset` (0..length) and returns its index (runs.size() at the end).
std::size_t AttributeRuns::splitAt(Chunk &chunk, qsizetype offset)
{
    if (offset >= chunk.length)
        return chunk.runs.size();
    // The first run begins at offset 0, so stepping back one stays in range. With runs at 0 and 8
    // in a chunk of length 12, offset 8 returns 1 unchanged, while offset 3 inserts a run with the
    // first one's id and also returns 1. Such equal neighbours last until merge is called.
    auto it = std::upper_bound(chunk.runs.begin(), chunk.runs.end(), offset,
                               [](qsizetype o, const Run &r) { return o < r.offset; });
    const std::size_t i = std::size_t(it - chunk.runs.begin()) - 1;
    if (chunk.runs[i].offset == offset)
        return i;
    chunk.runs.insert(chunk.runs.begin() + qsizetype(i) + 1,
                      Run{std::uint32_t(offset), chunk.runs[i].id});
    return i + 1;
}

// Merges equal neighbours among runs[from - 1] .. runs[to], the only ones an operation on
// runs[from, to) can have made equal.
void AttributeRuns::merge(Chunk &chunk, std::size_t from, std::size_t to)
{
    auto first = chunk.runs.begin() + qsizetype(from > 0 ? from - 1 : 0);
    auto last = chunk.runs.begin() + qsizetype(std::min(to + 1, chunk.runs.size()));
    // The first run of an equal group stays, and with it the lowest offset, so it now reaches to
    // where the group ended. If ids 4, 7, 4 become 4, 4, 4, one run is left.
    auto kept = std::unique(first, last, [](const Run &a, const Run &b) { return a.id == b.id; });
    chunk.runs.erase(kept, last);
}

// Recomputes the starts of the chunks from `index` on after a length change before them.
void AttributeRuns::restartFrom(std::size_t index)
{
    // Builds on the chunk before `index`, whose start and length have to be right already.
    if (!m_chunks.empty())
        m_chunks[0].start = 0;
    for (std::size_t i = std::max<std::size_t>(index, 1); i < m_chunks.size(); ++i)
        m_chunks[i].start = m_chunks[i - 1].start + m_chunks[i - 1].length;
}

void AttributeRuns::splitIfFull(std::size_t index)
{
    Chunk &chunk = m_chunks[index];
    if (qsizetype(chunk.runs.size()) <= m_capacity)
        return;
    // With a capacity of 4, five runs become two and three. The total length is unchanged, so the
    // later starts still hold, but the insertion at the end makes references to chunks invalid.
    const std::size_t half = chunk.runs.size() / 2;
    Chunk tail;
    const qsizetype cut = chunk.runs[half].offset;
    tail.start = chunk.start + cut;
    tail.length = chunk.length - cut;
    tail.runs.assign(chunk.runs.begin() + qsizetype(half), chunk.runs.end());
    for (Run &r : tail.runs)
        r.offset -= cut;
    chunk.runs.resize(half);
    chunk.runs.shrink_to_fit(); // the head grew past the capacity; let it grow again from half
    chunk.length = cut;
    m_chunks.insert(m_chunks.begin() + qsizetype(index) + 1, std::move(tail));
}

// Joins neighbouring chunks among [from, to] that fit in half a chunk together, so that chunks
// emptied by clearing do not pile up. The kept chunks move down in one pass, so that clearing
// many chunks costs no more than their number.
void AttributeRuns::compact(std::size_t from, std::size_t to)
{
    if (m_chunks.empty())
        return;
    // Half the capacity leaves room to grow, so a joined chunk is not split again by the next
    // small edit.
    const std::size_t limit = std::size_t(std::max(m_capacity / 2, 2));
    const std::size_t first = from > 0 ? from - 1 : 0;
    const std::size_t last = std::min(to + 1, m_chunks.size() - 1);
    if (first >= last)
        return;
    std::size_t kept = first;
    for (std::size_t next = first + 1; next <= last; ++next) {
        Chunk &a = m_chunks[kept];
        Chunk &b = m_chunks[next];
        // With a limit of 4, chunks of 1, 2 and 3 runs become two: 1 + 2 fits, and 3 + 3 does not.
        if (a.runs.size() + b.runs.size() > limit) {
            ++kept;
            if (kept != next)
                m_chunks[kept] = std::move(b);
            continue;
        }
        const std::size_t join = a.runs.size();
        for (const Run &r : b.runs)
            a.runs.push_back({std::uint32_t(r.offset + a.length), r.id});
        a.length += b.length;
        // Checks the seam alone, the last run of the one chunk against the first of the other.
        merge(a, join, join);
    }
    m_chunks.erase(m_chunks.begin() + qsizetype(kept) + 1, m_chunks.begin() + qsizetype(last) + 1);
}

void AttributeRuns::replace(qsizetype pos, qsizetype removed, qsizetype added, int id)
{
    pos = std::clamp<qsizetype>(pos, 0, m_length);
    removed = std::clamp<qsizetype>(removed, 0, m_length - pos);
    added = std::max<qsizetype>(added, 0);

    if (removed > 0) {
        std::size_t i = chunkAt(pos);
        qsizetype left = removed;
        // Each round cuts the part of the range that lies in one chunk, while pos stays put
        // because the text behind it moves up. With three chunks of 10, removing 20 at 5 takes 5,
        // 10 and 5, and the middle chunk disappears.
        while (left > 0) {
            Chunk &c = m_chunks[i];
            const qsizetype from = pos - c.start;
            const qsizetype to = std::min(c.length, from + left);
            // In this order the second split inserts behind `a` and leaves that index valid.
            const std::size_t a = splitAt(c, from);
            const std::size_t b = splitAt(c, to);
            c.runs.erase(c.runs.begin() + qsizetype(a), c.runs.begin() + qsizetype(b));
            for (std::size_t k = a; k < c.runs.size(); ++k)
                c.runs[k].offset -= to - from;
            c.length -= to - from;
            left -= to - from;
            m_length -= to - from;
            // An emptied chunk is erased, and `i` then already names the next one. Otherwise the
            // two sides of the cut may have the same id and are merged; cutting never leaves more
            // runs than before, so no size check follows.
            if (c.length == 0) {
                m_chunks.erase(m_chunks.begin() + qsizetype(i));
            } else {
                merge(c, a, a);
                ++i;
            }
            // The next round computes its offset from the chunk's start, which has just moved.
            if (left > 0)
                restartFrom(i);
        }
        restartFrom(i == 0 ? 0 : i - 1);
        if (!m_chunks.empty())
            compact(std::min(i, m_chunks.size() - 1), std::min(i, m_chunks.size() - 1));
    }

    if (added > 0) {
        if (m_chunks.empty()) {
            // An empty chunk to insert into: splitAt returns index 0 for it, as offset 0 is
            // already its end.
            m_chunks.push_back({0, 0, {}});
        }
        // Insert into the chunk that holds pos, or the one ending at it.
        std::size_t i = chunkAt(pos);
        // At a border the earlier chunk takes the text at its end, where no runs need shifting.
        if (i > 0 && m_chunks[i].start == pos)
            --i;
        Chunk &c = m_chunks[i];
        const qsizetype at = pos - c.start;
        const std::size_t k = splitAt(c, at);
        // Inserting 4 positions of id 7 at 3 into a run of id 5 gives runs at 0, 3 and 7 with ids
        // 5, 7 and 5. With id 5 instead, the merge below leaves a single run.
        c.runs.insert(c.runs.begin() + qsizetype(k), Run{std::uint32_t(at), id});
        for (std::size_t j = k + 1; j < c.runs.size(); ++j)
            c.runs[j].offset += added;
        c.length += added;
        m_length += added;
        merge(c, k, k + 1);
        splitIfFull(i);
        restartFrom(i);
    }
}

// Lengths and starts stay as they are; just ids change. `map` runs once per stored run in the
// range, so it can see the same id several times.
void AttributeRuns::transform(qsizetype start, qsizetype end, const std::function<int(int)> &map)
{
    start = std::clamp<qsizetype>(start, 0, m_length);
    end = std::clamp<qsizetype>(end, start, m_length);
    if (start == end)
        return;
    const std::size_t first = chunkAt(start);
    std::size_t i = first;
    while (i < m_chunks.size() && m_chunks[i].start < end) {
        Chunk &c = m_chunks[i];
        const std::size_t a = splitAt(c, std::max<qsizetype>(start - c.start, 0));
        const std::size_t b = splitAt(c, std::min(end - c.start, c.length));
        for (std::size_t k = a; k < b; ++k)
            c.runs[k].id = map(c.runs[k].id);
        merge(c, a, b);
        const std::size_t before = m_chunks.size();
        splitIfFull(i);
        // Steps over the tail a split has made as well; its runs in the range are mapped already
        // and would be mapped twice.
        i += 1 + (m_chunks.size() - before);
    }
    compact(first, i - 1);
}

int AttributeRuns::idAt(qsizetype pos, qsizetype *runStart, qsizetype *runEnd) const
{
    if (m_chunks.empty()) {
        if (runStart)
            *runStart = 0;
        if (runEnd)
            *runEnd = 0;
        return 0;
    }
    // A position at or past the end reads the last one, so the id there is that of the final run.
    pos = std::clamp<qsizetype>(pos, 0, m_length - 1);
    const std::size_t ci = chunkAt(pos);
    const Chunk &c = m_chunks[ci];
    auto it = std::upper_bound(c.runs.begin(), c.runs.end(), pos - c.start,
                               [](qsizetype o, const Run &r) { return o < r.offset; });
    const std::size_t ri = std::size_t(it - c.runs.begin()) - 1;
    const int id = c.runs[ri].id;
    if (runStart) {
        // A run may continue across chunk boundaries.
        std::size_t cj = ci;
        std::size_t rj = ri;
        // Goes back as long as the run begins its chunk and the chunk before ends in the same id,
        // which can pass through whole chunks of one run.
        while (rj == 0 && cj > 0 && m_chunks[cj - 1].runs.back().id == id) {
            --cj;
            rj = m_chunks[cj].runs.size() - 1;
        }
        *runStart = m_chunks[cj].start + m_chunks[cj].runs[rj].offset;
    }
    if (runEnd) {
        std::size_t cj = ci;
        std::size_t rj = ri;
        // The same towards the end: the run has to be its chunk's last and the next chunk has to
        // begin with its id.
        while (rj + 1 == m_chunks[cj].runs.size() && cj + 1 < m_chunks.size() &&
               m_chunks[cj + 1].runs.front().id == id) {
            ++cj;
            rj = 0;
        }
        *runEnd = m_chunks[cj].start + m_chunks[cj].runEnd(rj);
    }
    return id;
}

void AttributeRuns::forEach(qsizetype start, qsizetype end,
                            const std::function<void(qsizetype, qsizetype, int)> &visit) const
{
    start = std::clamp<qsizetype>(start, 0, m_length);
    end = std::clamp<qsizetype>(end, start, m_length);
    if (start == end)
        return;
    // Runs split only by a chunk boundary are reported as one.
    qsizetype pendingStart = -1;
    qsizetype pendingEnd = -1;
    int pendingId = 0;
    for (std::size_t i = chunkAt(start); i < m_chunks.size() && m_chunks[i].start < end; ++i) {
        const Chunk &c = m_chunks[i];
        auto it =
            std::upper_bound(c.runs.begin(), c.runs.end(), std::max<qsizetype>(start - c.start, 0),
                             [](qsizetype o, const Run &r) { return o < r.offset; });
        for (std::size_t k = std::size_t(it - c.runs.begin()) - 1; k < c.runs.size(); ++k) {
            const qsizetype s = std::max(start, c.start + c.runs[k].offset);
            const qsizetype e = std::min(end, c.start + c.runEnd(k));
            if (s >= e)
                break;
            // A run is held back until the next one shows whether it goes on: id 5 over 0 to 10 in
            // one chunk and 10 to 14 in the next is one visit of 0 to 14. `visit` must not change
            // the runs, as the loop holds references into them.
            if (pendingStart >= 0 && pendingId == c.runs[k].id && pendingEnd == s) {
                pendingEnd = e;
                continue;
            }
            if (pendingStart >= 0)
                visit(pendingStart, pendingEnd, pendingId);
            pendingStart = s;
            pendingEnd = e;
            pendingId = c.runs[k].id;
        }
    }
    // The last run has no successor to push it out, so it is reported here.
    if (pendingStart >= 0)
        visit(pendingStart, pendingEnd, pendingId);
}
