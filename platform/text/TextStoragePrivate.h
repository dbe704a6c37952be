#pragma once

#include "platform/text/AttributeChange.h"
#include "platform/text/AttributeRuns.h"
#include "platform/text/AttributeTable.h"
#include "platform/text/DrawnLook.h"
#include "platform/text/TextStorage.h"

#include <QTextBlock>
#include <QTextCharFormat>

#include <unordered_map>

#include <vector>

class TextView;

// The storage's runs, its interned attribute sets and the per-block drawing of them.
struct TextStorage::Private {
    explicit Private(TextView &v) : view(v) {}

    TextView &view;
    AttributeRuns runs;
    AttributeTable table;
    AttributeChangeCache changes; // of the open batch
    // The drawn formats, one per distinct look, and for each attribute-set id the index of its
    // format (-1 until it is first drawn): sets that draw alike, such as links to different
    // targets, share one format.
    std::vector<QTextCharFormat> formats;
    std::vector<int> formatOfSet;
    std::unordered_map<DrawnLook, int, DrawnLook::Hash> looks;
    int depth = 0;
    qsizetype dirtyStart = -1;
    qsizetype dirtyEnd = -1;

    TextRange clamp(TextRange range) const { return clampedRange(range, runs.length()); }
    void modify(TextRange range, AttributeChange &&change);
    void markDirty(qsizetype start, qsizetype end);
    void flush();
    // Sets the layout formats of the blocks holding [start, end] from the runs, of those that
    // have been laid out.
    void renderBlocks(qsizetype start, qsizetype end);
    // Sets the layout formats of one block from the runs; false when they stayed empty.
    bool renderBlock(const QTextBlock &block, qsizetype blockStart);
    // The format drawn for the character at `position` (an empty one for no attributes).
    QTextCharFormat formatAt(qsizetype position);
    // Draws again the blocks that hold links, after the link look changed.
    void renderLinks();
    const QTextCharFormat &format(int id);
    void forgetFormats();

    // The text changed: `removed` units at `pos` became `added` units of attribute set `id`.
    void textReplaced(qsizetype pos, qsizetype removed, qsizetype added, int id);
    // A new text of `length` units without attributes; its blocks carry no formats.
    void reset(qsizetype length);
};
