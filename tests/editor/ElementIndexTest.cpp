#include "editor/ElementIndex.h"

#include "editor/MarkdownStylerWorker.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The elements of `type` that end after `from`, as a walk from `start` meets them.
std::vector<const pmh_Element *> endingAfter(const pmh_Element *start, std::size_t from)
{
    std::vector<const pmh_Element *> found;
    for (const pmh_Element *e = start; e; e = e->next) {
        if (e->end > from)
            found.push_back(e);
    }
    return found;
}

struct IndexCase {
    const char *name;
    QByteArray text;
};

void PrintTo(const IndexCase &c, std::ostream *os)
{
    *os << c.name;
}

QByteArray shortBlocksAfterALongOne()
{
    // One code block of many lines, then many short ones: the long block ends after the
    // starts of the runs that follow it.
    QByteArray text = "Some text.\n\n";
    for (int i = 0; i < 300; ++i)
        text += "    a line of the long code block\n";
    for (int i = 0; i < 200; ++i)
        text += "\nA paragraph *with* **marks**.\n\n    short code\n";
    return text;
}

QByteArray manyShortElements()
{
    QByteArray text;
    for (int i = 0; i < 500; ++i)
        text += "Words *em* and **strong** and `code`, [a link](https://a.example/x).\n\n";
    return text;
}

class ElementIndexTest : public ::testing::TestWithParam<IndexCase> {};

// From every position, a walk from where the index points meets exactly the elements ending
// after it that a walk from the list's head meets.
TEST_P(ElementIndexTest, AWalkFromItsStartMissesNothing)
{
    const pmh_ElementListsPtr lists = MarkdownStylerWorker::defaultParser(GetParam().text, 0);
    ASSERT_TRUE(lists);
    const ElementIndex index(*lists);
    const std::size_t length = std::size_t(GetParam().text.size());
    for (int type = 0; type < pmh_NUM_LANG_TYPES; ++type) {
        for (std::size_t from = 0; from <= length + 2; from += 97) {
            SCOPED_TRACE(testing::Message() << pmh_element_type_name(type) << " from " << from);
            EXPECT_EQ(endingAfter(index.walkStart(*lists, type, from), from),
                      endingAfter(lists->head(type), from));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ElementIndexTest,
    ::testing::Values(IndexCase{"ShortBlocksAfterALongOne", shortBlocksAfterALongOne()},
                      IndexCase{"ManyShortElements", manyShortElements()},
                      IndexCase{"Empty", QByteArray()}),
    [](const ::testing::TestParamInfo<IndexCase> &row) { return std::string(row.param.name); });

TEST(ElementIndex, SkipsTheElementsThatEndBefore)
{
    const pmh_ElementListsPtr lists = MarkdownStylerWorker::defaultParser(manyShortElements(), 0);
    const ElementIndex index(*lists);
    const pmh_Element *start = index.walkStart(*lists, pmh_EMPH, 30000);
    ASSERT_NE(start, nullptr);
    EXPECT_GT(start->pos, 29000u);
    EXPECT_EQ(index.walkStart(*lists, pmh_EMPH, 1000000), nullptr);
    EXPECT_EQ(ElementIndex().walkStart(*lists, pmh_EMPH, 30000), lists->head(pmh_EMPH));
}

} // namespace
