/*
 * Checks that a named map is read from Data/<name>.map in a resource bundle and unpacked from a
 * keyed archive. Two tests write their own bundle into a temporary folder; the last reads the
 * shipped map through the shared accessor and checks the form of its entries.
 */
#include "editor/DataMap.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/ResourceBundle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void writeResource(const QTemporaryDir &dir, const QString &relative, const QByteArray &bytes)
{
    QDir(dir.path()).mkpath(QFileInfo(relative).path());
    QFile file(dir.path() + '/' + relative);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(DataMap, LoadsTheRootOfAnArchive)
{
    QTemporaryDir dir;
    // The length is given because the data holds a zero byte, where a plain C string would end: 1
    // + 3 + 1 + 4 = 9 bytes. The round trip must keep what follows the zero.
    const QVariantMap map{{"key", QByteArray("\x89PNG\0data", 9)}};
    writeResource(dir, "Data/icons.map", KeyedArchive::archivedData(map));
    const ResourceBundle resources(dir.path());
    EXPECT_EQ(LoadBundledDataMap("icons", resources), QVariant(map));
}

TEST(DataMap, NothingForAMissingOrDamagedResource)
{
    QTemporaryDir dir;
    writeResource(dir, "Data/broken.map", "not an archive");
    // This archive is valid but lies outside Data, so it must not be found.
    writeResource(dir, "misplaced.map", KeyedArchive::archivedData(QVariantMap{}));
    const ResourceBundle resources(dir.path());
    EXPECT_EQ(LoadBundledDataMap("missing", resources), std::nullopt);
    EXPECT_EQ(LoadBundledDataMap("broken", resources), std::nullopt);
    EXPECT_EQ(LoadBundledDataMap("misplaced", resources), std::nullopt);
}

TEST(DataMap, ShippedMapHoldsShortKeysAndImageData)
{
    // Keep this a reference: the last check compares addresses, and a copy would make it fail.
    const std::optional<QVariantMap> &map = SharedDataMap();
    ASSERT_TRUE(map.has_value());
    ASSERT_FALSE(map->isEmpty());
    for (auto it = map->cbegin(); it != map->cend(); ++it) {
        EXPECT_LE(it.key().size(), 20) << it.key().toStdString();
        EXPECT_EQ(it.value().typeId(), QMetaType::QByteArray) << it.key().toStdString();
        EXPECT_TRUE(it.value().toByteArray().startsWith("\x89PNG")) << it.key().toStdString();
    }
    EXPECT_TRUE(map->contains("check"));
    EXPECT_EQ(&SharedDataMap(), &map); // read once, kept
}

} // namespace
