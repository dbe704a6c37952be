#include "tests/recordstore/StoreFixture.h"

#include "platform/recordstore/ParallelReader.h"
#include "platform/recordstore/SqliteStore.h"

#include <QDateTime>

namespace {

struct Filter {
    const char *name;
    const char *format;
    QVariantList arguments;
};

const Filter kFilters[] = {
    {"all_notes", "", {}},
    {"inbox", "folder = nil", {}},
    {"favorites", "favorite = %d", {1}},
    {"a_colour", "noteColorString = %@", {QStringLiteral("red")}},
    {"more", " NOT noteColorString IN %@ ", {QStringList{"red", "blue"}}},
    {"search_bitmap", "noteText CONTAINS[c] %@", {QStringLiteral("common")}},
    {"search_few", "noteText CONTAINS[c] %@", {QStringLiteral("rare")}},
};

using Case = std::tuple<Filter, bool>; // the filter, and whether by time ascending

// Notes whose times repeat, some with none, in and out of a folder, starred and coloured in
// turn; most hold a common word.
class OrderedSplitTest : public StoreFixture, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        m_folder = m_context->insertNewObjectForEntityForName("Folder");
        for (int i = 0; i < 60; ++i)
            add(i);
        ASSERT_TRUE(save());
    }

    void add(int i)
    {
        ManagedObject *n = note(i % 5 == 4 ? QStringLiteral("rare %1").arg(i)
                                           : QStringLiteral("a common note %1").arg(i));
        n->setValue(i % 9 == 0 ? QVariant() : QVariant(kEpoch.addSecs(i % 7)), "timeStamp");
        n->setValue(i % 3 == 0, "favorite");
        n->setValue(i % 4 == 0 ? QStringLiteral("red") : QStringLiteral("green"),
                    "noteColorString");
        if (i % 2)
            n->setValue(QVariant::fromValue(m_folder), "folder");
    }

    void changeInMemory()
    {
        for (int i = 60; i < 66; ++i)
            add(i);
        const QList<ManagedObject *> notes = fetch("Note");
        notes[3]->setValue(kEpoch.addSecs(3), "timeStamp");
        notes[10]->setValue(QVariant(), "timeStamp");
        notes[11]->setValue(true, "favorite");
        m_context->deleteObject(notes[20]);
    }

    // The case's fetch, walked: a write to the store first leaves no kept walk to answer it.
    QList<ManagedObject *> fetchCase()
    {
        EXPECT_TRUE(m_coordinator->sqliteStore()->setMetadataValue(QStringLiteral("walks"),
                                                                   QString::number(++m_walks)));
        const auto &[filter, ascending] = GetParam();
        return fetch("Note", filter.format, filter.arguments, {{"timeStamp", ascending}});
    }

    ParallelReader &reader()
    {
        ParallelReader *reader = m_coordinator->sqliteStore()->parallelReader();
        EXPECT_TRUE(reader);
        return *reader;
    }

    // The fetch walked on the store's connection, then in ranges over four others (the first
    // walk in that order finds the boundaries the second splits at): equal, row by row.
    void expectSplitEqualsUnsplit()
    {
        reader().setSplit(1, 1);
        const QList<ManagedObject *> unsplit = fetchCase();
        reader().setSplit(4, 1);
        (void)fetchCase();
        ASSERT_FALSE(reader().boundaries(QStringLiteral("Note.timeStamp")).empty());
        EXPECT_EQ(fetchCase(), unsplit);
    }

    static inline const QDateTime kEpoch = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    ManagedObject *m_folder = nullptr;
    int m_walks = 0;
};

TEST_P(OrderedSplitTest, GivesTheOrderOfOneWalkSavedUnsavedAndAfterASave)
{
    expectSplitEqualsUnsplit();
    changeInMemory();
    expectSplitEqualsUnsplit();
    ASSERT_TRUE(save());
    // Split at boundaries from before the save: the ranges are uneven, the order the same.
    reader().setSplit(1, 1);
    const QList<ManagedObject *> unsplit = fetchCase();
    reader().setSplit(4, 1);
    EXPECT_EQ(fetchCase(), unsplit);
    expectSplitEqualsUnsplit();
}

TEST_P(OrderedSplitTest, WalksOnOneConnectionInsideATransaction)
{
    reader().setSplit(4, 1);
    (void)fetchCase();
    const QList<ManagedObject *> split = fetchCase();
    StoreError error;
    Transaction transaction(*m_coordinator->sqliteStore(), &error);
    ASSERT_TRUE(transaction.isActive()) << error.description().toStdString();
    EXPECT_FALSE(m_coordinator->sqliteStore()->parallelReader());
    EXPECT_EQ(fetchCase(), split);
}

std::string caseName(const ::testing::TestParamInfo<Case> &param)
{
    return std::string(std::get<0>(param.param).name) +
           (std::get<1>(param.param) ? "_ascending" : "_descending");
}

INSTANTIATE_TEST_SUITE_P(Filters, OrderedSplitTest,
                         ::testing::Combine(::testing::ValuesIn(kFilters), ::testing::Bool()),
                         caseName);

} // namespace
