/*
 * Covers how a note's text is split into title and detail, and how Note and Folder records behave
 * in a real store in a temporary folder. Tests insert records through the stack's context, save,
 * and where persistence matters reopen the store and fetch the records anew. Further cases pin
 * down the rules for the favourite flag, the colour with its flag, the date string, and what
 * becomes of notes whose folder is deleted.
 */
#include "store/Note.h"

#include "platform/recordstore/ManagedObjectContext.h"
#include "store/ColorString.h"
#include "store/Folder.h"
#include "store/NoteText.h"
#include "store/PersistentStack.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct Lines {
    const char *name;
    QString text;
    QString title;
    QString detail;
};

class NoteTextTest : public ::testing::TestWithParam<Lines> {};

TEST_P(NoteTextTest, TitleAndDetail)
{
    EXPECT_EQ(NoteText::title(GetParam().text), GetParam().title);
    EXPECT_EQ(NoteText::detail(GetParam().text), GetParam().detail);
    // Qt compares a null string equal to "", so the checks above cannot tell them apart. Both
    // results must be empty, not null, even for null text.
    EXPECT_FALSE(NoteText::title(GetParam().text).isNull());
    EXPECT_FALSE(NoteText::detail(GetParam().text).isNull());
}

// The title is the first line, cut to 80 characters, and the detail is the second and third lines
// joined by "\n"; a fourth is dropped. Carriage return and line feed each end a line, so
// "one\r\ntwo" has the lines "one", "" and "two", which makes the detail "\ntwo". The other
// separators are replaced by "\n" in the detail as well.
const Lines kLines[] = {
    {"four_lines", "one\ntwo\nthree\nfour", "one", "two\nthree"},
    {"one_line", "only", "only", ""},
    {"two_lines", "one\ntwo", "one", "two"},
    {"crlf_gives_an_empty_second_line", "one\r\ntwo", "one", "\ntwo"},
    {"every_newline_character", QString("a\vb\fc"), "a", "b\nc"},
    {"unicode_separators",
     QString("a") + QChar(0x2028) + "b" + QChar(0x2029) + "c" + QChar(0x85) + "d", "a", "b\nc"},
    {"trailing_newline", "one\n", "one", ""},
    {"leading_newline", "\nsecond", "", "second"},
    {"long_first_line", QString(100, 'x') + "\nnext", QString(80, 'x'), "next"},
    {"first_line_of_exactly_80", QString(80, 'y'), QString(80, 'y'), ""},
    {"empty", "", "", ""},
    {"none", QString(), "", ""},
};

std::string linesName(const ::testing::TestParamInfo<Lines> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Texts, NoteTextTest, ::testing::ValuesIn(kLines), linesName);

class NoteTest : public ::testing::Test {
protected:
    void SetUp() override { reopen(); }

    void reopen()
    {
        // The old stack has to be gone before a new one opens the same folder. Records obtained
        // before this call must not be used after it.
        m_stack.reset();
        m_stack = std::make_unique<PersistentStack>(m_dir.path());
    }
    ManagedObjectContext *context() const { return m_stack->managedObjectContext(); }
    Note *newNote()
    {
        // The cast gives null if the context creates a record of another class, which
        // RecordsAreOfTheirEntityClass checks.
        return qobject_cast<Note *>(context()->insertNewObjectForEntityForName("Note"));
    }
    Folder *newFolder()
    {
        return qobject_cast<Folder *>(context()->insertNewObjectForEntityForName("Folder"));
    }
    QList<Note *> allNotes()
    {
        QList<Note *> notes;
        const auto fetched = context()->executeFetchRequest(FetchRequest("Note"));
        // A failed fetch looks like an empty store here, so callers check the size before they
        // index.
        for (ManagedObject *o : fetched.value_or(QList<ManagedObject *>{}))
            notes.append(qobject_cast<Note *>(o));
        return notes;
    }

    // Declared before the stack, so it is destroyed after it and the folder is not removed under
    // an open store.
    QTemporaryDir m_dir;
    std::unique_ptr<PersistentStack> m_stack;
};

TEST_F(NoteTest, RecordsAreOfTheirEntityClass)
{
    ASSERT_NE(newNote(), nullptr);
    ASSERT_NE(newFolder(), nullptr);
}

TEST_F(NoteTest, StoredPropertiesSurviveReopen)
{
    Folder *folder = newFolder();
    folder->setFolderName("Work");
    Note *note = newNote();
    const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(1690000000000, Qt::UTC);
    note->setNoteText("title\ndetail");
    note->setTimeStamp(stamp);
    note->setFolder(folder);
    note->setFavorite(true);
    ASSERT_TRUE(context()->save());
    reopen();
    // Fetched anew, so the values come from the reopened store and not from the objects set above.
    const QList<Note *> notes = allNotes();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0]->noteText(), "title\ndetail");
    EXPECT_EQ(notes[0]->noteTitle(), "title");
    EXPECT_EQ(notes[0]->noteDetail(), "detail");
    EXPECT_EQ(notes[0]->timeStamp(), stamp);
    ASSERT_NE(notes[0]->folder(), nullptr);
    EXPECT_EQ(notes[0]->folder()->folderName(), "Work");
    EXPECT_EQ(notes[0]->folder()->notes(), QList<Note *>{notes[0]});
    EXPECT_TRUE(notes[0]->isFavorite());
}

TEST_F(NoteTest, IsFavoriteOnlyForTheValueOne)
{
    Note *note = newNote();
    EXPECT_FALSE(note->isFavorite());
    // The flag is held as a QVariant and may be a bool or a number. Only true and 1 count: 2 would
    // be true as a bool, yet is not a favourite.
    const std::pair<QVariant, bool> cases[] = {
        {true, true}, {qint64(1), true}, {false, false}, {qint64(0), false}, {qint64(2), false}};
    for (const auto &[value, favorite] : cases) {
        note->setFavorite(value);
        EXPECT_EQ(note->isFavorite(), favorite) << value.toString().toStdString();
    }
}

TEST_F(NoteTest, SettingAColourStoresLowerCaseDigitsAndTheFlag)
{
    Note *note = newNote();
    const QColor sample = ColorString::toColor("#FEF98D");
    note->setNoteColor(sample);
    EXPECT_EQ(note->noteColorString(), "#fef98d");
    EXPECT_TRUE(note->hasColor().toBool());
    EXPECT_EQ(note->noteColor(), sample);

    note->setNoteColor(QColor(Qt::white));
    EXPECT_EQ(note->noteColorString(), "#ffffff");

    // Taking the colour away stores an explicit false, not an unset flag, and clears the string.
    // The colour then reads as white.
    note->setNoteColor(std::nullopt);
    EXPECT_TRUE(note->hasColor().isValid());
    EXPECT_FALSE(note->hasColor().toBool());
    EXPECT_TRUE(note->noteColorString().isNull());
    EXPECT_EQ(note->noteColor(), QColor(Qt::white));
}

TEST_F(NoteTest, ColourReadsWhiteWithoutFlagAndBlackWithoutString)
{
    Note *note = newNote();
    note->setNoteColorString("#FEF98D");
    // The flag is looked at before the string, so a stored colour stays without effect until
    // hasColor is set.
    EXPECT_EQ(note->noteColor(), QColor(Qt::white)) << "hasColor is unset";
    note->setHasColor(qint64(1));
    EXPECT_EQ(note->noteColor(), ColorString::toColor("#FEF98D"));
    note->setNoteColorString(QString());
    // With the flag set, a missing string is read like any text without digits, which gives black
    // and not the white default.
    EXPECT_EQ(note->noteColor(), QColor(Qt::black));
}

struct Age {
    const char *name;
    qint64 secondsOld; // negative: in the future
    bool showsDate;
};

// Takes the store from NoteTest and adds the parameter, since the date string needs a real note.
class NoteDateTest : public NoteTest, public ::testing::WithParamInterface<Age> {};

TEST_P(NoteDateTest, ShortTimeUnderADayElseShortDate)
{
    // A fixed moment is passed as the current time, so the result does not depend on the clock.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    const QDateTime stamp = now.addSecs(-GetParam().secondsOld);
    Note *note = newNote();
    note->setTimeStamp(stamp);
    const QLocale locale;
    // Built with the default locale and local time zone, so the test holds on machines with other
    // settings.
    const QString expected =
        GetParam().showsDate ? locale.toString(stamp.toLocalTime().date(), QLocale::ShortFormat)
                             : locale.toString(stamp.toLocalTime().time(), QLocale::ShortFormat);
    EXPECT_EQ(note->noteDateString(now), expected);
}

// The limit is exactly 86400 seconds: one second less still shows the time, the full day shows the
// date. A stamp in the future has a negative age and so shows the time.
const Age kAges[] = {
    {"just_now", 0, false},          {"a_second_short_of_a_day", 86399, false},
    {"a_day", 86400, true},          {"a_year", 365 * 86400, true},
    {"an_hour_ahead", -3600, false},
};

std::string ageName(const ::testing::TestParamInfo<Age> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Ages, NoteDateTest, ::testing::ValuesIn(kAges), ageName);

TEST_F(NoteTest, DateStringIsEmptyWithoutTimeStamp)
{
    Note *note = newNote();
    EXPECT_EQ(note->noteDateString(), "");
    // The comparison above would also accept a null string.
    EXPECT_FALSE(note->noteDateString().isNull());
}

TEST_F(NoteTest, DeletingAFolderMovesItsThreeNotesToTheInbox)
{
    Folder *folder = newFolder();
    for (int i = 0; i < 3; ++i) {
        Note *note = newNote();
        note->setNoteText(QString::number(i));
        note->setFolder(folder);
    }
    // Saved before the deletion, so the notes and their folder are already in the store when it
    // happens.
    ASSERT_TRUE(context()->save());
    EXPECT_EQ(folder->notes().size(), 3);
    context()->deleteObject(folder);
    ASSERT_TRUE(context()->save());
    reopen();
    const QList<Note *> notes = allNotes();
    ASSERT_EQ(notes.size(), 3);
    for (Note *note : notes)
        EXPECT_EQ(note->folder(), nullptr);
}

} // namespace
