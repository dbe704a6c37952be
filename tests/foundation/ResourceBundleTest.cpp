/*
 * Checks the lookup of resource files below a root folder by name, type and optional subfolder,
 * with null or empty results when nothing matches or a name leads out of the root.
 */
#include "platform/foundation/ResourceBundle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Creates an empty file together with any missing parent folders. A failed assertion returns from
// this helper only, not from the calling test.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST(ResourceBundle, FindsResourcesByNameTypeAndSubfolder)
{
    QTemporaryDir dir;
    touch(dir.path() + "/Basic.style");
    touch(dir.path() + "/Data/data.map");
    touch(dir.path() + "/Prism/themes/prism.css");
    touch(dir.path() + "/Prism/themes/dusk.css");
    touch(dir.path() + "/Prism/themes/notes.txt");
    // This resource is a folder, so the lookup must accept folders as well as files.
    QDir().mkpath(dir.path() + "/model/Pagelet.momd");
    const ResourceBundle bundle(dir.path());

    EXPECT_EQ(bundle.pathForResource("Basic", "style"), dir.path() + "/Basic.style");
    EXPECT_EQ(bundle.pathForResource("data", "map", "Data"), dir.path() + "/Data/data.map");
    EXPECT_EQ(bundle.pathForResource("Pagelet", "momd", "model"), dir.path() + "/model/Pagelet.momd");
    EXPECT_EQ(bundle.urlForResource("Basic", "style").toLocalFile(), dir.path() + "/Basic.style");
    // The list comes back sorted by name, although prism.css was created first, and notes.txt is
    // left out by its type.
    EXPECT_EQ(bundle.pathsForResources("css", "Prism/themes"),
              (QStringList{dir.path() + "/Prism/themes/dusk.css", dir.path() + "/Prism/themes/prism.css"}));
}

TEST(ResourceBundle, MissingOrEscapingNamesGiveNothing)
{
    QTemporaryDir dir;
    touch(dir.path() + "/inner/Basic.style");
    touch(dir.path() + "/secret.txt");
    // The root is the inner folder, so secret.txt exists but lies outside it. The null result for
    // "../secret" therefore comes from the refusal to leave the root, not from a missing file.
    const ResourceBundle bundle(dir.path() + "/inner");
    EXPECT_TRUE(bundle.pathForResource("Missing", "style").isNull());
    EXPECT_TRUE(bundle.pathForResource("Basic", "style", "NoSuchFolder").isNull());
    EXPECT_TRUE(bundle.pathForResource("../secret", "txt").isNull());
    EXPECT_TRUE(bundle.urlForResource("Missing", "style").isEmpty());
    EXPECT_TRUE(bundle.pathsForResources("css", "NoSuchFolder").isEmpty());
}

TEST(ResourceBundle, MainBundleIsTheBuildTreeResources)
{
    EXPECT_TRUE(QFileInfo(ResourceBundle::main().rootPath()).isDir())
        << ResourceBundle::main().rootPath().toStdString();
}
