/*
 * Keeps attributes as runs of set ids over the text and turns them into layout formats block by
 * block. The public setters pack their arguments into an AttributeChange and pass it to modify(),
 * which rewrites the ids in the runs and widens one pending dirty range. That range is drawn by
 * flush() at once, or at the outermost endEditing() when a batch is open. Edits of the text come
 * in through textReplaced() and reset(), which the view must call for each change so that runs and
 * characters stay in step. Formats are built on first use and shared between sets that draw alike.
 */
#include "platform/text/TextStorage.h"

#include "platform/text/DocumentLayout.h"
#include "platform/text/TextStoragePrivate.h"
#include "platform/text/TextView.h"

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

// The view creates its storage before it shows its own document, so construction only keeps the
// reference and must not ask the view for anything.
TextStorage::TextStorage(TextView &view) : d(std::make_unique<Private>(view))
{}

// Defined here because the unique_ptr can destroy Private only where that type is complete.
TextStorage::~TextStorage() = default;

qsizetype TextStorage::length() const
{
    return d->runs.length();
}

// Not a plain read: the view first finishes an insertion still going in by slices, so length() can
// differ before and after this call.
QString TextStorage::string() const
{
    return d->view.string();
}

void TextStorage::beginEditing()
{
    ++d->depth;
}

// A call without a matching beginEditing() does nothing, so the depth never falls below zero.
void TextStorage::endEditing()
{
    if (d->depth == 0)
        return;
    if (--d->depth == 0) {
        d->changes.clear();
        d->flush();
    }
}

bool TextStorage::isEditing() const
{
    return d->depth > 0;
}

void TextStorage::addAttribute(const QString &name, const QVariant &value, TextRange range)
{
    AttributeChange change;
    change.kind = AttributeChange::Kind::Add;
    change.name = name;
    change.value = value;
    d->modify(range, std::move(change));
}

void TextStorage::addAttributes(const TextAttributes &attributes, TextRange range)
{
    AttributeChange change;
    change.kind = AttributeChange::Kind::AddAll;
    change.attributes = attributes;
    d->modify(range, std::move(change));
}

void TextStorage::removeAttribute(const QString &name, TextRange range)
{
    AttributeChange change;
    change.kind = AttributeChange::Kind::Remove;
    change.name = name;
    d->modify(range, std::move(change));
}

void TextStorage::setAttributes(const TextAttributes &attributes, TextRange range)
{
    AttributeChange change;
    change.kind = AttributeChange::Kind::Set;
    change.attributes = attributes;
    d->modify(range, std::move(change));
}

void TextStorage::applyFontTraits(FontTraitMask traits, TextRange range)
{
    AttributeChange change;
    change.kind = AttributeChange::Kind::FontTraits;
    change.value = d->view.font();
    change.traits = traits;
    d->modify(range, std::move(change));
}

// In an empty text the range is empty and modify() returns early, so no font is stored;
// fontAtIndex() then falls back on the view's font.
void TextStorage::setFont(const QFont &font)
{
    addAttribute(NSFontAttributeName, font, {0, length()});
}

TextAttributes TextStorage::attributesAtIndex(qsizetype index, TextRange *effectiveRange) const
{
    qsizetype start = 0;
    qsizetype end = 0;
    const int id = d->runs.idAt(index, &start, &end);
    if (effectiveRange)
        *effectiveRange = {start, end - start};
    return d->table.attributes(id);
}

// The effective range is that of the whole attribute set, not of this one value: two neighbouring
// runs with the same font but different colours are reported apart. A name that is not set gives
// an invalid QVariant.
QVariant TextStorage::attributeAtIndex(const QString &name, qsizetype index,
                                       TextRange *effectiveRange) const
{
    return attributesAtIndex(index, effectiveRange).value(name);
}

QFont TextStorage::fontAtIndex(qsizetype index) const
{
    const QVariant font = attributeAtIndex(NSFontAttributeName, index);
    return font.canConvert<QFont>() ? font.value<QFont>() : d->view.font();
}

// --- Private

void TextStorage::Private::modify(TextRange range, AttributeChange &&change)
{
    const TextRange r = clamp(range);
    if (r.isEmpty())
        return;
    if (change.kind == AttributeChange::Kind::Set) {
        // Every set gets the same result: no set need be read to find it.
        const int id = table.intern(change.attributes);
        runs.transform(r.location, r.end(), [id](int) { return id; });
    } else {
        // Runs that share a set share its result, and so do the calls of one batch that make
        // the same change: each distinct set is changed and interned once per change and batch.
        const int changeId = changes.changeId(std::move(change));
        // A negative result means this change has not yet been applied to that set. The change
        // itself was moved into the cache above, so it is read back through its id.
        runs.transform(r.location, r.end(), [&](int id) {
            int newId = changes.result(changeId, id);
            if (newId < 0) {
                newId = table.intern(changes.change(changeId).applied(table.attributes(id)));
                changes.setResult(changeId, id, newId);
            }
            return newId;
        });
    }
    if (depth == 0)
        changes.clear();
    markDirty(r.location, r.end());
}

// Keeps a single range that spans every change: [2, 5) followed by [10, 12) becomes [2, 12). A
// negative start means nothing is pending.
void TextStorage::Private::markDirty(qsizetype start, qsizetype end)
{
    if (dirtyStart < 0) {
        dirtyStart = start;
        dirtyEnd = end;
    } else {
        dirtyStart = std::min(dirtyStart, start);
        dirtyEnd = std::max(dirtyEnd, end);
    }
    if (depth == 0)
        flush();
}

void TextStorage::Private::flush()
{
    if (dirtyStart < 0)
        return;
    const qsizetype start = std::min(dirtyStart, runs.length());
    const qsizetype end = std::clamp(dirtyEnd, start, runs.length());
    dirtyStart = dirtyEnd = -1;
    // The dirty end is exclusive while renderBlocks() takes an inclusive one: [5, 9) draws the
    // blocks holding 5 to 8. This keeps a block that starts at 9 from being drawn needlessly.
    renderBlocks(start, end > start ? end - 1 : start);
}

void TextStorage::Private::renderBlocks(qsizetype start, qsizetype end)
{
    QTextDocument *document = view.document();
    auto *documentLayout = dynamic_cast<DocumentLayout *>(document->documentLayout());
    const QTextBlock first = document->findBlock(int(start));
    const QTextBlock last = document->findBlock(int(end));
    // While a long text loads, the runs cover more than the document shown holds. A start past the
    // document has no block to draw; an end past it leaves `last` invalid, and the loop then runs
    // to the final block.
    if (!first.isValid())
        return;
    bool changed = false;
    // Each block starts where the one before ended: position() is a tree walk per block.
    qsizetype blockStart = first.position();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        // A block not yet laid out gets its formats when it is (DocumentLayout asks for them);
        // until then it has no layout to hold them.
        if (DocumentLayout::hasFormats(block)) {
            if (first == last && documentLayout)
                documentLayout->rememberHeight(block);
            // Written with |= so that renderBlock() runs for each block; a short-circuiting ||
            // would stop drawing after the first change.
            changed |= renderBlock(block, blockStart);
        }
        if (block == last)
            break;
        blockStart += block.length();
    }
    // setFormats records a change with the document; marking the blocks dirty hands it to
    // the layout at once, without a contents-change signal or an undo step.
    if (changed) {
        const int from = first.position();
        const int to =
            last.isValid() ? last.position() + last.length() : document->characterCount();
        document->markContentsDirty(from, to - from);
    }
}

bool TextStorage::Private::renderBlock(const QTextBlock &block, qsizetype blockStart)
{
    const qsizetype blockEnd = blockStart + block.length() - 1; // before the block break
    QList<QTextLayout::FormatRange> ranges;
    runs.forEach(blockStart, blockEnd, [&](qsizetype s, qsizetype e, int id) {
        if (id == 0)
            return;
        const QTextCharFormat &f = format(id);
        // Layout formats count from the start of the block: in a block at 10, a run from 12 to 15
        // becomes start 2, length 3. The format is copied here, before another format() call can
        // move the vector it lives in.
        if (!f.isEmpty())
            ranges.append({int(s - blockStart), int(e - s), f});
    });
    QTextLayout *layout = block.layout();
    // With no new ranges but old formats present, the empty list must still be set, or the old
    // look would stay.
    if (ranges.isEmpty() && layout->formats().isEmpty())
        return false;
    layout->setFormats(ranges);
    return true;
}

QTextCharFormat TextStorage::Private::formatAt(qsizetype position)
{
    const int id = runs.idAt(position);
    return id == 0 ? QTextCharFormat() : format(id);
}

// Collects the link ranges first and joins those that share a block, so that the block is drawn
// once. With a link [3, 8) in a block starting at 0, another at [20, 25) in that block widens it
// to [3, 25).
void TextStorage::Private::renderLinks()
{
    std::vector<std::pair<qsizetype, qsizetype>> links;
    runs.forEach(0, runs.length(), [&](qsizetype s, qsizetype e, int id) {
        if (!table.hasLink(id))
            return;
        if (!links.empty() && view.document()->findBlock(int(s)).position() <= links.back().second)
            links.back().second = e; // the same block as the link before
        else
            links.emplace_back(s, e);
    });
    for (const auto &[start, end] : links)
        renderBlocks(start, end - 1);
}

// Looks up by set id first, then by look, and builds a format only when both miss. The reference
// returned holds only until a later call adds a format or forgetFormats() runs.
const QTextCharFormat &TextStorage::Private::format(int id)
{
    if (std::size_t(id) >= formatOfSet.size())
        formatOfSet.resize(std::size_t(table.size()), -1);
    int &index = formatOfSet[std::size_t(id)];
    if (index >= 0)
        return formats[std::size_t(index)];
    // A linked set draws as its look with the link look over it, whatever its target.
    DrawnLook look(table.attributes(table.look(id)));
    look.link = table.hasLink(id);
    if (const auto it = looks.find(look); it != looks.end()) {
        index = it->second;
        return formats[std::size_t(index)];
    }
    QTextCharFormat f;
    const auto apply = [&f](const TextAttributes &a) {
        const QVariant font = a.value(NSFontAttributeName);
        if (font.canConvert<QFont>())
            f.setFont(font.value<QFont>(), QTextCharFormat::FontPropertiesAll);
        const QVariant foreground = a.value(NSForegroundColorAttributeName);
        if (foreground.canConvert<QColor>())
            f.setForeground(foreground.value<QColor>());
        const QVariant background = a.value(NSBackgroundColorAttributeName);
        if (background.canConvert<QColor>())
            f.setBackground(background.value<QColor>());
        const QVariant underline = a.value(NSUnderlineStyleAttributeName);
        if (underline.isValid())
            f.setFontUnderline(underline.toInt() != UnderlineStyleNone);
    };
    apply(table.attributes(table.look(id)));
    // Applied second, so the link attributes win over the run's own where both set a property.
    if (look.link)
        apply(view.linkTextAttributes());
    index = int(formats.size());
    formats.push_back(f);
    looks.emplace(std::move(look), index);
    return formats[std::size_t(index)];
}

// The three containers go together, since the other two hold indexes into `formats`. Needed before
// renderLinks() when the link attributes change, because they are built into the cached formats.
void TextStorage::Private::forgetFormats()
{
    formats.clear();
    formatOfSet.clear();
    looks.clear();
}

void TextStorage::Private::textReplaced(qsizetype pos, qsizetype removed, qsizetype added, int id)
{
    runs.replace(pos, removed, added, id);
    if (dirtyStart >= 0) {
        // A batch is open: its pending range moves with the text.
        if (dirtyStart > pos)
            dirtyStart = std::max(pos, dirtyStart + added - removed);
        dirtyEnd = std::max(pos + added, dirtyEnd + added - removed);
    }
    // The edited block keeps stale offsets and new blocks have none: draw them again now.
    renderBlocks(pos, pos + added);
}

// The batch depth is kept, so a batch open across a new text still needs its endEditing().
void TextStorage::Private::reset(qsizetype length)
{
    runs.reset(length);
    dirtyStart = dirtyEnd = -1;
}
