/*
 * Checks printing of a text view at three levels: the document copy made for paper, the PDF
 * written from it, and the print dialog. Colours are set as attributes on the view's text storage
 * and looked for in the layout formats of the copy, then as pixels of a rendered page. The print
 * settings are one shared object, so the test that changes them also puts them back. The PDF test
 * needs two command line tools and is skipped when either is absent.
 */
#include "library/TextViewPrinting.h"

#include "platform/text/TextStorage.h"
#include "platform/text/TextView.h"
#include "platform/ui/PrintSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

class TextViewPrintingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(500, 400);
        m_view = new TextView(&m_window);
        m_view->resize(500, 400);
        m_view->setFont(QFont("DejaVu Sans", 14));
        // With their line ends the first two lines take 15 and 12 characters, so the third starts
        // at position 27, where the nine characters of the coloured range begin.
        m_view->setString(QString::fromUtf8("# Heading line\nplain words\nred words here ✓\n"));
        // Red foreground on "red words".
        m_view->textStorage().addAttribute(NSForegroundColorAttributeName, QColor(Qt::red),
                                           TextRange{27, 9});
        m_window.show();
    }

    QString pdf(const QString &name) const { return m_dir.filePath(name); }

    QWidget m_window;
    // Owned by m_window as its Qt parent, so the fixture never deletes it.
    TextView *m_view = nullptr;
    QTemporaryDir m_dir;
};

TEST_F(TextViewPrintingTest, CopyKeepsTheTextAndTheDrawnLooks)
{
    const std::unique_ptr<QTextDocument> copy = TextViewPrinting::printableCopy(*m_view);
    EXPECT_EQ(copy->toPlainText(), m_view->document()->toPlainText());
    EXPECT_EQ(copy->defaultFont(), m_view->document()->defaultFont());
    const QTextBlock red = copy->findBlock(27);
    // The colour is expected in the layout's format ranges, not in the characters' own formats.
    // Their starts count from the block, hence the block position added below.
    const QList<QTextLayout::FormatRange> formats = red.layout()->formats();
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(red.position() + formats.at(0).start, 27);
    EXPECT_EQ(formats.at(0).length, 9);
    EXPECT_EQ(formats.at(0).format.foreground().color(), QColor(Qt::red));
}

// The colour the layout formats of a document give the character at `position`.
QColor foregroundAt(const QTextDocument &document, int position)
{
    // Gives an invalid colour when no range with a foreground covers the position, which the
    // callers use to tell uncoloured text. Where several ranges cover it, the last one wins.
    const QTextBlock block = document.findBlock(position);
    QColor colour;
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        const int start = block.position() + range.start;
        if (start <= position && position < start + range.length &&
            range.format.hasProperty(QTextFormat::ForegroundBrush))
            colour = range.format.foreground().color();
    }
    return colour;
}

// Lines broken for display, at spaces and where they have none at other characters, are one
// line each on paper, with every character and the looks of the runs across their breaks and
// of the blocks never shown.
TEST(TextViewPrintingLongLines, ALineBrokenForDisplayIsOneLineWithItsLooks)
{
    // Seven and 26 share no factor, so the letters run through the whole alphabet before
    // repeating, and a lost or moved character would show in the text comparison.
    QString unspaced;
    for (int i = 0; unspaced.size() < 20000; ++i)
        unspaced += QChar(u'A' + (i * 7) % 26);
    QString words;
    while (words.size() < 20000)
        words += QStringLiteral("some words ");
    const QString text = QStringLiteral("Title\n") + unspaced + QLatin1Char('\n') + words +
                         QStringLiteral("\nend\n");
    TextView view;
    view.resize(500, 400);
    view.setString(text);
    view.show();
    ASSERT_GT(view.document()->blockCount(), 20) << "the long lines are broken for display";
    const int unspacedBreak = view.document()->findBlock(10000).position() - 1;
    const int wordsBreak = view.document()->findBlock(30000).position() - 1;
    for (const int at : {unspacedBreak, wordsBreak})
        view.textStorage().addAttribute(NSForegroundColorAttributeName, QColor(Qt::red),
                                        TextRange{at - 3, 6});

    const std::unique_ptr<QTextDocument> copy = TextViewPrinting::printableCopy(view);
    EXPECT_EQ(copy->toPlainText(), text);
    // Title, the two long lines, "end", and the empty block after the last line end.
    EXPECT_EQ(copy->blockCount(), 5);
    for (const int at : {unspacedBreak, wordsBreak}) {
        // The red run covers at - 3 to at + 2, so its neighbours on both sides must stay
        // uncoloured: joining the lines may neither shift nor widen it.
        EXPECT_FALSE(foregroundAt(*copy, at - 4).isValid()) << at;
        for (int i = at - 3; i < at + 3; ++i)
            EXPECT_EQ(foregroundAt(*copy, i), QColor(Qt::red)) << i;
        EXPECT_FALSE(foregroundAt(*copy, at + 3).isValid()) << at;
    }
}

// Printed to a PDF and drawn again: the words are there and the red run is red on paper.
TEST_F(TextViewPrintingTest, PrintsTheTextWithItsColours)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty() ||
        QStandardPaths::findExecutable("pdftoppm").isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed";
    // The writer is still alive when the tools read the file, so the PDF is complete only if
    // printTo has ended its painting.
    QPdfWriter writer(pdf("editor.pdf"));
    PrintSettings::shared().applyTo(writer);
    ASSERT_TRUE(TextViewPrinting::printTo(*m_view, writer));

    QProcess text;
    text.start("pdftotext", {pdf("editor.pdf"), "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(words.contains("# Heading line")) << words.toStdString();
    EXPECT_TRUE(words.contains(QString::fromUtf8("red words here ✓")));

    QProcess render;
    // With -singlefile the tool adds no page number, so the image is named page.png.
    render.start("pdftoppm",
                 {"-png", "-r", "50", "-singlefile", pdf("editor.pdf"), m_dir.filePath("page")});
    ASSERT_TRUE(render.waitForFinished(30000));
    const QImage page(m_dir.filePath("page.png"));
    ASSERT_FALSE(page.isNull());
    int red = 0;
    int dark = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // The bounds are loose because smoothed glyph edges at 50 dots per inch blend with the
            // paper; only the cores of the strokes need to count.
            red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            dark += c.red() < 90 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(dark, 20);
}

TEST_F(TextViewPrintingTest, PrintPanelIsASheetWithTheSharedPaper)
{
    // A copy by value, since shared() is changed in place on the next line.
    const PrintSettings saved = PrintSettings::shared();
    PrintSettings::shared().setPageLayout(
        QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10)));
    TextViewPrinting::print(*m_view);
    QPrintDialog *dialog = nullptr;
    // The dialog is looked up among the open windows, so print must return while it is still
    // showing.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QPrintDialog *>(w); d && d->isVisible())
            dialog = d;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), &m_window);
    EXPECT_EQ(dialog->printer()->pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(dialog->printer()->pageLayout().orientation(), QPageLayout::Landscape);
    // An empty file name means the output is bound for a printer, not a file.
    EXPECT_TRUE(dialog->printer()->outputFileName().isEmpty());
    dialog->reject();
    EXPECT_TRUE(PrintSettings::shared().paperSize().id() == QPageSize::A5);
    PrintSettings::shared() = saved;
}

} // namespace
