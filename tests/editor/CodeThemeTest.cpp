/*
 * Checks how a theme name turns into a local file URL under Prism/themes. The table test runs
 * against a temporary resource folder holding empty files, so the outcome depends on file names
 * and not on their content. The remaining tests cover a bundle that has no default theme and the
 * resources that ship with the program.
 */
#include "editor/CodeTheme.h"

#include "platform/foundation/ResourceBundle.h"
#include "tests/editor/AutocompleteTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct ThemeCase {
    const char *name;
    QString theme;
    // The test dereferences this without checking it, so each row must hold a name, including the
    // rows that expect the default prism.css.
    std::optional<QString> file; // in Prism/themes

    friend void PrintTo(const ThemeCase &row, std::ostream *os) { *os << row.name; }
};

class CodeTheme : public ::testing::TestWithParam<ThemeCase> {
protected:
    // Runs once for the whole suite, and the rows then share the folder, so a test must not change
    // what is in it.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        QDir(s_dir->path()).mkpath("Prism/themes");
        // prism-dusk.style is a decoy: the row "dusk.style" must still get prism.css although a
        // file with exactly that name exists.
        for (const char *name : {"prism.css", "prism-dusk.css", "prism-dusk.style"}) {
            QFile file(s_dir->path() + "/Prism/themes/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        QFile outside(s_dir->path() + "/prism-outside.css");
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the folder and its files from disk.
        delete s_dir;
        s_dir = nullptr;
    }
    static QTemporaryDir *s_dir;
};

QTemporaryDir *CodeTheme::s_dir = nullptr;

// "DuSk.CSS" loses its css suffix whatever the case and is lowered to "dusk", giving
// prism-dusk.css. A name that leads to no theme file gives the default instead of an error.
TEST_P(CodeTheme, FindsTheThemeOrFallsBackToTheDefault)
{
    const ThemeCase &c = GetParam();
    const ResourceBundle resources(s_dir->path());
    const std::optional<QUrl> url = CodeThemeStyleSheetURL(c.theme, resources);
    ASSERT_TRUE(url.has_value());
    EXPECT_TRUE(url->isLocalFile());
    EXPECT_EQ(url->toLocalFile(), s_dir->path() + "/Prism/themes/" + *c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CodeTheme,
    ::testing::Values(ThemeCase{"lower case", "dusk", "prism-dusk.css"},
                      ThemeCase{"mixed case", "Dusk", "prism-dusk.css"},
                      ThemeCase{"mixed case with css in capitals", "DuSk.CSS", "prism-dusk.css"},
                      ThemeCase{"other extension is part of the name", "dusk.style", "prism.css"},
                      ThemeCase{"unknown theme", "Solarized", "prism.css"},
                      ThemeCase{"no theme", QString(), "prism.css"},
                      ThemeCase{"empty theme", "", "prism.css"},
                      ThemeCase{"path outside the folder", "../../outside", "prism.css"}),
    AutocompleteTest::RowName());

// Even the fallback has to exist on disk: with an empty bundle the result is nullopt, not a URL to
// a missing prism.css.
TEST(CodeThemeFallback, NothingWithoutTheDefaultTheme)
{
    QTemporaryDir dir;
    const ResourceBundle empty(dir.path());
    EXPECT_EQ(CodeThemeStyleSheetURL("dusk", empty), std::nullopt);
}

TEST(CodeThemeFallback, ShipsTheDefaultAndNamedThemes)
{
    // No bundle is passed here, so the default argument is used and the shipped resources must be
    // reachable when the test runs.
    const std::optional<QUrl> fallback = CodeThemeStyleSheetURL("no such theme");
    ASSERT_TRUE(fallback.has_value());
    EXPECT_TRUE(fallback->toLocalFile().endsWith("/Prism/themes/prism.css"));
    const std::optional<QUrl> dusk = CodeThemeStyleSheetURL("Dusk");
    ASSERT_TRUE(dusk.has_value());
    EXPECT_TRUE(dusk->toLocalFile().endsWith("/Prism/themes/prism-dusk.css"));
    EXPECT_TRUE(QFile::exists(dusk->toLocalFile()));
}

} // namespace
