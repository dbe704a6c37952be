#include "platform/text/DocumentLayout.h"

#include "platform/text/ExactText.h"

#include <QFontMetrics>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int formatsSetState = 0x4A4D0001; // the user state of blocks holding their formats

// Whether `text` holds a character that may reorder a line: one written right to left, an
// Arabic number or a right-to-left embedding, override or isolate.
bool mayReorder(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI:
            return true;
        default:
            break;
        }
    }
    return false;
}

// Where `line`, the last of `block`, ends: what cursorToX() finds at its end. A line of
// left-to-right text alone, aligned left, ends its advance after its start; cursorToX() would
// shape the block again to find that, at every paint of a block that keeps no glyphs.
qreal lastLineEnd(const QTextBlock &block, const QTextLine &line)
{
    const Qt::Alignment alignment =
        block.layout()->textOption().alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute;
    if (block.textDirection() == Qt::LeftToRight &&
        (alignment == Qt::Alignment() || alignment == Qt::AlignLeft) && !mayReorder(block.text()))
        return line.x() + line.horizontalAdvance();
    return line.cursorToX(line.textStart() + line.textLength());
}

} // namespace

DocumentLayout::DocumentLayout(QTextDocument *document)
    : QPlainTextDocumentLayout(document), m_blockCount(document->blockCount())
{
    // A child, so that it goes along when the document moves to another thread.
    m_releaseTimer.setParent(this);
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(0);
    connect(&m_releaseTimer, &QTimer::timeout, this, &DocumentLayout::releaseNextSlice);
}

bool DocumentLayout::hasFormats(const QTextBlock &block)
{
    return block.userState() == formatsSetState;
}

void DocumentLayout::ensureFormats(const QTextBlock &block) const
{
    if (!block.isValid() || hasFormats(block))
        return;
    // Marked afterwards: the provider's change of a block without formats asks for nothing.
    if (m_formatsProvider)
        m_formatsProvider(block);
    QTextBlock(block).setUserState(formatsSetState);
    ++m_laidOutSinceRelease;
}

QList<QTextLayout::FormatRange> DocumentLayout::formatsOf(const QTextBlock &block) const
{
    ensureFormats(block);
    return block.layout()->formats();
}

QTextCharFormat DocumentLayout::characterFormat(int position) const
{
    return m_characterFormatProvider ? m_characterFormatProvider(position) : QTextCharFormat();
}

QRectF DocumentLayout::blockBoundingRect(const QTextBlock &block) const
{
    // A cursor filling the document asks, to place itself.
    if (m_detachedFill)
        return {};
    ensureFormats(block);
    if (block.isValid() && block.layout()->lineCount() == 0) {
        if (linesStayWithinWidth())
            const_cast<DocumentLayout *>(this)->layoutWrappedBlock(block);
        else if (m_width == 0 && block.length() > ExactText::DisplayBreakLineLength)
            // Not shown: a long block (one without a place for a display break) is laid out
            // once the view has its own width, never at the size it has before.
            return QRectF(0, 0, 1, QFontMetricsF(block.charFormat().font()).height());
        else
            noteBaseLayout();
    }
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void DocumentLayout::noteBaseLayout() const
{
    m_linesSinceRelayout = true;
    if (m_width <= 0 && wrapsAtWidth())
        m_linesWithoutWidth = true;
}

void DocumentLayout::setWidth(qreal width)
{
    const bool relayoutNeeded = m_linesWithoutWidth && width > 0;
    m_width = width;
    if (relayoutNeeded)
        relayout();
}

// Wrapped lines are never wider than the width; the base class would keep the width of the
// widest line it laid out, which relayout() does not reset.
QSizeF DocumentLayout::documentSize() const
{
    const QSizeF size = QPlainTextDocumentLayout::documentSize();
    return linesStayWithinWidth() ? QSizeF(m_width, size.height()) : size;
}

bool DocumentLayout::wrapsAtWidth() const
{
    const QTextOption::WrapMode mode = document()->defaultTextOption().wrapMode();
    return mode == QTextOption::WrapAnywhere || mode == QTextOption::WrapAtWordBoundaryOrAnywhere;
}

void DocumentLayout::releaseBlocksOutside(int first, int last)
{
    m_laidOutSinceRelease = 0;
    m_keptFirst = first;
    m_keptLast = last;
    m_releaseAt = 0;
    m_releaseTimer.start();
}

void DocumentLayout::releaseNextSlice()
{
    // Edits between slices move the numbers a little; a block missed is released next time.
    int number = m_releaseAt;
    QTextBlock block = document()->findBlockByNumber(number);
    int releasedFrom = -1;
    int releasedTo = -1;
    for (int i = 0; block.isValid() && i < releaseSliceBlocks; ++i, ++number) {
        if (hasFormats(block) && (number < m_keptFirst || number > m_keptLast)) {
            // The line count stays, so that the scroll bar does not move; laying the block
            // out again finds the same.
            QTextLayout *layout = block.layout();
            layout->setFormats({});
            layout->clearLayout();
            block.setUserState(-1);
            if (releasedFrom < 0)
                releasedFrom = block.position();
            releasedTo = block.position() + block.length();
        }
        block = block.next();
    }
    // Setting formats records a change of the blocks with the document, which it would merge
    // into the next edit's: an edit of one character would then span every block released.
    // Marking them dirty here ends that change, and there is nothing to lay out for it.
    if (releasedFrom >= 0) {
        m_markingReleased = true;
        document()->markContentsDirty(releasedFrom, releasedTo - releasedFrom);
        m_markingReleased = false;
    }
    m_releaseAt = number;
    if (block.isValid())
        m_releaseTimer.start();
}

void DocumentLayout::relayout()
{
    // A walk over every block takes milliseconds in a large note: none when no block got lines
    // since the last one (as while a view is set up and shown).
    for (QTextBlock block = document()->begin(); m_linesSinceRelayout && block.isValid();
         block = block.next()) {
        if (!hasFormats(block))
            continue; // no lines, and maybe no layout object yet
        block.layout()->clearLayout();
        block.setLineCount(block.isVisible() ? 1 : 0);
    }
    m_linesSinceRelayout = false;
    m_lastBlock = QTextBlock();
    m_linesWithoutWidth = false;
    requestUpdate();
}

void DocumentLayout::endDetachedFill()
{
    m_detachedFill = false;
    m_blockCount = document()->blockCount();
    // The base class learns the block count; the blocks filled in, never laid out, have their
    // one line each already.
    QPlainTextDocumentLayout::documentChanged(0, 0, 0);
}

void DocumentLayout::rememberHeight(const QTextBlock &block)
{
    if (block.layout()->lineCount() == 0)
        return;
    m_lastBlock = block;
    m_lastWidth = m_width;
    m_lastHeight = QPlainTextDocumentLayout::blockBoundingRect(block).height();
}

bool DocumentLayout::anyLaidOut(int from, int to) const
{
    const QTextBlock last = document()->findBlock(to);
    for (QTextBlock block = document()->findBlock(from); block.isValid(); block = block.next()) {
        if (hasFormats(block))
            return true;
        if (block == last)
            break;
    }
    return false;
}

void DocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    if (m_markingReleased || m_detachedFill)
        return;
    // After the change the changed characters are [from, from + charsAdded); a removal leaves
    // the block at `from`.
    const int changed = std::max(charsAdded, 1);
    QTextDocument *doc = document();
    for (GlyphKeeper &keeper : m_glyphKeepers) {
        if (keeper.position > from)
            keeper.position = std::max(from, keeper.position + charsAdded - charsRemoved);
    }
    // Blocks never laid out (none of them on screen) whose characters were replaced one for
    // one, as when their formats are set, need nothing: they are laid out when first shown.
    // Restyling a large text off screen therefore repaints nothing.
    if (charsRemoved == charsAdded && doc->blockCount() == m_blockCount &&
        !anyLaidOut(from, from + changed - 1))
        return;
    if (doc->blockCount() == m_blockCount) {
        const QTextBlock block = doc->findBlock(from);
        const bool oneBlock = block.isValid() && block == doc->findBlock(from + changed - 1);
        if (oneBlock && m_width == 0) {
            // Not shown: the view lays the block out at its own width when it is, so a layout
            // at the size it has now would be thrown away (and for a long block, costly).
            QTextBlock(block).clearLayout();
            QTextBlock(block).setLineCount(block.isVisible() ? 1 : 0);
            return;
        }
        // Laid out below or by the base class: marked first, so that relayout() finds it.
        if (oneBlock)
            ensureFormats(block);
        if (oneBlock && linesStayWithinWidth()) {
            // What the base class does for a change inside one block.
            const qreal oldHeight = heightBefore(block);
            layoutWrappedBlock(block);
            if (oldHeight >= 0 && blockBoundingRect(block).height() == oldHeight)
                emit updateBlock(block);
            else
                emit update(QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.));
            return;
        }
        if (oneBlock)
            noteBaseLayout();
    }
    QPlainTextDocumentLayout::documentChanged(from, 0, changed);
    m_blockCount = doc->blockCount();
}

void DocumentLayout::keepGlyphsOf(const QTextBlock &block)
{
    const int position = block.position();
    const auto kept =
        std::find_if(m_glyphKeepers.rbegin(), m_glyphKeepers.rend(),
                     [position](const GlyphKeeper &keeper) { return keeper.position == position; });
    if (kept != m_glyphKeepers.rend()) {
        m_glyphKeptUnits -= kept->length;
        m_glyphKeepers.erase(std::next(kept).base());
    }
    block.layout()->setCacheEnabled(true);
    m_glyphKeepers.push_back({position, block.length()});
    m_glyphKeptUnits += block.length();
    while (m_glyphKeepers.size() > 1 &&
           (m_glyphKeptUnits > glyphKeptUnits || m_glyphKeepers.size() > glyphKeptBlocks)) {
        const GlyphKeeper oldest = m_glyphKeepers.front();
        m_glyphKeepers.pop_front();
        m_glyphKeptUnits -= oldest.length;
        dropGlyphsOf(oldest.position);
    }
}

void DocumentLayout::dropGlyphsOf(int position)
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || block.position() != position)
        return; // gone with its layout, or merged into the block before
    QTextLayout *layout = block.layout();
    layout->setCacheEnabled(false);
    // Clearing the lines would keep the glyphs: an empty layout made without the cache frees
    // them. The block keeps its line count, so that the scroll bar does not move.
    if (layout->lineCount() > 0) {
        layout->beginLayout();
        layout->endLayout();
    }
}

qreal DocumentLayout::heightBefore(const QTextBlock &block) const
{
    if (block.layout()->lineCount() > 0)
        return blockBoundingRect(block).height();
    if (block == m_lastBlock && m_lastWidth == m_width)
        return m_lastHeight;
    return -1;
}

// Lines wrapped at the width, with overlong words broken, are never wider than the width.
bool DocumentLayout::linesStayWithinWidth() const
{
    return m_width > 0 && wrapsAtWidth();
}

void DocumentLayout::layoutWrappedBlock(const QTextBlock &block)
{
    QTextDocument *doc = document();
    const qreal margin = doc->documentMargin();
    QTextLayout *layout = block.layout();
    keepGlyphsOf(block);
    const QTextOption option = doc->defaultTextOption();
    layout->setTextOption(option);
    int extraMargin = 0;
    if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        extraMargin += QFontMetrics(block.charFormat().font()).horizontalAdvance(QChar(0x21B5));
    const qreal availableWidth = m_width - 2 * margin - extraMargin;
    QTextLayout unit;
    const qreal unitWidth = layOutUnit(block, unit) ? unit.lineAt(0).naturalTextWidth() : 0;
    const int textLength = block.length() - 1;
    qreal height = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(availableWidth);
        // A last line with no room for the unit drawn after it leaves some text to a new line.
        if (unitWidth > 0 && line.textStart() + line.textLength() == textLength &&
            line.textLength() > 1 && line.naturalTextWidth() + unitWidth > availableWidth)
            line.setLineWidth(availableWidth - unitWidth);
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0)
            height += std::ceil(line.leading());
    }
    layout->endLayout();
    m_linesSinceRelayout = true;
    rememberHeight(block);
    const int lineCount = doc->lineCount();
    const_cast<QTextBlock &>(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    if (doc->lineCount() != lineCount)
        emit documentSizeChanged(documentSize());
}

bool DocumentLayout::layOutUnit(const QTextBlock &block, QTextLayout &unit) const
{
    const QString drawn = ExactText::graphemeDrawnAfter(block);
    if (drawn.isEmpty())
        return false;
    QTextCharFormat format = block.charFormat();
    format.merge(characterFormat(block.position() + block.length() - 1));
    unit.setText(drawn);
    unit.setFont(document()->defaultFont());
    unit.setFormats({{0, int(drawn.size()), format}});
    unit.beginLayout();
    unit.createLine();
    unit.endLayout();
    return true;
}

bool DocumentLayout::layOutUnitAfter(const QTextBlock &block, QTextLayout &unit) const
{
    const QTextLayout *layout = block.layout();
    if (layout->lineCount() == 0 || !layOutUnit(block, unit))
        return false;
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    qreal x = lastLineEnd(block, last);
    if (block.textDirection() == Qt::RightToLeft)
        x -= unit.lineAt(0).naturalTextWidth();
    unit.lineAt(0).setPosition(QPointF(x, last.y() + last.ascent() - unit.lineAt(0).ascent()));
    return true;
}
