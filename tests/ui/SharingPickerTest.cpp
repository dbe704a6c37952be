/*
 * Checks the menu of sharing services and what each one does with a list of text items: mail,
 * clipboard and text file. SharingPicker::text() is the common reference for all three, and the
 * copy test pins its exact form. Mail is caught by a URL handler that the fixture installs for the
 * mailto scheme, so no mail program starts.
 */
#include "platform/ui/SharingPicker.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

// Stands in for the desktop's mail handler.
class MailHandler : public QObject {
    Q_OBJECT
public slots:
    // QDesktopServices finds this by its name, so it must remain an invokable slot called "open"
    // that takes a QUrl.
    void open(const QUrl &url) { urls.append(url); }

public:
    QList<QUrl> urls;
};

class SharingPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(400, 300);
        m_button = new QPushButton("Share", &m_window);
        m_button->setGeometry(200, 20, 60, 24);
        m_window.show();
        QDesktopServices::setUrlHandler("mailto", &m_mail, "open");
    }
    // The handler is registered for the whole process, so it has to go before m_mail is destroyed.
    void TearDown() override { QDesktopServices::unsetUrlHandler("mailto"); }

    // Finds the action by its object name; the result is null if the menu has no such action, and
    // the callers use it unchecked.
    QAction *service(SharingPicker &picker, const char *name)
    {
        return picker.menu()->findChild<QAction *>(name);
    }

    // The line break, the non-ASCII tick, "&" and "%" would all damage a mail URL that is not
    // encoded properly. The repeated separator shows that duplicates are kept.
    const QStringList m_items{QString::fromUtf8("First note ✓\nsecond line"),
                              "==========", "Fish & chips 100%", "=========="};
    QWidget m_window;
    QPushButton *m_button = nullptr;
    MailHandler m_mail;
    QTemporaryDir m_dir;
};

TEST_F(SharingPickerTest, MenuOpensBelowTheRect)
{
    SharingPicker picker(m_items);
    picker.showRelativeToRect(m_button->rect(), m_button, Qt::BottomEdge);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return picker.menu()->isVisible(); }));
    // bottomLeft() is the last row inside the button, 23 of 24, so the menu starts one pixel
    // further down.
    const QPoint below = m_button->mapToGlobal(m_button->rect().bottomLeft());
    EXPECT_EQ(picker.menu()->geometry().left(), below.x());
    EXPECT_EQ(picker.menu()->geometry().top(), below.y() + 1);
    for (const char *name : {"mail", "copy", "file"})
        EXPECT_TRUE(service(picker, name)->isEnabled()) << name;
    picker.menu()->hide();
}

TEST_F(SharingPickerTest, NoItemsDisableEveryService)
{
    SharingPicker picker({});
    picker.showRelativeToRect(QRect(), m_button, Qt::BottomEdge);
    for (const char *name : {"mail", "copy", "file"})
        EXPECT_FALSE(service(picker, name)->isEnabled()) << name;
    picker.menu()->hide();
}

TEST_F(SharingPickerTest, MailGetsTheItemsAsItsBody)
{
    SharingPicker picker(m_items);
    QSignalSpy chosen(&picker, &SharingPicker::didChooseSharingService);
    // The menu has not been opened here: the actions exist and work from construction on.
    service(picker, "mail")->trigger();
    ASSERT_EQ(m_mail.urls.size(), 1);
    const QUrl url = m_mail.urls.at(0);
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(QUrlQuery(url).queryItemValue("body", QUrl::FullyDecoded),
              SharingPicker::text(m_items));
    EXPECT_EQ(chosen.value(0).value(0).toString(), "mail");
}

TEST_F(SharingPickerTest, CopyPutsTheItemsOnTheClipboard)
{
    SharingPicker picker(m_items);
    service(picker, "copy")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), SharingPicker::text(m_items));
    // Items are joined by one line break with none at the end, and a break inside an item stays as
    // it is.
    EXPECT_EQ(
        SharingPicker::text(m_items),
        QString::fromUtf8("First note ✓\nsecond line\n==========\nFish & chips 100%\n=========="));
}

TEST_F(SharingPickerTest, SaveAsTextFileWritesUtf8)
{
    SharingPicker picker(m_items);
    picker.showRelativeToRect(m_button->rect(), m_button, Qt::BottomEdge);
    service(picker, "file")->trigger();
    ASSERT_NE(picker.savePanel(), nullptr);
    QFileDialog *dialog = picker.savePanel()->dialog();
    // The picker was given the button, yet the sheet belongs to the window that holds it.
    EXPECT_EQ(dialog->parentWidget(), &m_window);
    dialog->selectFile(m_dir.filePath("shared"));
    QMetaObject::invokeMethod(dialog, "accept");
    // The name was chosen without a suffix, so the panel has to add ".txt".
    QFile file(m_dir.filePath("shared.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), SharingPicker::text(m_items));
}

} // namespace

#include "SharingPickerTest.moc"
