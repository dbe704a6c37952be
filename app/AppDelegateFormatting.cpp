// Formatting commands: always on the notes window's editor, never on the pad's.
#include "app/AppDelegate.h"

#include "editor/Autocomplete.h"
#include "editor/CTextView.h"
#include "editor/Lookup.h"

namespace {

// Matches text that starts with digits, a dot, one space and a visible character: "12. milk"
// matches, "1. " alone and "1.milk" do not. Any number is recognized, although toggleOrderedList()
// passes "1. " as its marker.
const QString kOrderedListPattern = QStringLiteral("^\\d+\\. \\S");
// All three Markdown bullets are recognized, so "- milk" and "+ milk" match as well as "* milk",
// the form that toggleUnorderedList() passes as its marker.
const QString kUnorderedListPattern = QStringLiteral("^[\\*\\+-] \\S");
const QString kBlockquotePattern = QStringLiteral("^> \\S");

} // namespace

// The callers below pass 1 to 6 for a heading and 0 for a plain paragraph. Without an editor the
// command does nothing, as with the other formatting commands here.
void AppDelegate::makeHeader(unsigned level)
{
    if (CTextView *view = noteTextView())
        Autocomplete::makeHeaderForSelectedLinesWithLevel(*view, level);
}

// The toggle's result is dropped here; toggleLinkMarkup() calls Autocomplete itself because it
// needs that result to place the caret.
void AppDelegate::toggleMarkup(const QString &prefix, const QString &suffix)
{
    if (CTextView *view = noteTextView())
        Autocomplete::toggleForMarkupPrefix(*view, prefix, suffix);
}

void AppDelegate::convertToH1(QObject *)
{
    makeHeader(1);
}
void AppDelegate::convertToH2(QObject *)
{
    makeHeader(2);
}
void AppDelegate::convertToH3(QObject *)
{
    makeHeader(3);
}
void AppDelegate::convertToH4(QObject *)
{
    makeHeader(4);
}
void AppDelegate::convertToH5(QObject *)
{
    makeHeader(5);
}
void AppDelegate::convertToH6(QObject *)
{
    makeHeader(6);
}
void AppDelegate::convertToParagraph(QObject *)
{
    makeHeader(0);
}

void AppDelegate::toggleStrong(QObject *)
{
    toggleMarkup(QStringLiteral("**"), QStringLiteral("**"));
}
void AppDelegate::toggleEmphasis(QObject *)
{
    toggleMarkup(QStringLiteral("*"), QStringLiteral("*"));
}
void AppDelegate::toggleUnderline(QObject *)
{
    toggleMarkup(QStringLiteral("_"), QStringLiteral("_"));
}
void AppDelegate::toggleStrikethrough(QObject *)
{
    toggleMarkup(QStringLiteral("~~"), QStringLiteral("~~"));
}
void AppDelegate::toggleHighlight(QObject *)
{
    toggleMarkup(QStringLiteral("=="), QStringLiteral("=="));
}
void AppDelegate::toggleInlineCode(QObject *)
{
    toggleMarkup(QStringLiteral("`"), QStringLiteral("`"));
}
// The opening and closing marks differ here, unlike in the toggles above, so their order in the
// call matters.
void AppDelegate::toggleComment(QObject *)
{
    toggleMarkup(QStringLiteral("<!--"), QStringLiteral("-->"));
}

void AppDelegate::toggleLinkMarkup(const QString &prefix)
{
    CTextView *view = noteTextView();
    // When the toggle returns false, the selection is left as it is, since there may be no new
    // parentheses to put the caret in.
    if (!view || !Autocomplete::toggleForMarkupPrefix(*view, prefix, QStringLiteral("]()")))
        return;
    // The wrapped text stays selected; the caret goes between the parentheses.
    const TextRange selection = view->selectedRange();
    // The 2 steps over "](". For "[word]()" the selection is at 1 with length 4, so the caret goes
    // to 1 + 4 + 2 = 7, just before the closing parenthesis. The longer image prefix needs no
    // other sum, because it has already moved the selection's location.
    view->setSelectedRange(TextRange{selection.location + selection.length + 2, 0});
}

void AppDelegate::toggleLink(QObject *)
{
    toggleLinkMarkup(QStringLiteral("["));
}
void AppDelegate::toggleImage(QObject *)
{
    toggleLinkMarkup(QStringLiteral("!["));
}

void AppDelegate::toggleOrderedList(QObject *)
{
    if (CTextView *view = noteTextView())
        Autocomplete::toggleBlockWithPattern(*view, kOrderedListPattern, QStringLiteral("1. "));
}

void AppDelegate::toggleUnorderedList(QObject *)
{
    if (CTextView *view = noteTextView())
        Autocomplete::toggleBlockWithPattern(*view, kUnorderedListPattern, QStringLiteral("* "));
}

void AppDelegate::toggleBlockquote(QObject *)
{
    if (CTextView *view = noteTextView())
        Autocomplete::toggleBlockWithPattern(*view, kBlockquotePattern, QStringLiteral("> "));
}

void AppDelegate::indent(QObject *)
{
    if (CTextView *view = noteTextView())
        Autocomplete::indentSelectedLinesWithPadding(*view, QStringLiteral("    "));
}

void AppDelegate::unindent(QObject *)
{
    if (CTextView *view = noteTextView())
        Autocomplete::unindentSelectedLines(*view);
}

// Starts a new paragraph at the caret. On an empty line a single line break is enough; anywhere
// else two go in, so that a blank line separates the paragraphs.
void AppDelegate::insertNewParagraph(QObject *)
{
    CTextView *view = noteTextView();
    if (!view)
        return;
    const TextRange selection = view->selectedRange();
    const QString text = view->string();
    const auto location = quint64(selection.location);
    const qint64 before = Lookup::locationOfFirstNewlineBefore(text, location);
    // At an empty caret the lookup is asked about location - 1, wrapping to 0 at the start.
    const quint64 after =
        Lookup::locationOfFirstNewlineAfter(text, location + quint64(selection.length) - 1);
    // True when one newline stands just before the caret and another right at it. In "ab\n\ncd"
    // with the caret at 3, before is 2 and after is 3, so one newline is inserted; with the caret
    // at 1 no newline precedes it and two are inserted.
    if (qint64(location) == before + 1 && location == after)
        view->insertNewline();
    else
        view->insertText(QStringLiteral("\n\n"));
}
