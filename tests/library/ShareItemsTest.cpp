/*
 * Checks how selected note rows become the strings to share. Each test passes row numbers and the
 * fixture's five notes to forRows and compares the whole list, where a note's text is followed by
 * its own separator. The order of the rows passed in must not matter.
 */
#include "library/ShareItems.h"

#include "platform/foundation/Log.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "store/Note.h"
#include "store/PersistentStack.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

class ShareItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_stack = std::make_unique<PersistentStack>(m_dir.path());
        for (const char *text : {"zero", "one\nline", "two ✓", "three", ""}) {
            auto *note = qobject_cast<Note *>(
                m_stack->managedObjectContext()->insertNewObjectForEntityForName("Note"));
            note->setNoteText(QString::fromUtf8(text));
            m_notes.append(note);
        }
    }

    // Declared before the stack so that it is destroyed after it, since members go in reverse
    // order.
    QTemporaryDir m_dir;
    std::unique_ptr<PersistentStack> m_stack;
    QList<Note *> m_notes;
};

TEST_F(ShareItemsTest, TextsAndSeparatorsInAscendingRowOrder)
{
    Log::Capture log;
    const QStringList items = ShareItems::forRows({3, 0, 2}, m_notes);
    EXPECT_EQ(items, (QStringList{"zero", "==========", QString::fromUtf8("two ✓"),
                                  "==========", "three", "=========="}));
    EXPECT_EQ(log.lines(), (QStringList{"0", "2", "3"}));
}

TEST_F(ShareItemsTest, EmptyNoteStillGivesItsSeparator)
{
    EXPECT_EQ(ShareItems::forRows({4}, m_notes), (QStringList{"", "=========="}));
}

TEST_F(ShareItemsTest, NoRowsGiveNoItems)
{
    EXPECT_TRUE(ShareItems::forRows({}, m_notes).isEmpty());
}

TEST_F(ShareItemsTest, RowsWithoutANoteAreSkipped)
{
    // The notes are rows 0 to 4, so 7 and -1 drop out, and the repeated 1 counts once.
    EXPECT_EQ(ShareItems::forRows({7, 1, 1, -1}, m_notes),
              (QStringList{"one\nline", "=========="}));
}

} // namespace
