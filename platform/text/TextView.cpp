#include "platform/text/TextView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/text/DocumentBuild.h"
#include "platform/text/DocumentLayout.h"
#include "platform/text/ExactText.h"
#include "platform/text/LineRanges.h"
#include "platform/text/SlicedInsert.h"
#include "platform/text/SlicedLoad.h"
#include "platform/text/SteadyScrollBar.h"
#include "platform/text/TextBufferKeeper.h"
#include "platform/text/TextStorage.h"
#include "platform/text/TextStoragePrivate.h"

#include <QApplication>
#include <QBasicTimer>
#include <QCursor>
#include <QDesktopServices>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <cmath>
#include <optional>

struct TextView::Private {
    std::unique_ptr<TextStorage> storage;
    DocumentLayout *layout = nullptr; // the document's
    TextBufferKeeper text;            // the exact text, kept in step with the document
    quint64 changeCount = 0;
    TextViewDelegate *delegate = nullptr;

    bool fillingDocument = false; // the document changes, the exact text does not
    // The last units of `text` that are not in the document shown yet (SlicedLoad), the build
    // of the document that holds them all, and the edits made meanwhile.
    qsizetype unloaded = 0;
    std::unique_ptr<DocumentBuild> build;
    std::vector<SlicedLoad::Edit> editsWhileLoading;
    // A plain editor, never shown, that lays out each document to be built while it is still
    // empty. Its layout then counts as another view's, at a width past any view's, so that
    // showing the filled document does not lay out each of its blocks again.
    std::unique_ptr<QPlainTextEdit> buildPinner;
    // A long text going in a slice at a time, with its attributes, whether the caret goes
    // after it and whether another edit came between its slices; the keys held until it is in.
    struct PendingInsert {
        PendingInsert(QTextCursor cursor, QString text, int attributes)
            : slices(std::move(cursor), std::move(text)), attributesId(attributes)
        {}
        SlicedInsert slices;
        int attributesId;
        bool caretAfter = false;
        bool interrupted = false;
    };
    std::optional<PendingInsert> slicedInsert;
    bool insertingSlice = false;
    std::vector<std::unique_ptr<QKeyEvent>> heldKeys;
    QBasicTimer sliceTimer;
    bool changePending = false;
    bool editing = false;
    bool markedText = false;
    bool quoteSubstitution = false;
    int insertAttributesId = -1; // attributes of the next inserted text; -1: typing attributes

    QSizeF inset;
    QColor insertionPointColor;
    TextAttributes selectedTextAttributes;
    TextAttributes linkTextAttributes;
    TextAttributes typingAttributes;
    QStringList draggedTypes{NSPasteboardTypeString, NSFilenamesPboardType};

    QCursor defaultCursor;
    std::optional<QString> pressedLink;
    QPoint pressPosition;

    QBasicTimer caretTimer; // blinks the caret drawn in the insertion-point colour
    bool caretShown = true;

    // Set while a key or the mouse moves the caret: such a caret never rests inside CR LF.
    bool userMove = false;
    bool movingForward = false;

    bool isInsideCrLf(qsizetype p) const
    {
        return p > 0 && p < text.size() && text.at(p - 1) == u'\r' && text.at(p) == u'\n';
    }
};

namespace {

// Whether the last line of `block`, drawn from `top`, comes near `exposed`: within a line's
// height, for a unit drawn in a taller font than the line's.
bool lastLineMeets(const QTextBlock &block, qreal top, const QRect &exposed)
{
    const QTextLayout *layout = block.layout();
    if (layout->lineCount() == 0)
        return false;
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    const qreal lineTop = top + last.y();
    return lineTop - last.height() <= exposed.bottom() + 1 &&
           lineTop + 2 * last.height() >= exposed.top();
}

// The position just past the grapheme drawn after `block` (ExactText::graphemeDrawnAfter()),
// whose units after the first begin the next block; -1 when none is drawn there.
int endOfGraphemeDrawnAfter(const QTextBlock &block)
{
    const qsizetype drawn = ExactText::graphemeDrawnAfter(block).size();
    return drawn == 0 ? -1 : block.position() + block.length() - 1 + int(drawn);
}

QCursor cursorFromValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QCursor)
        return value.value<QCursor>();
    return QCursor(Qt::CursorShape(value.toInt()));
}

} // namespace

TextView::TextView(QWidget *parent) : QPlainTextEdit(parent), d(std::make_unique<Private>())
{
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical));
    setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal));
    d->storage = std::make_unique<TextStorage>(*this);
    showDocument(newDocument());
    // A text set is copied once the view is edited; until then it shares its giver's buffer.
    d->text.setEditing(false);
    d->defaultCursor = viewport()->cursor();
    viewport()->setMouseTracking(true);
    setAcceptDrops(true);

    const QPalette p = palette();
    d->selectedTextAttributes = {
        {NSBackgroundColorAttributeName, p.color(QPalette::Active, QPalette::Highlight)},
        {NSForegroundColorAttributeName, p.color(QPalette::Active, QPalette::HighlightedText)}};
    d->linkTextAttributes = {
        {NSForegroundColorAttributeName, p.color(QPalette::Active, QPalette::Link)},
        {NSUnderlineStyleAttributeName, UnderlineStyleSingle},
        {NSCursorAttributeName, int(Qt::PointingHandCursor)}};

    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { selectionMoved(); });
}

TextView::~TextView()
{
    // The document, a child, is destroyed after this body: it must not call back into us.
    disconnect(document(), nullptr, this, nullptr);
}

// A new empty document with this view's layout, set up as the one shown.
std::unique_ptr<QTextDocument> TextView::newDocument()
{
    auto document = std::make_unique<QTextDocument>();
    auto *layout = new DocumentLayout(document.get());
    document->setDocumentLayout(layout);
    layout->setFormatsProvider([this, layout](const QTextBlock &block) {
        // Handed to the layout at once, as every change of formats is.
        const int position = block.position();
        if (d->storage->d->renderBlock(block, position))
            layout->document()->markContentsDirty(position, block.length());
    });
    layout->setCharacterFormatProvider(
        [this](int position) { return d->storage->d->formatAt(position); });
    if (d->layout)
        takeOverSettings(*document);
    return document;
}

// Gives `document`, not shown yet, the settings of the document shown.
void TextView::takeOverSettings(QTextDocument &document) const
{
    QTextDocument *shown = this->document();
    document.setDefaultFont(shown->defaultFont());
    document.setDocumentMargin(shown->documentMargin());
    document.setDefaultTextOption(shown->defaultTextOption());
    document.setUseDesignMetrics(shown->useDesignMetrics());
    auto *layout = static_cast<DocumentLayout *>(document.documentLayout());
    layout->setCursorWidth(d->layout->cursorWidth());
    layout->setWidth(d->layout->width());
}

// Shows `document` in place of the one shown, which is thrown away.
void TextView::showDocument(std::unique_ptr<QTextDocument> document)
{
    QTextDocument *old = this->document();
    // The base class's own first document is deleted as it lets go of it.
    const bool ours = old->parent() == this;
    disconnect(old, nullptr, this, nullptr);
    document->setParent(this);
    d->layout = static_cast<DocumentLayout *>(document->documentLayout());
    connect(document.get(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) {
                documentChanged(position, removed, added);
            });
    connect(document.get(), &QTextDocument::contentsChanged, this, [this] {
        // A text inserted in slices is one change, told once it is all in.
        if (d->changePending && !d->slicedInsert) {
            d->changePending = false;
            announceChange();
        }
    });
    setDocument(document.release());
    if (!ours)
        return;
    std::unique_ptr<QTextDocument> thrown(old);
    thrown->setParent(nullptr);
    if (thrown->characterCount() > SlicedLoad::SlicedLength)
        DocumentBuild::dispose(std::move(thrown));
}

// Starts filling a document with the whole text, to be shown in place of its first lines.
void TextView::buildWholeDocument()
{
    std::unique_ptr<QTextDocument> whole = newDocument();
    whole->setUndoRedoEnabled(false);
    if (!d->buildPinner) {
        d->buildPinner = std::make_unique<QPlainTextEdit>();
        d->buildPinner->viewport()->resize(1 << 20, 1);
    }
    // Detached first, so that the pinner lays out none of its blocks.
    static_cast<DocumentLayout *>(whole->documentLayout())->beginDetachedFill();
    d->buildPinner->setDocument(whole.get());
    d->buildPinner->setDocument(nullptr);
    d->build = std::make_unique<DocumentBuild>(std::move(whole), d->text.text(), this,
                                               [this] { showWholeDocument(); });
}

// Shows the document built with the whole text, with the edits made meanwhile as its undo
// steps, the selection and the lines on screen where they were.
void TextView::showWholeDocument()
{
    std::unique_ptr<QTextDocument> whole = d->build->take();
    d->build.reset();
    takeOverSettings(*whole);
    static_cast<DocumentLayout *>(whole->documentLayout())->endDetachedFill();
    const int anchor = textCursor().anchor();
    const int position = textCursor().position();
    const int topPosition = firstVisibleBlock().position();
    const bool scrolled = verticalScrollBar()->value() > 0;
    const int horizontal = horizontalScrollBar()->value();
    const bool modified = document()->isModified();
    d->fillingDocument = true;
    showDocument(std::move(whole));
    QTextDocument *doc = document();
    SlicedLoad::makeAsUndoSteps(*doc, d->editsWhileLoading);
    d->editsWhileLoading.clear();
    d->unloaded = 0;
    d->fillingDocument = false;
    doc->setModified(modified);
    QTextCursor restored(doc);
    restored.setPosition(anchor);
    restored.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(restored);
    verticalScrollBar()->setValue(scrolled ? doc->findBlock(topPosition).firstLineNumber() : 0);
    horizontalScrollBar()->setValue(horizontal);
}

// --- Text and selection

QString TextView::string() const
{
    // The whole text: a long insertion under way goes in first.
    const_cast<TextView *>(this)->finishInsertingSlices();
    return d->text.handOut();
}

qsizetype TextView::length() const
{
    return d->text.size();
}

quint64 TextView::changeCount() const
{
    return d->changeCount;
}

void TextView::setString(QString string)
{
    finishInsertingSlices();
    d->build.reset();
    d->unloaded = 0;
    d->editsWhileLoading.clear();
    // Clearing a large document takes tens of milliseconds: a new one takes its place.
    if (document()->characterCount() > SlicedLoad::SlicedLength)
        showDocument(newDocument());
    QTextDocument *doc = document();
    d->fillingDocument = true;
    doc->setUndoRedoEnabled(false);
    // Clearing a document edit by edit would take longer than loading it.
    doc->clear();
    // A buffer that the giver still shares is copied off the main thread once the view has
    // the focus.
    d->text.setText(std::move(string));
    const QString &text = d->text.text();
    const qsizetype first = text.size() > SlicedLoad::SlicedLength
                                ? SlicedLoad::sliceEnd(text, 0, SlicedLoad::FirstSliceLength)
                                : text.size();
    {
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        ExactText::insert(cursor, first == text.size() ? text : text.left(first));
        cursor.endEditBlock();
    }
    d->unloaded = text.size() - first;
    if (d->unloaded > 0)
        buildWholeDocument();
    else
        doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    d->fillingDocument = false;
    d->changePending = false;
    ++d->changeCount;
    d->text.unshare();
    d->markedText = false;
    d->storage->d->reset(d->text.size());
    d->storage->d->renderBlocks(0, 0); // the first block survives the load with its formats
    setTextCursor(QTextCursor(doc));
    // Placing the caret scrolls it into view; a view not shown yet has a size that is not its
    // own, and would keep the first lines scrolled away.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

bool TextView::isLoading() const
{
    return d->unloaded > 0;
}

bool TextView::isInsertingInSlices() const
{
    return d->slicedInsert.has_value();
}

void TextView::finishLoading()
{
    if (d->build)
        showWholeDocument();
}

TextRange TextView::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void TextView::setSelectedRange(TextRange range)
{
    const TextRange r = clampedRange(range, length());
    if (r.end() > length() - d->unloaded)
        finishLoading();
    QTextCursor cursor = textCursor();
    cursor.setPosition(int(r.location));
    cursor.setPosition(int(r.end()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// --- Edits

void TextView::insertText(const QString &text)
{
    insertText(text, {TextRange::NotFound, 0});
}

void TextView::insertText(const QString &text, TextRange replacementRange)
{
    const TextRange range =
        replacementRange.location == TextRange::NotFound ? selectedRange() : replacementRange;
    if (!shouldChangeTextInRange(range, text))
        return;
    replace(range, text, -1);
    if (d->slicedInsert) {
        // Until the text is all in, the caret and the lines shown stay where it goes in.
        d->slicedInsert->caretAfter = true;
        setSelectedRange({range.location, 0});
        ensureCursorVisible();
        return;
    }
    setSelectedRange({range.location + text.size(), 0});
    ensureCursorVisible();
}

void TextView::insertNewline()
{
    insertText(QStringLiteral("\n"));
}

bool TextView::shouldChangeTextInRange(TextRange range, const QString &replacement)
{
    Q_UNUSED(replacement);
    if (isReadOnly() || range.location < 0 || range.length < 0 || range.end() > length())
        return false;
    if (!d->editing)
        beginEditing();
    return true;
}

void TextView::replaceCharactersInRange(TextRange range, const QString &text)
{
    const TextRange r = clampedRange(range, length());
    int id = -1;
    if (r.length > 0 || r.location > 0) {
        const qsizetype from = r.length > 0 ? r.location : r.location - 1;
        id = d->storage->d->table.intern(d->storage->attributesAtIndex(from));
    }
    replace(r, text, id);
}

void TextView::replace(TextRange range, const QString &text, int attributesId)
{
    finishInsertingSlices();
    // A long text made again in the whole document as an undo step would block.
    if (range.end() > length() - d->unloaded || text.size() > SlicedInsert::SlicedLength)
        finishLoading();
    QTextCursor cursor(document());
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    d->insertAttributesId = attributesId;
    if (text.size() > SlicedInsert::SlicedLength) {
        d->slicedInsert.emplace(cursor, text, attributesId);
        d->sliceTimer.start(0, this);
        insertNextSlice(false);
    } else {
        cursor.beginEditBlock();
        ExactText::insert(cursor, text);
        cursor.endEditBlock();
    }
    d->insertAttributesId = -1;
}

void TextView::insertNextSlice(bool all)
{
    // An undo between two slices took back the slices in: the rest is not wanted.
    if (d->slicedInsert->interrupted && document()->isRedoAvailable()) {
        endInsertingSlices();
        return;
    }
    const int start = d->slicedInsert->slices.cursor().position();
    const bool shown = start <= cursorForPosition(QPoint(0, viewport()->height())).position();
    d->insertAttributesId = d->slicedInsert->attributesId;
    d->insertingSlice = true;
    bool done = false;
    {
        // The layout would repaint the whole screen for every slice that adds lines, though
        // most go in below it.
        const QSignalBlocker quiet(d->layout);
        done = d->slicedInsert->slices.insertNext(all, !d->slicedInsert->interrupted);
    }
    d->insertingSlice = false;
    d->insertAttributesId = -1;
    emit d->layout->documentSizeChanged(d->layout->documentSize());
    if (shown)
        viewport()->update();
    d->slicedInsert->interrupted = false;
    if (done)
        endInsertingSlices();
}

void TextView::finishInsertingSlices()
{
    // Asked from within a slice's own change, the text so far is the text.
    if (d->slicedInsert && !d->insertingSlice)
        insertNextSlice(true);
}

// Places the caret after the text inserted when asked, tells the change, and types the keys
// held meanwhile.
void TextView::endInsertingSlices()
{
    const QTextCursor end = d->slicedInsert->slices.cursor();
    const bool caretAfter = d->slicedInsert->caretAfter;
    d->slicedInsert.reset();
    d->sliceTimer.stop();
    if (caretAfter) {
        setTextCursor(end);
        ensureCursorVisible();
    }
    if (d->changePending) {
        d->changePending = false;
        announceChange();
    }
    const std::vector<std::unique_ptr<QKeyEvent>> keys = std::move(d->heldKeys);
    d->heldKeys.clear();
    for (const std::unique_ptr<QKeyEvent> &key : keys)
        keyPressEvent(key.get());
}

bool TextView::hasMarkedText() const
{
    return d->markedText;
}

bool TextView::isAutomaticQuoteSubstitutionEnabled() const
{
    return d->quoteSubstitution;
}

void TextView::setAutomaticQuoteSubstitutionEnabled(bool enabled)
{
    d->quoteSubstitution = enabled;
}

void TextView::documentChanged(int position, int removed, int added)
{
    if (d->fillingDocument)
        return;
    QTextDocument *doc = document();
    const qsizetype oldLength = d->text.size();
    const qsizetype oldLoaded = oldLength - d->unloaded;
    // A change that reaches the document's final block break counts it on both sides.
    const qsizetype excess = std::max<qsizetype>(0, qsizetype(position) + removed - oldLoaded);
    const qsizetype r = removed - excess;
    const qsizetype a = added - excess;
    if (r < 0 || a < 0 || oldLoaded - r + a != doc->characterCount() - 1) {
        Log::write(QStringLiteral("TextView: lost track of an edit; text read again"));
        d->text.setText(ExactText::readAll(*doc) +
                        d->text.mid(oldLength - d->unloaded, d->unloaded));
        d->editsWhileLoading.clear();
        // A build under way holds the text as it was.
        if (d->build)
            buildWholeDocument();
        ++d->changeCount;
        d->storage->d->reset(d->text.size());
        d->storage->d->renderBlocks(0, d->text.size());
        d->changePending = true;
        return;
    }
    const QString inserted = ExactText::read(*doc, position, a);
    if (r == a && d->text.matches(position, inserted))
        return; // formats changed, characters did not
    if (d->slicedInsert && !d->insertingSlice)
        d->slicedInsert->interrupted = true;
    if (d->unloaded > 0) {
        d->editsWhileLoading.push_back({position, d->text.mid(position, r), inserted});
        // Typing goes first: the build waits for a pause.
        d->build->holdOff();
    }
    d->text.replace(position, r, inserted);
    ++d->changeCount;
    const int id = d->insertAttributesId >= 0 ? d->insertAttributesId
                                              : d->storage->d->table.intern(d->typingAttributes);
    d->storage->d->textReplaced(position, r, a, id);
    d->changePending = true;
}

void TextView::announceChange()
{
    if (!d->editing)
        beginEditing();
    post(NSTextDidChangeNotification, &TextViewDelegate::textDidChange);
    emit textDidChange();
}

void TextView::beginEditing()
{
    d->editing = true;
    post(NSTextDidBeginEditingNotification, &TextViewDelegate::textDidBeginEditing);
}

void TextView::endEditing()
{
    if (!d->editing)
        return;
    d->editing = false;
    post(NSTextDidEndEditingNotification, &TextViewDelegate::textDidEndEditing);
}

void TextView::post(const QString &name, void (TextViewDelegate::*tell)(const Notification &))
{
    const Notification notification{name, QVariant::fromValue(static_cast<QObject *>(this)), {}};
    NotificationCenter::defaultCenter().post(notification);
    if (d->delegate)
        (d->delegate->*tell)(notification);
}

void TextView::selectionMoved()
{
    QTextCursor cursor = textCursor();
    if (d->userMove && !cursor.hasSelection() && d->isInsideCrLf(cursor.position())) {
        // CR LF is one line end: step over it, or stop before it.
        cursor.setPosition(cursor.position() + (d->movingForward ? 1 : -1));
        setTextCursor(cursor); // comes back here
        return;
    }
    // Text typed next to a stand-in would take over its format.
    if (!cursor.hasSelection() && ExactText::isStandInFormat(cursor.charFormat()))
        setCurrentCharFormat(QTextCharFormat());
    const qsizetype start = cursor.selectionStart();
    d->typingAttributes = d->storage->attributesAtIndex(start > 0 ? start - 1 : 0);
    d->caretShown = true;
}

// --- Attributes and look

TextStorage &TextView::textStorage()
{
    return *d->storage;
}

const TextStorage &TextView::textStorage() const
{
    return *d->storage;
}

void TextView::setFont(const QFont &font)
{
    QPlainTextEdit::setFont(font);
    d->typingAttributes.insert(NSFontAttributeName, font);
    d->storage->setFont(font);
}

QSizeF TextView::textContainerInset() const
{
    return d->inset;
}

void TextView::setTextContainerInset(QSizeF inset)
{
    d->inset = inset;
    document()->setDocumentMargin(inset.width());
    const int extra = std::max(0, qRound(inset.height() - inset.width()));
    setViewportMargins(0, extra, 0, extra);
}

QColor TextView::backgroundColor() const
{
    return palette().color(QPalette::Base);
}

void TextView::setBackgroundColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

QColor TextView::textColor() const
{
    return palette().color(QPalette::Text);
}

void TextView::setTextColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

QColor TextView::insertionPointColor() const
{
    return d->insertionPointColor.isValid() ? d->insertionPointColor : textColor();
}

void TextView::setInsertionPointColor(const QColor &color)
{
    d->insertionPointColor = color;
    // The built-in caret inverts what lies under it; a coloured one is drawn here instead.
    setCursorWidth(color.isValid() ? 0 : 1);
    if (color.isValid() && hasFocus())
        restartCaret();
    viewport()->update();
}

TextAttributes TextView::selectedTextAttributes() const
{
    return d->selectedTextAttributes;
}

void TextView::setSelectedTextAttributes(const TextAttributes &attributes)
{
    d->selectedTextAttributes = attributes;
    QPalette p = palette();
    const QVariant background = attributes.value(NSBackgroundColorAttributeName);
    const QVariant foreground = attributes.value(NSForegroundColorAttributeName);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        if (background.canConvert<QColor>())
            p.setColor(group, QPalette::Highlight, background.value<QColor>());
        // Without a foreground the selected text keeps the text colour.
        p.setColor(group, QPalette::HighlightedText,
                   foreground.canConvert<QColor>() ? foreground.value<QColor>() : textColor());
    }
    setPalette(p);
}

TextAttributes TextView::linkTextAttributes() const
{
    return d->linkTextAttributes;
}

void TextView::setLinkTextAttributes(const TextAttributes &attributes)
{
    d->linkTextAttributes = attributes;
    d->storage->d->forgetFormats();
    d->storage->d->renderLinks();
}

TextAttributes TextView::typingAttributes() const
{
    return d->typingAttributes;
}

void TextView::setTypingAttributes(const TextAttributes &attributes)
{
    d->typingAttributes = attributes;
}

QVariant TextView::defaultParagraphStyle() const
{
    return {};
}

// --- Layout

TextRange TextView::visibleCharacterRange() const
{
    if (length() == 0)
        return {0, 0};
    QTextCursor top = cursorForPosition(QPoint(0, 0));
    top.movePosition(QTextCursor::StartOfLine);
    QTextCursor bottom =
        cursorForPosition(QPoint(viewport()->width() - 1, viewport()->height() - 1));
    bottom.movePosition(QTextCursor::EndOfLine);
    const qsizetype start = top.position();
    const qsizetype end = std::min(length(), qsizetype(bottom.position()) + 1);
    return {start, std::max<qsizetype>(0, end - start)};
}

qsizetype TextView::characterIndexForPoint(QPoint point) const
{
    return cursorForPosition(point).position();
}

// The character drawn under a viewport point, or -1.
qsizetype TextView::characterUnder(QPoint point) const
{
    const QTextCursor hit = cursorForPosition(point);
    const qsizetype nearest = hit.position();
    const QTextBlock block = hit.block();
    if (nearest == block.position() + block.length() - 1 && unitDrawnAfter(block).contains(point))
        return nearest;
    for (qsizetype i : {nearest - 1, nearest}) {
        if (i < 0 || i >= length())
            continue;
        QTextCursor cursor(document());
        cursor.setPosition(int(i));
        const QRect left = cursorRect(cursor);
        cursor.setPosition(int(i + 1));
        const QRect right = cursorRect(cursor);
        if (left.top() != right.top())
            continue; // a line break or a wrap lies between
        if (point.x() >= std::min(left.x(), right.x()) &&
            point.x() < std::max(left.x(), right.x()) && point.y() >= left.top() &&
            point.y() <= left.bottom())
            return i;
    }
    return -1;
}

std::optional<QString> TextView::linkAt(QPoint point) const
{
    const qsizetype i = characterUnder(point);
    if (i < 0)
        return std::nullopt;
    const QVariant link = d->storage->attributeAtIndex(NSLinkAttributeName, i);
    if (!link.isValid())
        return std::nullopt;
    return link.typeId() == QMetaType::QUrl ? link.toUrl().toString() : link.toString();
}

void TextView::updateMouseCursor(QPoint point)
{
    const qsizetype i = characterUnder(point);
    QVariant cursor;
    if (i >= 0) {
        const TextAttributes attributes = d->storage->attributesAtIndex(i);
        cursor = attributes.value(NSCursorAttributeName);
        if (!cursor.isValid() && attributes.contains(NSLinkAttributeName))
            cursor = d->linkTextAttributes.value(NSCursorAttributeName);
    }
    viewport()->setCursor(cursor.isValid() ? cursorFromValue(cursor) : d->defaultCursor);
}

// --- Drag and drop

void TextView::registerForDraggedTypes(const QStringList &types)
{
    for (const QString &type : types) {
        if (!d->draggedTypes.contains(type))
            d->draggedTypes.append(type);
    }
}

QStringList TextView::registeredDraggedTypes() const
{
    return d->draggedTypes;
}

bool TextView::performDragOperation(const DraggingInfo &info)
{
    const DraggingPasteboard &pasteboard = info.draggingPasteboard();
    if (!pasteboard.types.contains(NSPasteboardTypeString))
        return false;
    setSelectedRange({characterIndexForPoint(info.location), 0});
    insertText(pasteboard.stringForType(NSPasteboardTypeString));
    return true;
}

void TextView::setDelegate(TextViewDelegate *delegate)
{
    d->delegate = delegate;
}

TextViewDelegate *TextView::delegate() const
{
    return d->delegate;
}

// --- Events

bool TextView::canInsertFromMimeData(const QMimeData *source) const
{
    const DraggingPasteboard pasteboard = DraggingPasteboard::fromMimeData(*source);
    for (const QString &type : pasteboard.types) {
        if (d->draggedTypes.contains(type))
            return true;
    }
    return false;
}

QMimeData *TextView::createMimeDataFromSelection() const
{
    const TextRange r = selectedRange();
    auto *mime = new QMimeData;
    mime->setText(d->text.mid(r.location, r.length));
    return mime;
}

void TextView::insertFromMimeData(const QMimeData *source)
{
    if (source->hasText())
        insertText(source->text());
}

void TextView::keyPressEvent(QKeyEvent *event)
{
    if (d->slicedInsert) {
        d->heldKeys.push_back(std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent *>(event->clone())));
        event->accept();
        return;
    }
    if (d->build)
        d->build->holdOff();
    // Keys that reach the end of the text or the undo history see the whole text.
    if (d->unloaded > 0 &&
        (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
         event->matches(QKeySequence::SelectAll) ||
         event->matches(QKeySequence::MoveToEndOfDocument) ||
         event->matches(QKeySequence::SelectEndOfDocument)))
        finishLoading();
    if (!isReadOnly()) {
        const QString text = event->text();
        const int key = event->key();
        const bool edits = (!text.isEmpty() && text.at(0).isPrint()) || key == Qt::Key_Return ||
                           key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backspace ||
                           key == Qt::Key_Delete || event->matches(QKeySequence::Cut) ||
                           event->matches(QKeySequence::Paste) ||
                           event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
        if (edits && !d->editing)
            beginEditing();
        selectionMoved();
        if (deleteLineEnd(event) || insertLineBreakAfterDisplayBreak(event) ||
            deleteGraphemeAtDisplayBreak(event))
            return;
    }
    d->userMove = true;
    d->movingForward = event->matches(QKeySequence::MoveToNextChar);
    const int before = textCursor().position();
    const int revision = document()->revision();
    QPlainTextEdit::keyPressEvent(event);
    d->userMove = false;
    if (event->matches(QKeySequence::MoveToEndOfLine) ||
        event->matches(QKeySequence::SelectEndOfLine)) {
        stepOverUnitAtDisplayBreak(event->matches(QKeySequence::SelectEndOfLine));
        return;
    }
    const bool sideways = event->matches(QKeySequence::MoveToPreviousChar) ||
                          event->matches(QKeySequence::SelectPreviousChar) ||
                          event->matches(QKeySequence::MoveToPreviousWord) ||
                          event->matches(QKeySequence::SelectPreviousWord) ||
                          event->matches(QKeySequence::MoveToNextChar) ||
                          event->matches(QKeySequence::SelectNextChar) ||
                          event->matches(QKeySequence::MoveToNextWord) ||
                          event->matches(QKeySequence::SelectNextWord);
    if (document()->revision() == revision) // moved, not edited
        stepOutOfDrawnGrapheme(sideways && textCursor().position() < before);
}

// The end of a line before a display break that stands in for a drawn grapheme lies after
// that grapheme, as the end of a wrapped line lies after its last character.
void TextView::stepOverUnitAtDisplayBreak(bool select)
{
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const int end = endOfGraphemeDrawnAfter(block);
    if (cursor.position() != block.position() + block.length() - 1 || end < 0)
        return;
    cursor.setPosition(end, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
}

// A caret that a key or the mouse put inside a grapheme drawn at a display break, among the
// stand-ins of its tail that begin the row after the break, steps out of it: back before the
// grapheme when a step back brought it there, else after it, where that row starts.
void TextView::stepOutOfDrawnGrapheme(bool back)
{
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    if (!ExactText::followsDisplayBreak(block) || cursor.position() == block.position() - 1)
        return;
    const int end = endOfGraphemeDrawnAfter(block.previous());
    if (end < 0 || cursor.position() >= end)
        return;
    cursor.setPosition(back ? block.position() - 1 : end,
                       cursor.hasSelection() ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
}

// Delete before a grapheme drawn at a display break removes it whole, as it does in a line
// without breaks; Backspace after a surrogate pair of it removes the pair, whose halves are
// stored apart (the break and a stand-in, or two stand-ins).
bool TextView::deleteGraphemeAtDisplayBreak(QKeyEvent *event)
{
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || (event->modifiers() & ~Qt::ShiftModifier))
        return false;
    const int p = cursor.position();
    const QTextBlock block = cursor.block();
    TextRange removed{-1, 0};
    if (event->key() == Qt::Key_Delete && p == block.position() + block.length() - 1) {
        const int end = endOfGraphemeDrawnAfter(block);
        if (end > p + 1)
            removed = {p, end - p};
    } else if (event->key() == Qt::Key_Backspace && ExactText::followsDisplayBreak(block)) {
        const QString drawn = ExactText::graphemeDrawnAfter(block.previous());
        const qsizetype before = p - (block.position() - 1); // units of it before the caret
        if (before >= 2 && before <= drawn.size() && drawn[before - 1].isLowSurrogate() &&
            drawn[before - 2].isHighSurrogate())
            removed = {p - 2, 2};
    }
    if (removed.location < 0)
        return false;
    insertText(QString(), removed);
    event->accept();
    return true;
}

// Backspace after a CR LF pair, or Delete before one, removes the whole line end.
bool TextView::deleteLineEnd(QKeyEvent *event)
{
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || (event->modifiers() & ~Qt::ShiftModifier))
        return false;
    const qsizetype p = cursor.position();
    TextRange pair{-1, 2};
    if (event->key() == Qt::Key_Backspace && d->isInsideCrLf(p - 1))
        pair.location = p - 2;
    else if (event->key() == Qt::Key_Delete && d->isInsideCrLf(p + 1))
        pair.location = p;
    if (pair.location < 0)
        return false;
    insertText(QString(), pair);
    event->accept();
    return true;
}

// The base class would split the block with its own format, which marks a display break: the
// new line would read back as a space.
bool TextView::insertLineBreakAfterDisplayBreak(QKeyEvent *event)
{
    if (!event->matches(QKeySequence::InsertParagraphSeparator) ||
        !ExactText::followsDisplayBreak(document()->findBlock(textCursor().selectionStart())))
        return false;
    insertNewline();
    event->accept();
    return true;
}

void TextView::inputMethodEvent(QInputMethodEvent *event)
{
    finishInsertingSlices();
    if (!isReadOnly() && !d->editing &&
        (!event->commitString().isEmpty() || !event->preeditString().isEmpty()))
        beginEditing();
    QPlainTextEdit::inputMethodEvent(event);
    d->markedText = !event->preeditString().isEmpty();
}

void TextView::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    // The text is copied for typing now, before the first key: the build of a document waits.
    if (d->build)
        d->build->holdOff();
    d->text.setEditing(true);
    if (d->insertionPointColor.isValid())
        restartCaret();
}

void TextView::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    d->caretTimer.stop();
    viewport()->update();
    // A menu or another window taking the focus does not end the editing.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) {
        d->text.setEditing(false);
        endEditing();
    }
}

void TextView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == d->sliceTimer.timerId()) {
        insertNextSlice(false);
        return;
    }
    if (event->timerId() != d->caretTimer.timerId()) {
        QPlainTextEdit::timerEvent(event);
        return;
    }
    d->caretShown = !d->caretShown;
    viewport()->update(cursorRect().adjusted(-2, 0, 2, 0));
}

void TextView::restartCaret()
{
    d->caretShown = true;
    const int interval = QApplication::cursorFlashTime() / 2;
    if (interval > 0)
        d->caretTimer.start(interval, this);
    else
        d->caretTimer.stop();
}

void TextView::showEvent(QShowEvent *event)
{
    d->layout->setWidth(viewport()->width());
    QPlainTextEdit::showEvent(event);
}

void TextView::resizeEvent(QResizeEvent *event)
{
    // Before the text is laid out again at the new width.
    d->layout->setWidth(isVisible() ? viewport()->width() : 0);
    if (event->oldSize().width() == event->size().width() || !d->layout->wrapsAtWidth()) {
        QPlainTextEdit::resizeEvent(event);
        return;
    }
    // The base class would give every block a layout object; it only adjusts the scroll bars.
    d->layout->relayout();
    QResizeEvent sameWidth(event->size(), QSize(event->size().width(), event->oldSize().height()));
    QPlainTextEdit::resizeEvent(&sameWidth);
}

void TextView::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    drawUnitsAtDisplayBreaks(event->rect());
    if (d->layout->holdsManyLaidOut())
        releaseBlocksAwayFromScreen();
    if (d->selectedTextAttributes.value(NSUnderlineStyleAttributeName).toInt() !=
        UnderlineStyleNone)
        drawSelectionUnderline();
    if (!d->insertionPointColor.isValid() || !hasFocus() || isReadOnly() || !d->caretShown ||
        textCursor().hasSelection())
        return;
    QPainter painter(viewport());
    QRect caret = cursorRect();
    caret.setWidth(1);
    painter.fillRect(caret, d->insertionPointColor);
}

// The graphemes whose first units display breaks stand in for, drawn after the blocks before
// them, selected where the selection holds their first units.
void TextView::drawUnitsAtDisplayBreaks(const QRect &exposed)
{
    QPainter painter(viewport());
    painter.setClipRect(exposed);
    const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
    painter.setPen(context.palette.text().color());
    QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && offset.y() < exposed.bottom();
         block = block.next()) {
        const QRectF bounds = blockBoundingRect(block).translated(offset);
        QTextLayout unit;
        if (lastLineMeets(block, bounds.top(), exposed) &&
            d->layout->layOutUnitAfter(block, unit)) {
            const int position = block.position() + block.length() - 1;
            const int drawn = int(unit.text().size());
            QList<QTextLayout::FormatRange> selections;
            for (const auto &selection : context.selections) {
                const int start = selection.cursor.selectionStart();
                const int end = selection.cursor.selectionEnd();
                // A selection that goes on past the grapheme takes in the line end after it.
                if (start <= position && position < end)
                    selections.append(QTextLayout::FormatRange{
                        0, end > position + drawn ? drawn + 1 : drawn, selection.format});
            }
            unit.draw(&painter, offset, selections);
        }
        offset.ry() += bounds.height();
    }
}

// Blocks laid out far from the screen give back their lines and formats.
void TextView::releaseBlocksAwayFromScreen()
{
    constexpr int keptAround = 512; // blocks kept laid out before and after the screen
    const int first = firstVisibleBlock().blockNumber();
    const int last = cursorForPosition(QPoint(0, viewport()->height())).block().blockNumber();
    d->layout->releaseBlocksOutside(first - keptAround, last + keptAround);
}

// Underlines the selected text on screen, line by line, in the selected-text colour.
void TextView::drawSelectionUnderline()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::HighlightedText));
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF bounds = blockBoundingGeometry(block).translated(offset);
        if (bounds.top() > viewport()->height() || block.position() >= end)
            break;
        if (block.position() + block.length() <= start)
            continue;
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int lineStart = block.position() + line.textStart();
            const int from = std::max(lineStart, start) - block.position();
            const int to = std::min(lineStart + line.textLength(), end) - block.position();
            // The unit drawn after the block, when selected, ends its last line.
            const int unit = block.position() + block.length() - 1;
            const QRectF unitRect = i + 1 == layout->lineCount() && start <= unit && unit < end
                                        ? unitDrawnAfter(block)
                                        : QRectF();
            if (from >= to && unitRect.isEmpty())
                continue;
            const qreal y = std::floor(bounds.top() + line.y() + line.ascent()) + 1.5;
            const qreal right =
                unitRect.isEmpty() ? bounds.left() + line.cursorToX(to) : unitRect.right();
            painter.drawLine(QPointF(bounds.left() + line.cursorToX(from), y), QPointF(right, y));
        }
    }
}

// Where the grapheme drawn after `block` lies, in viewport coordinates; empty when none is
// drawn.
QRectF TextView::unitDrawnAfter(const QTextBlock &block) const
{
    QTextLayout unit;
    if (!d->layout->layOutUnitAfter(block, unit))
        return {};
    return unit.lineAt(0).naturalTextRect().translated(
        blockBoundingGeometry(block).translated(contentOffset()).topLeft());
}

// The point the base class is to read for `point`. The right half of a grapheme drawn after a
// block's last line stands for the place after the grapheme, past its tail in the next block.
QPoint TextView::pointPastDrawnUnit(QPoint point) const
{
    const QTextCursor nearest = cursorForPosition(point);
    const QTextBlock block = nearest.block();
    if (nearest.position() != block.position() + block.length() - 1)
        return point;
    const QRectF drawn = unitDrawnAfter(block);
    if (drawn.isEmpty() || point.x() < drawn.center().x() || point.y() < drawn.top() ||
        point.y() > drawn.bottom())
        return point;
    QTextCursor after(document());
    after.setPosition(endOfGraphemeDrawnAfter(block));
    return cursorRect(after).center();
}

void TextView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const QPoint read = event->buttons() == Qt::NoButton ? point : pointPastDrawnUnit(point);
    QMouseEvent moved(event->type(), read, event->globalPosition(), event->button(),
                      event->buttons(), event->modifiers(), event->pointingDevice());
    QPlainTextEdit::mouseMoveEvent(read == point ? event : &moved);
    if (event->buttons() == Qt::NoButton)
        updateMouseCursor(point);
    else
        stepOutOfDrawnGrapheme(false);
}

void TextView::mousePressEvent(QMouseEvent *event)
{
    d->pressedLink.reset();
    if (event->button() == Qt::LeftButton) {
        d->pressPosition = event->position().toPoint();
        d->pressedLink = linkAt(d->pressPosition);
    }
    d->userMove = true;
    d->movingForward = false;
    const QPoint read = pointPastDrawnUnit(event->position().toPoint());
    QMouseEvent moved(event->type(), read, event->globalPosition(), event->button(),
                      event->buttons(), event->modifiers(), event->pointingDevice());
    QPlainTextEdit::mousePressEvent(read == event->position().toPoint() ? event : &moved);
    d->userMove = false;
    stepOutOfDrawnGrapheme(false);
    extendBlockSelectionToLine();
}

// A triple click selects the block under the mouse; in a line broken for display, that is a
// piece of the line: the whole line is selected instead.
void TextView::extendBlockSelectionToLine()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    const QTextBlock block = document()->findBlock(cursor.selectionStart());
    const qsizetype blockEnd = std::min(block.position() + block.length(), int(length()));
    const bool pieceOfLine =
        ExactText::followsDisplayBreak(block) ||
        (block.next().isValid() && ExactText::followsDisplayBreak(block.next()));
    if (!pieceOfLine || cursor.selectionStart() != block.position() ||
        cursor.selectionEnd() != blockEnd)
        return;
    setSelectedRange(LineRanges::lineRangeForRange(d->text.text(), {block.position(), 0}));
}

void TextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        extendWordAcrossDisplayBreaks();
}

// A double click selects the word under the mouse within its block. A display break that
// stands in for a character of the word (in a line without spaces) would cut it there: the
// word is selected as in the unbroken line (which for Qt holds a run of ideographs whole), as
// far as a few hundred blocks either side.
void TextView::extendWordAcrossDisplayBreaks()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    constexpr int largestStep = 256; // blocks crossed at most, each way
    constexpr qsizetype context = 64;
    const QTextDocument *doc = document();
    qsizetype start = cursor.selectionStart();
    qsizetype end = cursor.selectionEnd();
    // The word at `position` in the exact text of [from, to), without the display breaks.
    const auto wordIn = [doc](qsizetype from, qsizetype to, qsizetype position) {
        QTextDocument unbroken;
        unbroken.setPlainText(ExactText::read(*doc, from, to - from));
        QTextCursor word(&unbroken);
        word.setPosition(int(position - from));
        word.select(QTextCursor::WordUnderCursor);
        return TextRange{from + word.selectionStart(), word.selectionEnd() - word.selectionStart()};
    };
    const auto drawnBreakAfter = [](const QTextBlock &block) {
        return block.isValid() && !ExactText::graphemeDrawnAfter(block).isEmpty();
    };
    for (int step = 0; step < largestStep; ++step) {
        const QTextBlock block = doc->findBlock(int(end));
        if (end != block.position() + block.length() - 1 || !drawnBreakAfter(block))
            break;
        // The word holding the grapheme whose first unit the break stands in for, at `end`.
        const QTextBlock next = block.next();
        const qsizetype from = std::max(start, end - context);
        const TextRange word = wordIn(from, next.position() + next.length() - 1, end + 1);
        if (word.location >= end || word.end() <= end)
            break;
        end = word.end();
    }
    for (int step = 0; step < largestStep; ++step) {
        const QTextBlock block = doc->findBlock(int(start));
        if (start != block.position() || !drawnBreakAfter(block.previous()))
            break;
        const TextRange word =
            wordIn(block.previous().position(), std::min(end, start + context), start + 1);
        if (word.location >= start)
            break;
        start = word.location;
    }
    if (start == cursor.selectionStart() && end == cursor.selectionEnd())
        return;
    // The view stays where it is, under the mouse, for a triple click to come.
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    setSelectedRange({start, end - start});
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
}

void TextView::mouseReleaseEvent(QMouseEvent *event)
{
    d->userMove = true;
    QPlainTextEdit::mouseReleaseEvent(event);
    d->userMove = false;
    if (event->button() != Qt::LeftButton || !d->pressedLink)
        return;
    const QString link = *d->pressedLink;
    d->pressedLink.reset();
    const QPoint point = event->position().toPoint();
    if ((point - d->pressPosition).manhattanLength() >= QApplication::startDragDistance() ||
        linkAt(point) != link)
        return;
    QUrl url(link);
    if (url.scheme().isEmpty())
        url = QUrl::fromUserInput(link);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

void TextView::dropEvent(QDropEvent *event)
{
    // Clear the drop caret of the base class, which does not see this drop.
    QDragLeaveEvent leave;
    QPlainTextEdit::dragLeaveEvent(&leave);
    if (isReadOnly() || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    DraggingInfo info{DraggingPasteboard::fromMimeData(*event->mimeData()),
                      event->position().toPoint()};
    // A copy, so that a drag started here never removes its source text behind our back.
    event->setDropAction(Qt::CopyAction);
    if (performDragOperation(info))
        event->accept();
    else
        event->ignore();
}
