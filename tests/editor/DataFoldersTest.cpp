/*
 * Exercises the application's data folder on the real file system: how its paths are built, how a
 * folder is listed and filtered, and how a text file is read. The fixture deletes the folder
 * around each of its tests, so they can run in any order. A separate table test turns
 * user-supplied names into style sheet and theme paths; it compares paths and needs no files.
 */
#include "editor/DataFolders.h"

#include "tests/editor/AutocompleteTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// Creates the parent folders first, because opening a QFile does not create them. A failed ASSERT
// leaves this helper but not the calling test, which goes on with the failure recorded.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every test starts and ends without a data folder (the folder lives in the test's home).
class DataFolders : public ::testing::Test {
protected:
    // Deletes the whole data folder, so XDG_DATA_HOME has to point at a scratch home before these
    // tests run. A folder that does not exist is no error here.
    void SetUp() override { QDir(ApplicationSupportFolderPath()).removeRecursively(); }
    void TearDown() override { QDir(ApplicationSupportFolderPath()).removeRecursively(); }
};

TEST_F(DataFolders, DataFolderIsTheApplicationsXdgDataFolder)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With the variable unset, Qt would fall back to the user's normal data location and this
    // comparison would fail.
    ASSERT_EQ(dataHome, qEnvironmentVariable("XDG_DATA_HOME")); // the test's own home
    EXPECT_EQ(ApplicationSupportFolderPath(), dataHome + "/jotmark-notes");
    EXPECT_EQ(DataFolderPath(), ApplicationSupportFolderPath());
    EXPECT_EQ(DataFolderPath("Styles"), dataHome + "/jotmark-notes/Styles");
    EXPECT_EQ(DataFilePath("Dark.css", "Styles"), dataHome + "/jotmark-notes/Styles/Dark.css");
    EXPECT_EQ(DataFilePath("notes.txt"), dataHome + "/jotmark-notes/notes.txt");
    EXPECT_FALSE(QFileInfo::exists(ApplicationSupportFolderPath())); // nothing was created
}

// The files are written with b before a, so the expected order comes from sorting and not from
// creation. Hidden files are listed too, and the period sorts before the letters.
TEST_F(DataFolders, ListsEntriesAsFullPathsSortedByName)
{
    writeFile(DataFilePath("b.css", "Styles"), "b");
    writeFile(DataFilePath("a.css", "Styles"), "a");
    writeFile(DataFilePath(".hidden", "Styles"), "h");
    const QString folder = DataFolderPath("Styles");
    EXPECT_EQ(DataFolderEntries("Styles"),
              (QStringList{folder + "/.hidden", folder + "/a.css", folder + "/b.css"}));
}

// A filter maps a full path to an optional string: nullopt drops the entry, and a value takes its
// place in the list. So ".../Styles/Dark.css" becomes "Dark", while "Loud.CSS" is dropped because
// the extension is compared with its case.
TEST_F(DataFolders, FilterKeepsExistingFilesWithTheExactExtension)
{
    writeFile(DataFilePath("Dark.css", "Styles"), "x");
    writeFile(DataFilePath("Light.css", "Styles"), "x");
    writeFile(DataFilePath("Loud.CSS", "Styles"), "x");
    writeFile(DataFilePath("notes.txt", "Styles"), "x");
    writeFile(DataFilePath("Basic.style", "Themes"), "x");
    EXPECT_EQ(DataFolderEntries("Styles", ExistingFileWithExtensionFilter("css")),
              (QStringList{"Dark", "Light"}));
    EXPECT_EQ(DataFolderEntries("Themes", ExistingFileWithExtensionFilter("style")),
              (QStringList{"Basic"}));

    // Calling the filter directly reaches a case that a listing cannot produce: a path with the
    // right extension but no file behind it.
    const DataFolderFilter filter = ExistingFileWithExtensionFilter("css");
    EXPECT_EQ(filter(DataFilePath("Gone.css", "Styles")), std::nullopt); // no such file
    EXPECT_EQ(filter(DataFilePath("Dark.css", "Styles")), "Dark");
}

// The folder is absent here, not just empty, and both forms of the call treat that as an empty
// list.
TEST_F(DataFolders, MissingFolderListsNothing)
{
    EXPECT_TRUE(DataFolderEntries("Styles").isEmpty());
    EXPECT_TRUE(DataFolderEntries("Themes", ExistingFileWithExtensionFilter("style")).isEmpty());
}

// One name and the path expected from each of the two functions; nullopt means that the name is
// refused.
struct NamedFileCase {
    const char *name;
    QString input;
    std::optional<QString> styleSheet; // relative to the data folder
    std::optional<QString> editorTheme;

    friend void PrintTo(const NamedFileCase &row, std::ostream *os) { *os << row.name; }
};

class NamedDataFile : public ::testing::TestWithParam<NamedFileCase> {};

TEST_P(NamedDataFile, StaysInItsFolderWithItsExtension)
{
    const NamedFileCase &c = GetParam();
    // Puts the data folder in front of an expected path and passes nullopt through, so one
    // comparison covers both accepted and refused names.
    const auto inDataFolder = [](const std::optional<QString> &relative) {
        return relative ? std::optional(ApplicationSupportFolderPath() + '/' + *relative)
                        : std::nullopt;
    };
    EXPECT_EQ(StyleSheetFilePath(c.input), inDataFolder(c.styleSheet));
    EXPECT_EQ(EditorThemeFilePath(c.input), inDataFolder(c.editorTheme));
}

// The extension is added unless the name already ends in exactly that one. "Dark.css" stays as it
// is for a style sheet but becomes "Dark.css.style" for a theme, and "Dark.CSS" becomes
// "Dark.CSS.css" because case counts. Empty names, ".." and names with a path in them give
// nothing, so a result stays inside its folder.
INSTANTIATE_TEST_SUITE_P(
    Names, NamedDataFile,
    ::testing::Values(NamedFileCase{"bare name", "Dark", "Styles/Dark.css", "Themes/Dark.style"},
                      NamedFileCase{"with its extension", "Dark.css", "Styles/Dark.css",
                                    "Themes/Dark.css.style"},
                      NamedFileCase{"extension in capitals", "Dark.CSS", "Styles/Dark.CSS.css",
                                    "Themes/Dark.CSS.style"},
                      NamedFileCase{"other extension", "Basic.style", "Styles/Basic.style.css",
                                    "Themes/Basic.style"},
                      NamedFileCase{"no name", QString(), std::nullopt, std::nullopt},
                      NamedFileCase{"empty name", "", std::nullopt, std::nullopt},
                      NamedFileCase{"parent folder", "..", std::nullopt, std::nullopt},
                      NamedFileCase{"path outside", "../../.bashrc", std::nullopt, std::nullopt},
                      NamedFileCase{"absolute path", "/etc/passwd", std::nullopt, std::nullopt}),
    AutocompleteTest::RowName());

TEST_F(DataFolders, ReadsUtf8TextOrGivesTheEmptyString)
{
    const QString good = DataFilePath("good.txt");
    writeFile(good, "caf\xC3\xA9\n\xF0\x9F\x93\x9D");
    EXPECT_EQ(ReadTextFileOrEmpty(good), QString::fromUtf8("caf\xC3\xA9\n\xF0\x9F\x93\x9D"));

    const QString bad = DataFilePath("bad.txt");
    // 0xE9 opens a three-byte UTF-8 sequence that the end of the file cuts off. The valid text in
    // front of it is not returned either.
    writeFile(bad, "latin1 caf\xE9");
    // Three kinds of failure share one result: bad encoding, a missing file, and a path that is a
    // folder. The result must be empty but not null, which QString keeps apart.
    for (const QString &path : {bad, DataFilePath("missing.txt"), DataFolderPath()}) {
        const QString text = ReadTextFileOrEmpty(path);
        EXPECT_TRUE(text.isEmpty()) << path.toStdString();
        EXPECT_FALSE(text.isNull()) << path.toStdString();
    }
}

} // namespace
