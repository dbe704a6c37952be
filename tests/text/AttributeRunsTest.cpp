/*
 * Checks AttributeRuns, which stores one integer id per text unit as runs of equal ids, split over
 * chunks. The first tests follow small edits with known positions, the empty text and the joining
 * of chunks. The last one applies the same random edits to the runs and to a plain vector with one
 * id per unit, and compares the two after each step through flatten.
 */
#include "platform/text/AttributeRuns.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The runs flattened to one id per unit, with each reported run checked to be maximal.
std::vector<int> flatten(const AttributeRuns &runs)
{
    std::vector<int> ids;
    // No test here uses -1 as an id, so the first run passes the comparison with its predecessor.
    int previous = -1;
    runs.forEach(0, runs.length(), [&](qsizetype s, qsizetype e, int id) {
        EXPECT_LT(s, e);
        // Each run must start where the units collected so far end, so a gap or an overlap fails
        // here.
        EXPECT_EQ(s, qsizetype(ids.size()));
        EXPECT_NE(id, previous) << "adjacent runs of one id are reported as one";
        previous = id;
        ids.insert(ids.end(), std::size_t(e - s), id);
    });
    return ids;
}

TEST(AttributeRuns, EditsMoveRunsAndInsertionsTakeTheirId)
{
    AttributeRuns runs;
    runs.reset(10);
    runs.transform(2, 5, [](int) { return 7; }); // units 2..4
    // The styled run moves from 2..5 to 5..8, ends exclusive, and the length grows to 13.
    runs.replace(0, 0, 3, 1);                    // 3 units at the front
    qsizetype start = 0;
    qsizetype end = 0;
    EXPECT_EQ(runs.idAt(6, &start, &end), 7);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 8);
    // Removes units 4 to 6: one plain unit and the first two of the styled run. Its last unit
    // slides from 7 to 4, and 10 units remain.
    runs.replace(4, 3, 0, 0); // cuts into the styled run
    EXPECT_EQ(runs.idAt(4, &start, &end), 7);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(runs.length(), 10);
}

TEST(AttributeRuns, EmptyTextHasNoRuns)
{
    AttributeRuns runs;
    runs.reset(0);
    EXPECT_EQ(runs.runCount(), 0);
    qsizetype start = -1;
    qsizetype end = -1;
    EXPECT_EQ(runs.idAt(0, &start, &end), 0);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    runs.replace(0, 0, 4, 3);
    EXPECT_EQ(runs.idAt(2), 3);
    runs.replace(0, 4, 0, 0);
    EXPECT_EQ(runs.length(), 0);
    EXPECT_EQ(runs.runCount(), 0);
}

TEST(AttributeRuns, ClearingAStyledTextJoinsItsChunks)
{
    AttributeRuns runs(8);
    runs.reset(10000);
    for (qsizetype i = 0; i < 10000; i += 10)
        runs.transform(i, i + 5, [](int) { return 1; });
    // The loop leaves 2000 runs of 5 units, alternately 1 and 0. Without many chunks at this
    // point, the final count of one would prove nothing about joining.
    ASSERT_GT(runs.chunkCount(), 100);
    runs.transform(0, 10000, [](int) { return 2; });
    EXPECT_EQ(runs.runCount(), 1);
    EXPECT_EQ(runs.chunkCount(), 1);
}

// Random edits and attribute changes against one id per unit, with tiny chunks so that
// chunks split, empty out and meet at every boundary.
TEST(AttributeRuns, MatchesAUnitByUnitModelUnderRandomEdits)
{
    for (int capacity : {2, 3, 8, 256}) {
        // A fixed seed for each capacity makes a failing step repeatable.
        std::mt19937 random(1234u + unsigned(capacity));
        AttributeRuns runs(capacity);
        std::vector<int> model(50, 0);
        runs.reset(50);
        for (int step = 0; step < 3000; ++step) {
            const qsizetype n = qsizetype(model.size());
            const qsizetype pos = std::uniform_int_distribution<qsizetype>(0, n)(random);
            const qsizetype span = std::uniform_int_distribution<qsizetype>(0, 12)(random);
            const int id = std::uniform_int_distribution<int>(0, 4)(random);
            if (random() % 2 == 0) {
                // Clipped to the text: with 50 units, position 45 and span 12, only 5 are removed,
                // and at the very end none.
                const qsizetype removed = std::min(span, n - pos);
                const qsizetype added = std::uniform_int_distribution<qsizetype>(0, 6)(random);
                runs.replace(pos, removed, added, id);
                model.erase(model.begin() + pos, model.begin() + pos + removed);
                model.insert(model.begin() + pos, std::size_t(added), id);
            } else {
                const qsizetype end = std::min(n, pos + span);
                // The shift modulo 5 keeps different ids different, so runs can join only at the
                // two ends of the range. With id 0 nothing changes.
                runs.transform(pos, end, [id](int old) { return (old + id) % 5; });
                for (qsizetype i = pos; i < end; ++i)
                    model[std::size_t(i)] = (model[std::size_t(i)] + id) % 5;
            }
            ASSERT_EQ(runs.length(), qsizetype(model.size())) << "step " << step;
            ASSERT_EQ(flatten(runs), model) << "capacity " << capacity << " step " << step;
            // An empty model has no unit to probe, and the distribution needs an upper bound of at
            // least 0.
            if (!model.empty()) {
                const qsizetype probe = std::uniform_int_distribution<qsizetype>(
                    0, qsizetype(model.size()) - 1)(random);
                qsizetype s = 0;
                qsizetype e = 0;
                const int got = runs.idAt(probe, &s, &e);
                ASSERT_EQ(got, model[std::size_t(probe)]);
                ASSERT_TRUE(s == 0 || model[std::size_t(s - 1)] != got);
                ASSERT_TRUE(e == qsizetype(model.size()) || model[std::size_t(e)] != got);
                for (qsizetype i = s; i < e; ++i)
                    ASSERT_EQ(model[std::size_t(i)], got);
            }
        }
    }
}

} // namespace
