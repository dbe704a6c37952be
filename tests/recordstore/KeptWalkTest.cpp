// The walks of every record that the context keeps by sort order: a fetch answered from one
// gives what a walk of the store gives, and none is used once the store changed.
#include "tests/recordstore/StoreFixture.h"

#include "platform/recordstore/SqliteStore.h"

#include <QDateTime>

namespace {

struct Order {
    const char *name;
    QList<SortDescriptor> sort;
};

const Order kOrders[] = {
    {"time_ascending", {{"timeStamp", true}}},
    {"time_descending", {{"timeStamp", false}}},
    {"text_ascending", {{"noteText", true}}},
    {"text_descending", {{"noteText", false}}},
    {"unsorted", {}},
};

struct Search {
    const char *name;
    QString needle;
};

const Search kSearches[] = {
    {"common", QStringLiteral("COMMON")},
    {"rare", QStringLiteral("rare")},
    {"absent", QStringLiteral("nowhere")},
    {"short", QStringLiteral("mm")},
    {"longer_than_a_phrase", QStringLiteral("a common note that goes on for longer than a phrase")},
};

using Case = std::tuple<Order, Search>;

void PrintTo(const Order &order, std::ostream *out)
{
    *out << order.name;
}

void PrintTo(const Search &search, std::ostream *out)
{
    *out << search.name;
}

// Notes whose times and leading texts repeat, some without a time; most hold a common word.
class KeptWalkTest : public StoreFixture, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        const QString tied = QString(70, u'x');
        for (int i = 0; i < 40; ++i) {
            ManagedObject *n = note(i % 5 == 4   ? QStringLiteral("rare %1").arg(i)
                                    : i % 3 == 0 ? tied + QStringLiteral(" a common note %1").arg(i)
                                                 : QStringLiteral("a common note %1").arg(i % 7));
            n->setValue(i % 9 == 0 ? QVariant() : QVariant(kEpoch.addSecs(i % 6)), "timeStamp");
        }
        ASSERT_TRUE(save());
        // Rows stepped on the store's own connection by statements that put records in order.
        m_coordinator->sqliteStore()->setFaultInjector([this](const QString &sql) {
            if (sql.contains(QLatin1String("ORDER BY")))
                m_walkedInOrder = true;
            return 0;
        });
    }

    QList<SortDescriptor> sort() const { return std::get<0>(GetParam()).sort; }
    QList<ManagedObject *> all() { return fetch("Note", {}, {}, sort()); }
    QList<ManagedObject *> search()
    {
        return fetch("Note", "noteText CONTAINS[c] %@", {std::get<1>(GetParam()).needle}, sort());
    }
    // The fetch walked anew: a write to the store first leaves no kept walk to answer it.
    QList<ManagedObject *> walked(const std::function<QList<ManagedObject *>()> &fetchIt)
    {
        EXPECT_TRUE(m_coordinator->sqliteStore()->setMetadataValue(QStringLiteral("walks"),
                                                                   QString::number(++m_touches)));
        return fetchIt();
    }

    static inline const QDateTime kEpoch = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    bool m_walkedInOrder = false;
    int m_touches = 0;
};

TEST_P(KeptWalkTest, AnswersAllRecordsAndASearchAsAWalkDoes)
{
    const QList<ManagedObject *> every = walked([&] { return all(); });
    const QList<ManagedObject *> found = walked([&] { return search(); });
    ASSERT_EQ(walked([&] { return all(); }), every);
    m_walkedInOrder = false;
    EXPECT_EQ(all(), every);
    EXPECT_FALSE(m_walkedInOrder) << "all records are walked again";
    EXPECT_EQ(search(), found);
    // Only a needle the index cannot give by key is walked.
    EXPECT_EQ(m_walkedInOrder, std::get<1>(GetParam()).needle.size() > 32);
}

TEST_P(KeptWalkTest, UnsavedChangesStillGoWhereTheOrderPutsThem)
{
    (void)all();
    QList<ManagedObject *> notes = fetch("Note");
    notes[3]->setValue(kEpoch.addSecs(2), "timeStamp");
    notes[4]->setValue("a common rare note", "noteText");
    m_context->deleteObject(notes[5]);
    note("a new common note")->setValue(kEpoch.addSecs(1), "timeStamp");
    const QList<ManagedObject *> kept = all();
    const QList<ManagedObject *> keptSearch = search();
    EXPECT_EQ(walked([&] { return all(); }), kept);
    EXPECT_EQ(walked([&] { return search(); }), keptSearch);
}

TEST_P(KeptWalkTest, ASaveOrACommitBehindTheContextIsWalkedAgain)
{
    (void)all();
    QList<ManagedObject *> notes = fetch("Note");
    notes[7]->setValue(kEpoch.addSecs(-5), "timeStamp");
    notes[7]->setValue("0 a common note, first by text", "noteText");
    ASSERT_TRUE(save());
    m_walkedInOrder = false;
    QList<ManagedObject *> after = all();
    EXPECT_TRUE(m_walkedInOrder);
    EXPECT_EQ(after, walked([&] { return all(); }));
    EXPECT_EQ(search(), walked([&] { return search(); }));

    (void)all();
    sqlBehindTheContext(
        QStringLiteral("DELETE FROM \"Note\" WHERE \"pk\" = %1").arg(notes[8]->objectID().key()));
    m_walkedInOrder = false;
    after = all();
    EXPECT_TRUE(m_walkedInOrder);
    EXPECT_FALSE(after.contains(notes[8]));
    EXPECT_EQ(search(), walked([&] { return search(); }));
}

// Writes inside a transaction are seen by its fetches and forgotten with its rollback;
// neither is answered from a walk kept before or during it.
TEST_P(KeptWalkTest, ATransactionRolledBackLeavesNoWalkOfItsWrites)
{
    const QList<ManagedObject *> before = all();
    SqliteStore &store = *m_coordinator->sqliteStore();
    const qint64 first = before.front()->objectID().key();
    {
        StoreError error;
        Transaction transaction(store, &error);
        ASSERT_TRUE(transaction.isActive()) << error.description().toStdString();
        ASSERT_TRUE(store.execute(
            QStringLiteral("DELETE FROM \"Note\" WHERE \"pk\" = %1").arg(first), &error));
        EXPECT_FALSE(all().contains(before.front()));
        EXPECT_FALSE(all().contains(before.front()));
    }
    EXPECT_EQ(all(), before);
}

std::string caseName(const ::testing::TestParamInfo<Case> &param)
{
    return std::string(std::get<0>(param.param).name) + '_' + std::get<1>(param.param).name;
}

INSTANTIATE_TEST_SUITE_P(Orders, KeptWalkTest,
                         ::testing::Combine(::testing::ValuesIn(kOrders),
                                            ::testing::ValuesIn(kSearches)),
                         caseName);

} // namespace
