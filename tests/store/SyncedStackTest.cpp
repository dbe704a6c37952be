/*
 * Runs two stacks in one process against a shared sync folder and follows saved notes from one to
 * the other. A save on one side is carried by the sync engines and imported on the other, so the
 * tests wait for the texts or for the number of announcements instead of expecting them at once.
 * That number is a total for both stacks.
 */
#include "store/PersistentStack.h"

#include "platform/foundation/Defaults.h"
#include "platform/recordstore/FetchRequest.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/SyncEngine.h"
#include "store/Note.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Two stacks with data folders of their own and one sync folder, as on two computers.
class SyncedStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the stacks are built, since they get a sync engine only with a usable folder.
        // The assertion below catches the case where they got none.
        Defaults::standard().setString(m_container.path(), "syncFolderPath");
        m_a = std::make_unique<PersistentStack>(m_aData.path());
        m_b = std::make_unique<PersistentStack>(m_bData.path());
        ASSERT_TRUE(m_a->syncEngine() && m_b->syncEngine());
        m_token = NotificationCenter::defaultCenter().addObserver(
            "kiCloudDataChanged", nullptr, nullptr, [this](const Notification &n) {
                EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                EXPECT_FALSE(n.object.isValid());
                ++m_announcements;
            });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(m_token);
        // The stacks go while the default and the temporary folders they work on still exist.
        m_a.reset();
        m_b.reset();
        Defaults::standard().removeObjectForKey("syncFolderPath");
    }

    // Sorted so that comparisons do not depend on fetch order. A failed fetch counts as no notes,
    // so a condition being waited for just stays false.
    static QStringList texts(PersistentStack &stack)
    {
        QStringList result;
        const auto notes = stack.managedObjectContext()->executeFetchRequest(FetchRequest("Note"));
        for (ManagedObject *n : notes.value_or(QList<ManagedObject *>{}))
            result.append(qobject_cast<Note *>(n)->noteText());
        std::sort(result.begin(), result.end());
        return result;
    }
    static Note *newNote(PersistentStack &stack, const QString &text)
    {
        auto *note = qobject_cast<Note *>(
            stack.managedObjectContext()->insertNewObjectForEntityForName("Note"));
        note->setNoteText(text);
        return note;
    }
    static bool save(PersistentStack &stack) { return stack.managedObjectContext()->save(); }

    QTemporaryDir m_container;
    QTemporaryDir m_aData;
    QTemporaryDir m_bData;
    std::unique_ptr<PersistentStack> m_a;
    std::unique_ptr<PersistentStack> m_b;
    ObserverToken m_token = 0;
    // Both stacks add to it, so an engine that imported its own stack's changes again would push
    // it past the expected values.
    int m_announcements = 0;
};

TEST_F(SyncedStackTest, ASavedNoteShowsOnTheOtherStackWithOneAnnouncement)
{
    Note *note = newNote(*m_a, "Hello from A");
    ASSERT_TRUE(save(*m_a));
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return texts(*m_b) == QStringList{"Hello from A"}; }, 10000));
    // Waited for separately from the text, so the test does not assume which of the two comes
    // first.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m_announcements == 1; }));
    // Looking again finds nothing new to announce.
    m_b->syncEngine()->scanNow();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_announcements, 1);

    // Edits the same note. The expected list keeps one entry, so the change must arrive as an
    // update and not as a second note.
    note->setNoteText("Hello from A, edited");
    ASSERT_TRUE(save(*m_a));
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return texts(*m_b) == QStringList{"Hello from A, edited"}; }, 10000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m_announcements == 2; }));
}

TEST_F(SyncedStackTest, AnUnsavedEditWinsOverAnImportAndTheImportedTextIsKept)
{
    Note *note = newNote(*m_a, "Shared");
    ASSERT_TRUE(save(*m_a));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m_announcements == 1; }, 10000));
    const auto found = m_b->managedObjectContext()->executeFetchRequest(FetchRequest("Note"));
    ASSERT_TRUE(found && found->size() == 1);
    auto *there = qobject_cast<Note *>(found->first());

    there->setNoteText("Shared, typed on B"); // not saved yet
    // Saved only after B's edit was typed, so the import meets an unsaved value on B.
    note->setNoteText("Shared, saved on A");
    ASSERT_TRUE(save(*m_a));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m_announcements == 2; }, 10000));
    EXPECT_EQ(there->noteText(), "Shared, typed on B");
    // B's save comes after the import, so the text that won there is written and can travel back
    // to A.
    ASSERT_TRUE(save(*m_b));

    // In sorted order, "C" before "S". The copy's first line names the text that won and its
    // second line holds the text that lost, so neither edit disappears.
    const QStringList expected{
        QString::fromUtf8("Conflicting copy of \u201cShared, typed on B\u201d\nShared, saved on A"),
        "Shared, typed on B"};
    EXPECT_EQ(texts(*m_b), expected) << "the copy is made on B, whose edit won";
    // A ends with the same two notes, so its own saved text in the original note gives way to B's.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return texts(*m_a) == expected; }, 10000))
        << texts(*m_a).join(" | ").toStdString();
}

} // namespace
