/*
 * Checks how AttributeTable turns attribute sets into integer ids and back. Equal sets must get
 * one id from intern, and attributes must return the full set for it. A set with a link has an id
 * of its own, while look leads to the id of the same set without the link, so sets that differ
 * only in their target share it.
 */
#include "platform/text/AttributeTable.h"

#include <QColor>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

const TextAttributes kRed{{NSForegroundColorAttributeName, QColor(Qt::red)}};

// Takes the set by value, so adding the link leaves the shared kRed unchanged.
TextAttributes linked(TextAttributes look, const QVariant &link)
{
    look.insert(NSLinkAttributeName, link);
    return look;
}

TEST(AttributeTable, TheEmptySetIsZeroAndEqualSetsShareAnId)
{
    AttributeTable table;
    EXPECT_EQ(table.intern({}), 0);
    const int red = table.intern(kRed);
    EXPECT_NE(red, 0);
    EXPECT_EQ(table.intern(TextAttributes(kRed)), red);
    EXPECT_EQ(table.attributes(red), kRed);
    EXPECT_FALSE(table.hasLink(red));
    EXPECT_EQ(table.look(red), red);
}

TEST(AttributeTable, LinkedSetsKeepTheirLinkAndShareTheirLook)
{
    AttributeTable table;
    const int red = table.intern(kRed);
    const int a = table.intern(linked(kRed, QStringLiteral("https://a.example")));
    const int b = table.intern(linked(kRed, QStringLiteral("https://b.example")));
    EXPECT_NE(a, b);
    EXPECT_NE(a, red);
    EXPECT_EQ(table.intern(linked(kRed, QStringLiteral("https://a.example"))), a);
    EXPECT_EQ(table.attributes(a), linked(kRed, QStringLiteral("https://a.example")));
    EXPECT_EQ(table.attributes(b), linked(kRed, QStringLiteral("https://b.example")));
    EXPECT_TRUE(table.hasLink(a));
    EXPECT_EQ(table.look(a), red);
    EXPECT_EQ(table.look(b), red);

    // A link alone has the empty set as its look.
    const int bare = table.intern({{NSLinkAttributeName, QStringLiteral("https://a.example")}});
    EXPECT_NE(bare, a);
    EXPECT_EQ(table.look(bare), 0);
}

TEST(AttributeTable, LinkValuesOfDifferentTypesStayApart)
{
    AttributeTable table;
    const int text = table.intern(linked(kRed, QStringLiteral("https://a.example")));
    // Both links have the same text, so only the type of the value tells the two sets apart.
    const int url = table.intern(linked(kRed, QUrl(QStringLiteral("https://a.example"))));
    EXPECT_NE(text, url);
    EXPECT_EQ(table.attributes(url).value(NSLinkAttributeName).typeId(), QMetaType::QUrl);
    EXPECT_EQ(table.attributes(text).value(NSLinkAttributeName).typeId(), QMetaType::QString);
}

// Many targets make the index grow several times; every set must still be found.
TEST(AttributeTable, ManyLinkTargetsAreEachFoundAgain)
{
    AttributeTable table;
    std::vector<int> ids;
    for (int i = 0; i < 5000; ++i) {
        const TextAttributes look = i % 2 ? kRed : TextAttributes{};
        ids.push_back(table.intern(linked(look, QStringLiteral("https://example.org/%1").arg(i))));
    }
    // Runs after all the insertions, so it also covers ids handed out before the table grew.
    for (int i = 0; i < 5000; ++i) {
        const TextAttributes look = i % 2 ? kRed : TextAttributes{};
        const TextAttributes set = linked(look, QStringLiteral("https://example.org/%1").arg(i));
        ASSERT_EQ(table.intern(set), ids[std::size_t(i)]) << i;
        ASSERT_EQ(table.attributes(ids[std::size_t(i)]), set) << i;
    }
    // Besides the 5000 linked sets, the table holds the empty set and kRed, the looks of the even
    // and odd entries. The second pass must have added nothing.
    EXPECT_EQ(table.size(), 5000 + 2);
}

} // namespace
