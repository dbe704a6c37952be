/*
 * Takes a save sheet through its life: shown on a window, then accepted or cancelled, with the
 * outcome handed to a completion callback. The tests act on the QFileDialog directly in place of a
 * user. The fixture collects the responses, so a test can tell a callback that ran once from one
 * that ran twice or not at all.
 */
#include "platform/ui/SavePanel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

class SavePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(300, 200);
        m_window.show();
        m_panel.setAllowedFileType("pdf", "PDF");
        m_panel.setNameFieldStringValue("Report");
    }

    void begin()
    {
        m_panel.beginSheetModalForWindow(&m_window, [this](SavePanel::Response response) {
            m_responses.append(response);
            // The dialog may already be gone when the callback runs; a null dialog counts as not
            // shown.
            m_dialogShownAtCompletion = m_panel.dialog() && m_panel.dialog()->isVisible();
        });
    }

    QWidget m_window;
    SavePanel m_panel;
    QList<SavePanel::Response> m_responses;
    // Starts true, so the check for false can only pass once the callback has run.
    bool m_dialogShownAtCompletion = true;
    QTemporaryDir m_dir;
};

TEST_F(SavePanelTest, ShowsAWindowModalSheetAndReturnsAtOnce)
{
    begin();
    QFileDialog *dialog = m_panel.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), &m_window);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"PDF (*.pdf)"});
    EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith("/Report.pdf"));
    EXPECT_TRUE(m_responses.isEmpty());
}

TEST_F(SavePanelTest, OkEndsWithThePathAfterThePanelHasGone)
{
    begin();
    m_panel.dialog()->selectFile(m_dir.filePath("out"));
    // accept() is protected in QFileDialog, so it is called by name through the meta-object;
    // reject() is public.
    QMetaObject::invokeMethod(m_panel.dialog(), "accept");
    ASSERT_EQ(m_responses, QList{SavePanel::OK});
    EXPECT_FALSE(m_dialogShownAtCompletion);
    EXPECT_EQ(m_panel.path(), m_dir.filePath("out.pdf"));
}

TEST_F(SavePanelTest, CancelEndsWithoutAPath)
{
    begin();
    m_panel.dialog()->reject();
    ASSERT_EQ(m_responses, QList{SavePanel::Cancel});
    EXPECT_TRUE(m_panel.path().isEmpty());
    EXPECT_EQ(m_panel.dialog(), nullptr);
}

TEST_F(SavePanelTest, ShowingItAgainWhileUpDoesNothing)
{
    begin();
    QFileDialog *first = m_panel.dialog();
    begin();
    EXPECT_EQ(m_panel.dialog(), first);
    first->reject();
    // One response for two begin() calls: the second one did not queue its callback.
    EXPECT_EQ(m_responses.size(), 1);
}

} // namespace
