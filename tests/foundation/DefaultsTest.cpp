/*
 * Exercises a file-backed settings store through its public calls, using a fresh temporary folder
 * for each test. Values set by the user go to a file and win over registered fallback values,
 * which live only in the instance that registered them. Most tests write through one instance and
 * read through a second one on the same path, so a pass proves the value went through the file.
 * The rest cover observers, delayed writing, and recovery when the file cannot be written or
 * parsed.
 */
#include "platform/foundation/Defaults.h"

#include "platform/foundation/Log.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class DefaultsTest : public ::testing::Test {
protected:
    // The subfolder does not exist when a test starts, so a successful synchronize() also shows
    // that the store creates the missing folder.
    QString path() const { return m_dir.path() + "/jotmark-notes/defaults.cbor"; }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(DefaultsTest, ValuesReadBackWithTheirTypesAfterReopening)
{
    {
        // The inner scope destroys this instance before the file is opened again, so nothing read
        // below can come from its memory.
        Defaults defaults(path());
        defaults.setBool(true, "markdownEnabled");
        defaults.setInteger(400, "SortModeDefaultsKey");
        defaults.setDouble(14.5, "editorFontSize");
        defaults.setString(QStringLiteral("Avenir Ñ"), "editorFontName");
        // The explicit length is needed because the bytes start with a zero; without it the array
        // would be built as a C string and end up empty.
        defaults.setData(QByteArray("\x00\x01\xff", 3), "customShortcut");
        ASSERT_TRUE(defaults.synchronize());
    }
    Defaults reopened(path());
    EXPECT_EQ(reopened.objectForKey("markdownEnabled").typeId(), QMetaType::Bool);
    EXPECT_TRUE(reopened.boolForKey("markdownEnabled"));
    // An int goes in but a 64-bit integer comes back: 400 keeps its value while its stored type is
    // LongLong.
    EXPECT_EQ(reopened.objectForKey("SortModeDefaultsKey").typeId(), QMetaType::LongLong);
    EXPECT_EQ(reopened.integerForKey("SortModeDefaultsKey"), 400);
    EXPECT_EQ(reopened.objectForKey("editorFontSize").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(reopened.doubleForKey("editorFontSize"), 14.5);
    EXPECT_EQ(reopened.stringForKey("editorFontName"), QStringLiteral("Avenir Ñ"));
    EXPECT_EQ(reopened.dataForKey("customShortcut"), QByteArray("\x00\x01\xff", 3));
}

TEST_F(DefaultsTest, UserValuesStandOverTheRegistrationDomain)
{
    Defaults defaults(path());
    defaults.registerDefaults({{"editorFontName", "Avenir"}, {"editorFontSize", 14}});
    EXPECT_EQ(defaults.stringForKey("editorFontName"), "Avenir");
    defaults.setString("DejaVu Sans", "editorFontName");
    EXPECT_EQ(defaults.stringForKey("editorFontName"), "DejaVu Sans");
    // Removing the user value uncovers the registered one instead of leaving the key empty.
    defaults.removeObjectForKey("editorFontName");
    EXPECT_EQ(defaults.stringForKey("editorFontName"), "Avenir");
    // The size was registered as the integer 14, so this read also checks the conversion to float.
    EXPECT_FLOAT_EQ(defaults.floatForKey("editorFontSize"), 14.0f);
    ASSERT_TRUE(defaults.synchronize());
    // Registered values are not written.
    Defaults reopened(path());
    EXPECT_FALSE(reopened.objectForKey("editorFontSize").isValid());
}

TEST_F(DefaultsTest, MissingKeysAndWrongTypesGiveEmptyValues)
{
    Defaults defaults(path());
    defaults.setInteger(3, "number");
    EXPECT_FALSE(defaults.boolForKey("absent"));
    EXPECT_EQ(defaults.integerForKey("absent"), 0);
    EXPECT_TRUE(defaults.stringForKey("absent").isNull());
    // A stored number is not turned into text: the result is a null string, not "3".
    EXPECT_TRUE(defaults.stringForKey("number").isNull());
    EXPECT_TRUE(defaults.dataForKey("number").isNull());
}

TEST_F(DefaultsTest, ObserversHearInitialValueAndEveryChange)
{
    Defaults defaults(path());
    defaults.registerDefaults({{"quickAddEnabledKey", true}});
    QList<QVariant> seen;
    auto context = std::make_unique<QObject>();
    // The final argument asks for an immediate call with the current value. The list then grows as
    // follows: true from the registration, false from the set, true again when the removal falls
    // back to the registration. Setting otherKey adds nothing.
    defaults.observe("quickAddEnabledKey", context.get(), [&](const QVariant &v) { seen.append(v); }, true);
    defaults.setBool(false, "quickAddEnabledKey");
    defaults.setBool(true, "otherKey");
    defaults.removeObjectForKey("quickAddEnabledKey");
    EXPECT_EQ(seen, (QList<QVariant>{true, false, true}));
    // Destroying the context ends the observation without a token, so the next set leaves the list
    // at three entries.
    context.reset();
    defaults.setBool(false, "quickAddEnabledKey");
    EXPECT_EQ(seen.size(), 3);
}

TEST_F(DefaultsTest, RegistrationNotifiesOnlyWhereTheEffectiveValueChanges)
{
    Defaults defaults(path());
    defaults.setBool(false, "customShortcutEnabled");
    int calls = 0;
    const ObserverToken token = defaults.observe("customShortcutEnabled", nullptr, [&](const QVariant &) { ++calls; });
    // The user value false already hides the registered true, so the effective value stays false
    // and the observer has nothing to hear.
    defaults.registerDefaults({{"customShortcutEnabled", true}});
    EXPECT_EQ(calls, 0);
    defaults.removeObserver(token);
}

TEST_F(DefaultsTest, SetsAreWrittenWithoutAnExplicitSynchronize)
{
    Defaults defaults(path());
    defaults.setInteger(1005, "CurrentThemeDefaultsKey");
    // The write comes some time after the set, so the test waits for the file to appear before
    // reading it through a second instance.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(path()); }));
    EXPECT_EQ(Defaults(path()).integerForKey("CurrentThemeDefaultsKey"), 1005);
}

TEST_F(DefaultsTest, FailedWriteIsReportedAndTheValueStaysPending)
{
    // A folder standing where the file belongs makes every write fail, even for root.
    ASSERT_TRUE(QDir().mkpath(path()));
    Defaults defaults(path());
    defaults.setString("pending", "key");
    Log::Capture log;
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_TRUE(log.contains("error: cannot write the defaults"));
    EXPECT_EQ(defaults.stringForKey("key"), "pending");
    // With the obstacle gone, the second synchronize() writes the value without a new set, which
    // shows that the failed attempt did not drop it.
    ASSERT_TRUE(QDir(path()).removeRecursively());
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(Defaults(path()).stringForKey("key"), "pending");
}

TEST_F(DefaultsTest, UnreadableFileIsLoggedAndRegisteredValuesServe)
{
    QDir().mkpath(m_dir.path() + "/jotmark-notes");
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not cbor at all \xff\xfe");
    file.close();
    // The capture has to start before the store is created, or a message logged while loading the
    // file would be missed.
    Log::Capture log;
    Defaults defaults(path());
    defaults.registerDefaults({{"markdownEnabled", true}});
    EXPECT_TRUE(defaults.boolForKey("markdownEnabled"));
    EXPECT_TRUE(log.contains("are not readable"));
}
