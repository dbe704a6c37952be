/*
 * Checks that a variant tree survives being archived to bytes and read back, and that damaged or
 * foreign bytes give an empty optional instead of a partial value.
 */
#include "platform/foundation/KeyedArchive.h"

#include <gtest/gtest.h>

#include <QCborMap>
#include <QCborValue>

TEST(KeyedArchive, NestedValuesRoundTrip)
{
    const QVariantMap root{
        {"rows", QVariantList{0, 3, 17}},
        {"name", QStringLiteral("über 😀")},
        {"flag", true},
        {"ratio", 0.25},
        {"bytes", QByteArray("\x00\x10", 2)},
        {"nested", QVariantMap{{"empty", QVariantList{}}}},
    };
    const auto back = KeyedArchive::unarchive(KeyedArchive::archivedData(root));
    ASSERT_TRUE(back.has_value());
    const QVariantMap map = back->toMap();
    EXPECT_EQ(map.value("rows").toList(), (QVariantList{0, 3, 17}));
    EXPECT_EQ(map.value("name").toString(), QStringLiteral("über 😀"));
    // The type is compared, not just the value, because a flag that came back as the number 1
    // would still convert to true.
    EXPECT_EQ(map.value("flag").typeId(), QMetaType::Bool);
    EXPECT_DOUBLE_EQ(map.value("ratio").toDouble(), 0.25);
    EXPECT_EQ(map.value("bytes").toByteArray(), QByteArray("\x00\x10", 2));
    EXPECT_TRUE(map.value("nested").toMap().value("empty").toList().isEmpty());
}

TEST(KeyedArchive, RejectsWhatIsNotAWholeArchive)
{
    const QByteArray good = KeyedArchive::archivedData(QVariantList{1, 2});
    EXPECT_FALSE(KeyedArchive::unarchive({}).has_value());
    EXPECT_FALSE(KeyedArchive::unarchive("garbage").has_value());
    // One byte short and one byte too many are both refused, so the input must be exactly one
    // archive.
    EXPECT_FALSE(KeyedArchive::unarchive(good.left(good.size() - 1)).has_value());
    EXPECT_FALSE(KeyedArchive::unarchive(good + "x").has_value());
    // This is well-formed CBOR, yet it is refused: being parseable does not make it an archive.
    EXPECT_FALSE(KeyedArchive::unarchive(QCborValue(QCborMap{{"root", 1}}).toCbor()).has_value());
}
