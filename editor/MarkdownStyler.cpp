#include "editor/MarkdownStyler.h"

#include "editor/ElementSliceCursor.h"
#include "editor/MarkdownStylerDefaults.h"
#include "editor/MarkdownStylerSnapshot.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/text/TextStorage.h"
#include "platform/text/TextView.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QStringDecoder>

#include <algorithm>
#include <exception>

namespace {

// A whole-text restyle goes through the text in slices of about this cost each, so that
// events (keys above all) are never kept waiting long.
constexpr qint64 sliceTargetNs = 4'000'000;
constexpr qsizetype firstSliceLength = 32 * 1024;
constexpr qsizetype smallestSliceLength = 4 * 1024;
constexpr qsizetype largestSliceLength = 1024 * 1024;
// How often a restyle waiting for a large text to be shown whole looks again.
constexpr int loadingWaitMs = 16;
// How often a snapshot whose memory is not ready yet looks again.
constexpr int snapshotWaitMs = 1;

// Ends a batch of text-storage changes however the batch is left.
class EditingBatch {
public:
    explicit EditingBatch(TextStorage &storage) : m_storage(storage) { m_storage.beginEditing(); }
    ~EditingBatch() { m_storage.endEditing(); }
    EditingBatch(const EditingBatch &) = delete;
    EditingBatch &operator=(const EditingBatch &) = delete;

private:
    TextStorage &m_storage;
};

// The link goes on last, after the style's changes, so that those meet the sets that elements
// share rather than one new set per link target. Where the style itself adds or removes a link
// the order matters, and the link goes on first.
bool linkGoesFirst(const ElementStyle &style)
{
    return style.attributesToRemove().contains(NSLinkAttributeName) ||
           style.attributesToAdd().contains(NSLinkAttributeName);
}

bool isLinkType(std::int32_t type)
{
    return type == pmh_LINK || type == pmh_AUTO_LINK_URL || type == pmh_AUTO_LINK_EMAIL;
}

// The link value of an element: its address as UTF-8, "mailto:" put in front of an e-mail
// address that lacks it; null when the address is not valid UTF-8.
QString linkValue(std::int32_t type, const char *address)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString link = decoder(QByteArrayView(address));
    if (decoder.hasError())
        return {};
    if (type == pmh_AUTO_LINK_EMAIL && !link.startsWith(QLatin1String("mailto:")))
        link.prepend(QLatin1String("mailto:"));
    return link;
}

} // namespace

MarkdownStyler::MarkdownStyler()
    : m_worker(this, {[this](pmh_ElementListsPtr lists, ElementIndex index) {
                          parserDidParse(std::move(lists), std::move(index));
                      },
                      [this] { requestParsing(); },
                      [this] {
                          // A copy, so that the callback may replace itself.
                          if (const std::function<void()> callback = m_callback;
                              callback && m_resultApplied)
                              callback();
                      }})
{
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_updateTimer, &QTimer::timeout, this, &MarkdownStyler::textViewUpdateTimerFire);
    m_sliceTimer.setSingleShot(true);
    connect(&m_sliceTimer, &QTimer::timeout, this, &MarkdownStyler::restyleNextSlice);
    m_snapshotTimer.setSingleShot(true);
    connect(&m_snapshotTimer, &QTimer::timeout, this, &MarkdownStyler::encodeNextSnapshotSlice);
}

MarkdownStyler::MarkdownStyler(TextView *view) : MarkdownStyler()
{
    setTargetTextView(view);
}

MarkdownStyler::MarkdownStyler(TextView *view, double waitInterval) : MarkdownStyler(view)
{
    m_waitInterval = waitInterval;
}

MarkdownStyler::MarkdownStyler(TextView *view, double waitInterval, std::optional<Styles> styles)
    : MarkdownStyler(view, waitInterval)
{
    setStyles(std::move(styles));
}

MarkdownStyler::~MarkdownStyler()
{
    stopObservingTextChanges();
}

void MarkdownStyler::setStyles(std::optional<Styles> styles)
{
    stopSlicedRestyle();
    m_styles = styles ? std::move(styles) : getDefaultStyles();
    if (m_targetTextView)
        applyStyleDependenciesToTargetTextView();
    else
        m_styleDependenciesPending = true;
}

void MarkdownStyler::setCurrentLineStyle(std::optional<ElementStyle> style)
{
    m_currentLineStyle = std::move(style);
}

void MarkdownStyler::setTargetTextView(TextView *view)
{
    if (view == m_targetTextView)
        return;
    dropSnapshot();
    m_targetTextView = view;
    if (view)
        readClearTextStylesFromTextView();
}

void MarkdownStyler::setParseAndHighlightCallback(std::function<void()> callback)
{
    m_callback = std::move(callback);
}

const QTimer *MarkdownStyler::updateTimer() const
{
    return m_updateTimer.isActive() ? &m_updateTimer : nullptr;
}

void MarkdownStyler::setParser(MarkdownStylerWorker::Parser parser)
{
    m_worker.setParser(std::move(parser));
}

// --- Lifecycle

void MarkdownStyler::activate()
{
    if (!m_styles)
        setStyles(getDefaultStyles());
    if (m_styleDependenciesPending)
        applyStyleDependenciesToTargetTextView();
    m_highlightAllAfterParse = false;
    requestParsing();
    // One observation however often the styler is activated.
    if (m_parseAndHighlightAutomatically && m_targetTextView && !m_textChangeObservation) {
        m_textChangeObservation = NotificationCenter::defaultCenter().addObserver(
            NSTextDidChangeNotification, m_targetTextView, this,
            [this](const Notification &) { textViewTextDidChange(); });
    }
    m_isActive = true;
}

void MarkdownStyler::deactivate()
{
    if (!m_isActive)
        return;
    stopObservingTextChanges();
    // A highlighter switched off must not restyle the text later on its own.
    m_updateTimer.stop();
    dropSnapshot();
    m_worker.cancel();
    clearElementsCache();
    m_isActive = false;
}

void MarkdownStyler::stopObservingTextChanges()
{
    if (m_textChangeObservation) {
        NotificationCenter::defaultCenter().removeObserver(m_textChangeObservation);
        m_textChangeObservation = 0;
    }
}

void MarkdownStyler::parseAndHighlightAll()
{
    m_highlightAllAfterParse = true;
    requestParsing();
}

void MarkdownStyler::parseAndHighlightNow()
{
    m_highlightAllAfterParse = false;
    requestParsing();
}

void MarkdownStyler::highlightNow()
{
    if (cacheMatchesText())
        applyVisibleRangeHighlighting();
    else if (m_isActive)
        parseAndHighlightNow();
}

void MarkdownStyler::highlightAll()
{
    if (cacheMatchesText())
        applyHighlighting();
    else if (m_isActive)
        parseAndHighlightAll();
}

void MarkdownStyler::clearHighlighting()
{
    if (m_targetTextView)
        clearHighlightingForRange({0, m_targetTextView->length()});
}

// --- Parsing

void MarkdownStyler::textViewTextDidChange()
{
    m_updateTimer.start(std::max(0, int(m_waitInterval * 1000.0 + 0.5)));
}

// A whole restyle asked for and not yet done on the current text stays asked for.
void MarkdownStyler::textViewUpdateTimerFire()
{
    requestParsing();
}

void MarkdownStyler::requestParsing()
{
    if (m_worker.requestIfRunning())
        return; // it asks again as it ends
    TextView *view = m_targetTextView;
    const quint64 changeCount = view ? view->changeCount() : 0;
    if (m_snapshot && m_snapshot->changeCount() == changeCount)
        return; // being made of the text as it is
    const qsizetype length = view ? view->length() : 0;
    m_snapshot = std::make_unique<MarkdownStylerSnapshot>(changeCount, length);
    if (length > MarkdownStylerSnapshot::defaultSliceLength) {
        m_snapshotTimer.start(snapshotWaitMs);
        return;
    }
    m_snapshot->encodeSlice(view ? view->string() : QString());
    startParse();
}

void MarkdownStyler::encodeNextSnapshotSlice()
{
    if (!m_snapshot)
        return;
    TextView *view = m_targetTextView;
    if (!view || view->changeCount() != m_snapshot->changeCount()) {
        // Typed over: its positions would land on other characters. The parse after the
        // typing pause takes its place.
        dropSnapshot();
        if (view && !m_updateTimer.isActive())
            requestParsing();
        return;
    }
    if (!m_snapshot->isReady())
        m_snapshotTimer.start(snapshotWaitMs);
    else if (m_snapshot->encodeSlice(view->string()))
        startParse();
    else
        m_snapshotTimer.start(0);
}

void MarkdownStyler::startParse()
{
    const std::unique_ptr<MarkdownStylerSnapshot> snapshot = std::move(m_snapshot);
    m_snapshotTimer.stop();
    m_worker.request(
        [this, &snapshot] {
            m_snapshotChangeCount = snapshot->changeCount();
            m_resultApplied = false;
            return snapshot->takeUtf8();
        },
        m_extensions);
}

void MarkdownStyler::dropSnapshot()
{
    m_snapshotTimer.stop();
    m_snapshot.reset();
}

void MarkdownStyler::parserDidParse(pmh_ElementListsPtr lists, ElementIndex index)
{
    if (m_worker.resultInvalid())
        return; // a newer text is parsed next; this result is freed here
    if (m_targetTextView && m_targetTextView->changeCount() != m_snapshotChangeCount) {
        // Typed over while parsed: its positions would land on other characters. The parse
        // after the typing pause takes its place.
        if (!m_updateTimer.isActive())
            requestParsing();
        return;
    }
    m_resultApplied = true;
    cacheElements(std::move(lists), std::move(index));
    if (m_highlightAllAfterParse)
        applyHighlighting();
    else
        applyVisibleRangeHighlighting();
    releaseAppliedElements();
}

// A whole restyle going through the text in slices still needs the result.
void MarkdownStyler::releaseAppliedElements()
{
    if (!m_slices)
        clearElementsCache();
}

// The lists are taken to belong to the view's text as it is now.
void MarkdownStyler::cacheElementList(pmh_ElementListsPtr lists)
{
    ElementIndex index = lists ? ElementIndex(*lists) : ElementIndex();
    cacheElements(std::move(lists), std::move(index));
}

void MarkdownStyler::cacheElements(pmh_ElementListsPtr lists, ElementIndex index)
{
    stopSlicedRestyle();
    m_cachedElements = std::move(lists);
    m_cachedIndex = std::move(index);
    m_cachedChangeCount = m_targetTextView ? m_targetTextView->changeCount() : 0;
}

bool MarkdownStyler::cacheMatchesText() const
{
    return m_cachedElements && m_targetTextView &&
           m_targetTextView->changeCount() == m_cachedChangeCount;
}

void MarkdownStyler::clearElementsCache()
{
    cacheElementList(nullptr);
}

// --- Highlighting

void MarkdownStyler::applyHighlighting()
{
    if (!cacheMatchesText())
        return;
    stopSlicedRestyle();
    const qsizetype length = m_targetTextView->length();
    if (length <= firstSliceLength) {
        highlightRange({0, length});
        m_highlightAllAfterParse = false;
        return;
    }
    // What the view shows first, then the whole text a slice at a time.
    highlightRange(m_targetTextView->visibleCharacterRange());
    std::vector<std::int32_t> types;
    if (m_styles) {
        for (const ElementStyle &style : *m_styles)
            types.push_back(style.elementType());
    }
    m_slices = std::make_unique<ElementSliceCursor>(*m_cachedElements, types);
    m_sliceFrom = 0;
    m_sliceLength = firstSliceLength;
    m_sliceTimer.start(0);
}

void MarkdownStyler::restyleNextSlice()
{
    if (!m_slices)
        return;
    if (!cacheMatchesText()) {
        // The text changed under the restyle; the next result restyles it whole.
        stopSlicedRestyle();
        clearElementsCache();
        if (m_targetTextView && !m_updateTimer.isActive())
            requestParsing();
        return;
    }
    TextView &view = *m_targetTextView;
    if (view.isLoading()) {
        // The view shows the first part of the text, styled with the visible range, and fills
        // a document with the whole of it meanwhile: restyling the rest now would only slow
        // that down and every key typed meanwhile, for nothing on screen.
        m_sliceTimer.start(loadingWaitMs);
        return;
    }
    const qsizetype length = view.length();
    const qsizetype to = std::min(length, m_sliceFrom + m_sliceLength);
    QElapsedTimer timer;
    timer.start();
    try {
        TextStorage &storage = view.textStorage();
        EditingBatch batch(storage);
        const TextRange slice{m_sliceFrom, to - m_sliceFrom};
        clearHighlightingForRange(slice);
        // Each element cut at the slice's edges: the slices before and after style the rest
        // of it, each in the order of the styles.
        for (std::size_t i = 0; m_styles && i < std::size_t(m_styles->size()); ++i) {
            const ElementStyle &style = m_styles->at(qsizetype(i));
            const bool linkFirst = linkGoesFirst(style);
            for (const pmh_Element *e :
                 m_slices->elements(i, std::size_t(m_sliceFrom), std::size_t(to))) {
                const qsizetype start = std::max(m_sliceFrom, qsizetype(e->pos));
                const qsizetype end = std::min(to, qsizetype(e->end));
                applyElement(storage, style, *e, {start, end - start}, linkFirst);
            }
        }
    } catch (const std::exception &exception) {
        Log::write(QStringLiteral("Exception in -applyHighlighting:withRange: %1")
                       .arg(QString::fromLocal8Bit(exception.what())));
    }
    if (m_resetTypingAttributes)
        view.setTypingAttributes(m_defaultTypingAttributes);
    // The next slice as long as this one's cost says fits the aim, growing at most twofold.
    const qint64 spent = std::max<qint64>(1, timer.nsecsElapsed());
    const double scale = std::min(2.0, double(sliceTargetNs) / double(spent));
    m_sliceLength = std::clamp(qsizetype(double(m_sliceLength) * scale), smallestSliceLength,
                               largestSliceLength);
    m_sliceFrom = to;
    if (to >= length) {
        stopSlicedRestyle();
        m_highlightAllAfterParse = false;
        releaseAppliedElements();
        return;
    }
    m_sliceTimer.start(0);
}

void MarkdownStyler::stopSlicedRestyle()
{
    m_sliceTimer.stop();
    m_slices.reset();
}

void MarkdownStyler::applyVisibleRangeHighlighting()
{
    if (!cacheMatchesText())
        return;
    highlightRange(m_targetTextView->visibleCharacterRange());
}

void MarkdownStyler::highlightRange(TextRange range)
{
    try {
        applyHighlighting(*m_cachedElements, range);
    } catch (const std::exception &exception) {
        Log::write(QStringLiteral("Exception in -applyHighlighting:withRange: %1")
                       .arg(QString::fromLocal8Bit(exception.what())));
    }
    // Typed text never takes over a highlight.
    if (m_resetTypingAttributes && m_targetTextView)
        m_targetTextView->setTypingAttributes(m_defaultTypingAttributes);
}

void MarkdownStyler::applyHighlighting(const pmh_ElementLists &lists, TextRange range)
{
    if (!m_targetTextView)
        return;
    TextStorage &storage = m_targetTextView->textStorage();
    EditingBatch batch(storage);
    clearHighlightingForRange(range);
    if (!m_styles)
        return;
    const std::size_t textLength = std::size_t(m_targetTextView->length());
    const std::size_t from = std::size_t(std::max<qsizetype>(0, range.location));
    const std::size_t to = from + std::size_t(std::max<qsizetype>(0, range.length));
    // The cached lists come with their index; other lists are walked from their heads.
    static const ElementIndex noIndex;
    const ElementIndex &index = &lists == m_cachedElements.get() ? m_cachedIndex : noIndex;
    for (const ElementStyle &style : *m_styles) {
        const bool linkFirst = linkGoesFirst(style);
        for (const pmh_Element *e = index.walkStart(lists, style.elementType(), from); e;
             e = e->next) {
            if (e->end <= from || e->end <= e->pos)
                continue;
            if (e->pos >= to)
                break; // the list is sorted by start
            // The whole element, also where it reaches outside the range, cut at the end.
            const std::size_t start = std::min(e->pos, textLength);
            const std::size_t length = std::min(e->end - e->pos, textLength - start);
            applyElement(storage, style, *e, {qsizetype(start), qsizetype(length)}, linkFirst);
        }
    }
}

void MarkdownStyler::applyElement(TextStorage &storage, const ElementStyle &style,
                                  const pmh_Element &element, TextRange span, bool linkFirst)
{
    QString link;
    if (m_makeLinksClickable && isLinkType(style.elementType()) && element.address)
        link = linkValue(style.elementType(), element.address);
    if (!link.isNull() && linkFirst)
        storage.addAttribute(NSLinkAttributeName, link, span);
    for (const QString &name : style.attributesToRemove())
        storage.removeAttribute(name, span);
    storage.addAttributes(style.attributesToAdd(), span);
    if (style.fontTraitsToAdd() != 0)
        storage.applyFontTraits(style.fontTraitsToAdd(), span);
    if (!link.isNull() && !linkFirst)
        storage.addAttribute(NSLinkAttributeName, link, span);
}

void MarkdownStyler::clearHighlightingForRange(TextRange range)
{
    if (!m_targetTextView)
        return;
    // Every run of the range gets the same plain set: the typing font with the clearing
    // traits applied, and the default text colour; nothing else.
    TextAttributes plain;
    const QVariant typingFont = m_defaultTypingAttributes.value(NSFontAttributeName);
    const QFont base =
        typingFont.canConvert<QFont>() ? typingFont.value<QFont>() : m_targetTextView->font();
    plain.insert(NSFontAttributeName, convertFontTraits(base, m_clearFontTraitMask));
    if (m_defaultTextColor.isValid())
        plain.insert(NSForegroundColorAttributeName, m_defaultTextColor);
    m_targetTextView->textStorage().setAttributes(plain, range);
}

// --- The view's plain style

void MarkdownStyler::readClearTextStylesFromTextView()
{
    TextView *view = m_targetTextView;
    if (!view)
        return;
    m_clearFontTraitMask = getClearFontTraitMask(traitsOfFont(view->font()));
    m_defaultTextColor = view->textColor();
    m_defaultTypingAttributes.clear();
    if (view->backgroundColor().isValid())
        m_defaultTypingAttributes.insert(NSBackgroundColorAttributeName, view->backgroundColor());
    if (view->textColor().isValid())
        m_defaultTypingAttributes.insert(NSForegroundColorAttributeName, view->textColor());
    m_defaultTypingAttributes.insert(NSFontAttributeName, view->font());
    if (view->defaultParagraphStyle().isValid())
        m_defaultTypingAttributes.insert(NSParagraphStyleAttributeName,
                                         view->defaultParagraphStyle());
}

FontTraitMask MarkdownStyler::getClearFontTraitMask(FontTraitMask fontTraits)
{
    using namespace FontTrait;
    static constexpr std::pair<FontTraitMask, FontTraitMask> pairs[] = {
        {Unitalic, Italic}, {Italic, Unitalic},    {Bold, Unbold},
        {Unbold, Bold},     {Expanded, Condensed}, {Condensed, Expanded},
    };
    FontTraitMask mask = 0;
    for (const auto &[trait, partner] : pairs) {
        if (!(fontTraits & trait))
            mask |= partner;
    }
    return mask;
}

void MarkdownStyler::applyStyleDependenciesToTargetTextView()
{
    if (!m_targetTextView)
        return;
    if (m_styles) {
        for (const ElementStyle &style : *m_styles) {
            if (style.elementType() == pmh_LINK) {
                TextAttributes link = style.attributesToAdd();
                link.insert(NSCursorAttributeName, QCursor(Qt::PointingHandCursor));
                m_targetTextView->setLinkTextAttributes(link);
                break;
            }
        }
    }
    m_styleDependenciesPending = false;
}

const MarkdownStyler::Styles &MarkdownStyler::getDefaultStyles()
{
    static const Styles styles = MarkdownStylerDefaults::styles();
    return styles;
}

const TextAttributes &MarkdownStyler::getDefaultSelectedTextAttributes()
{
    static const TextAttributes attributes = MarkdownStylerDefaults::selectedTextAttributes();
    return attributes;
}
