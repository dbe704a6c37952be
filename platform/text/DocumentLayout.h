#pragma once

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <deque>
#include <functional>

// The plain-text layout, told only which characters a change left behind. The base class takes
// removed plus added characters from the change's start as the changed span, so setting the
// formats of one block would reach into the blocks after it and repaint the whole view.
//
// While every line wraps within the width, a change inside one block lays that block out here.
// The base class keeps the widest block's number and, whenever that block narrows, walks every
// block of the document to find the new widest: in a large note that walk costs tens of
// milliseconds, and typing at the end of a wrapped line narrows it at each wrap. The width it
// finds only sizes a horizontal scroll bar, which wrapped lines never need.
//
// A block gets its formats only when it is first laid out, from `formatsProvider`: a large
// text restyled whole then sets formats, and makes layouts, only for the blocks shown so far.
// The block's user state marks those that have them, which are all the blocks with lines.
//
// When the width changes, only those blocks lose their lines (relayout()). The base class
// gives every block of the document a layout object to clear, a few hundred bytes each that
// stay until the text is replaced: more than the text itself in a note of many short lines.
class DocumentLayout : public QPlainTextDocumentLayout {
public:
    explicit DocumentLayout(QTextDocument *document);

    // Sets the formats of a block about to be laid out for the first time.
    void setFormatsProvider(std::function<void(const QTextBlock &)> provider)
    {
        m_formatsProvider = std::move(provider);
    }
    // The block was laid out here and holds its formats.
    static bool hasFormats(const QTextBlock &block);

    // The formats a block is drawn in, given to it now when it has none yet.
    QList<QTextLayout::FormatRange> formatsOf(const QTextBlock &block) const;

    // The format a character is drawn in, for the grapheme whose first unit a display break
    // stands in for, drawn after the block before it (ExactText::graphemeDrawnAfter()), as one
    // cluster in the format of that unit.
    void setCharacterFormatProvider(std::function<QTextCharFormat(int position)> provider)
    {
        m_characterFormatProvider = std::move(provider);
    }
    QTextCharFormat characterFormat(int position) const;
    // Lays out the grapheme drawn after `block`, on a line of its own at the end of the block's
    // last line (block coordinates); false when none is drawn there. Wrapped lines leave room
    // for it.
    bool layOutUnitAfter(const QTextBlock &block, QTextLayout &unit) const;

    QRectF blockBoundingRect(const QTextBlock &block) const override;
    QSizeF documentSize() const override;

    // The width lines are laid out in: the view's viewport width, 0 while the view is not
    // shown (its size is not yet its own, and nothing is laid out here for it).
    qreal width() const { return m_width; }
    // Lines made while the width was 0 are dropped once the view has its width.
    void setWidth(qreal width);

    // Lines wrap at the width, so a change of the width lays them out again. Then relayout()
    // stands in for the base class's relayout.
    bool wrapsAtWidth() const;
    // Drops the lines of every block that has some, to be laid out at the width when shown.
    void relayout();

    // Many blocks were laid out since the last release: scrolling through a large text would
    // otherwise keep the lines and formats of every block it showed.
    bool holdsManyLaidOut() const { return m_laidOutSinceRelease > releaseAfterBlocks; }
    // Drops the lines and formats of the blocks outside [first, last] (block numbers); they
    // get both again when next shown. Goes through the document a slice at a time between
    // events: a walk over every block of a large note takes longer than a frame.
    void releaseBlocksOutside(int first, int last);

    // The document is filled on another thread, shown by no view (DocumentBuild): this layout
    // lays out nothing and tells nothing until endDetachedFill(), on the thread that takes the
    // document in, before a view shows it.
    void beginDetachedFill() { m_detachedFill = true; }
    void endDetachedFill();

    // The blocks laid out last keep their shaped glyphs, for the paints after, up to this many
    // units and blocks in all (keepGlyphsOf()).
    static constexpr qsizetype glyphKeptUnits = 64 * 1024;
    static constexpr std::size_t glyphKeptBlocks = 256;

    // Setting a block's formats drops its lines, and with them the height it is drawn at: the
    // view tells that height first, so that a change of the block can tell whether the lines
    // below it move.
    void rememberHeight(const QTextBlock &block);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Gives a block its formats and marks it, before it first gets lines.
    void ensureFormats(const QTextBlock &block) const;
    bool linesStayWithinWidth() const;
    // Lays out `block` as the base class does, without tracking the widest block, leaving room
    // after the last line for the unit drawn there.
    void layoutWrappedBlock(const QTextBlock &block);
    // The grapheme drawn after `block`, laid out alone; false when none.
    bool layOutUnit(const QTextBlock &block, QTextLayout &unit) const;
    // A layout drops its shaped glyphs once laid out, and each paint would shape its lines
    // again. The blocks laid out last keep them instead: those on screen, and the one being
    // edited for the paint after each change. Glyphs take some 35 bytes a unit, many times
    // their text, so the oldest give theirs back past glyphKeptUnits units or
    // glyphKeptBlocks blocks in all, with their lines (laid out again when next shown).
    void keepGlyphsOf(const QTextBlock &block);
    void dropGlyphsOf(int position);
    // The block's height before a change; negative when its lines are gone and it is not the
    // block laid out last.
    qreal heightBefore(const QTextBlock &block) const;

    // Lets the base class lay out a block: at a width of its own while the view has none.
    void noteBaseLayout() const;
    void releaseNextSlice();

    std::function<void(const QTextBlock &)> m_formatsProvider;
    std::function<QTextCharFormat(int)> m_characterFormatProvider;
    int m_blockCount; // the document's, as of the last change
    bool m_detachedFill = false;
    struct GlyphKeeper {
        int position;
        int length;
    };
    std::deque<GlyphKeeper> m_glyphKeepers; // the blocks keeping their glyphs, oldest first
    qsizetype m_glyphKeptUnits = 0;
    qreal m_width = 0;
    mutable bool m_linesWithoutWidth = false;
    mutable bool m_linesSinceRelayout = false; // some block was laid out since relayout()

    static constexpr int releaseAfterBlocks = 4096;
    static constexpr int releaseSliceBlocks = 16384;
    mutable int m_laidOutSinceRelease = 0;
    int m_keptFirst = 0; // the blocks a release under way keeps
    int m_keptLast = 0;
    int m_releaseAt = 0;            // the number of the block it goes on from
    bool m_markingReleased = false; // the released blocks are marked dirty
    QTimer m_releaseTimer;
    // Any of the blocks holding [from, to] has lines.
    bool anyLaidOut(int from, int to) const;

    // The block laid out or remembered last and its height then.
    QTextBlock m_lastBlock;
    qreal m_lastWidth = 0;
    qreal m_lastHeight = -1;
};
