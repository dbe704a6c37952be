#pragma once

#include "editor/ElementIndex.h"
#include "editor/ElementStyle.h"
#include "editor/MarkdownStylerWorker.h"
#include "platform/foundation/Observer.h"
#include "platform/markdown/MarkdownElements.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextRange.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class ElementSliceCursor;
class MarkdownStylerSnapshot;
class TextStorage;
class TextView;

// Keeps the text of one text view highlighted as Markdown: after typing pauses, a worker
// thread parses a snapshot of the text, and the main thread restyles the visible text (or the
// whole text when asked) from the element styles. Main thread only, except where noted.
//
// The snapshot of a text longer than a slice is made between events, a slice at a time
// (MarkdownStylerSnapshot); a change of the text meanwhile drops it, as it would drop the
// parse's result, and the parse after the typing pause takes its place.
//
// A parse result is only ever applied to the text it was parsed from: one that arrives after
// the text changed is dropped, and the parse after the typing pause takes its place. Once
// applied (a whole restyle: once done) the result is let go, since the runs it made move with
// the edits; a large note's result is several times the size of its text. A whole
// text longer than a slice is restyled visible part first, then a slice at a time between
// events; a change of the text stops that, and the next result restyles the whole text again,
// so a whole restyle asked for is done once on text that stays as it was parsed.
class MarkdownStyler : public QObject {
    Q_OBJECT

public:
    using Styles = QList<ElementStyle>;
    using ErrorHandler = std::function<void(const QStringList &errors)>;

    MarkdownStyler();
    explicit MarkdownStyler(TextView *view);
    MarkdownStyler(TextView *view, double waitInterval);
    MarkdownStyler(TextView *view, double waitInterval, std::optional<Styles> styles);
    ~MarkdownStyler() override;

    // --- Properties

    // Applied in order; later styles win where they set the same attribute. None installs
    // the default styles.
    const std::optional<Styles> &styles() const { return m_styles; }
    void setStyles(std::optional<Styles> styles);
    // The "editor-current-line" rule of the last style sheet; highlighting does not use it.
    const std::optional<ElementStyle> &currentLineStyle() const { return m_currentLineStyle; }
    void setCurrentLineStyle(std::optional<ElementStyle> style);
    // Seconds without a text change before a parse is requested.
    double waitInterval() const { return m_waitInterval; }
    void setWaitInterval(double seconds) { m_waitInterval = seconds; }
    TextView *targetTextView() const { return m_targetTextView; }
    void setTargetTextView(TextView *view);
    bool parseAndHighlightAutomatically() const { return m_parseAndHighlightAutomatically; }
    void setParseAndHighlightAutomatically(bool on) { m_parseAndHighlightAutomatically = on; }
    bool isActive() const { return m_isActive; }
    bool resetTypingAttributes() const { return m_resetTypingAttributes; }
    void setResetTypingAttributes(bool on) { m_resetTypingAttributes = on; }
    bool makeLinksClickable() const { return m_makeLinksClickable; }
    void setMakeLinksClickable(bool on) { m_makeLinksClickable = on; }
    // Optional syntax of the parser, handed to every parse unchanged.
    int extensions() const { return m_extensions; }
    void setExtensions(int extensions) { m_extensions = extensions; }
    // Run on the main thread after each parse whose result was not discarded.
    const std::function<void()> &parseAndHighlightCallback() const { return m_callback; }
    void setParseAndHighlightCallback(std::function<void()> callback);
    // The pending typing timer, or null.
    const QTimer *updateTimer() const;
    QColor defaultTextColor() const { return m_defaultTextColor; }
    const TextAttributes &defaultTypingAttributes() const { return m_defaultTypingAttributes; }
    // A parse runs (the worker thread is alive) or its snapshot is being made.
    bool isParsing() const { return m_snapshot != nullptr || m_worker.isRunning(); }
    // A whole-text restyle is still going through the text in slices.
    bool isRestyling() const { return m_slices != nullptr; }
    const QStringList &styleParsingErrors() const { return m_styleParsingErrors; }
    // The last parse result taken over while it is being applied, or null.
    const pmh_ElementLists *cachedElements() const { return m_cachedElements.get(); }

    // Replaces the parse run on the worker thread (the kit's parse and sort by default).
    void setParser(MarkdownStylerWorker::Parser parser);

    // --- Lifecycle and highlighting

    void activate();
    // Stops watching the text, drops the cached result, the pending typing timer and the
    // result of a parse that is running, so nothing is restyled until the next activation.
    void deactivate();
    // Parses, then restyles the whole text.
    void parseAndHighlightAll();
    // Parses, then restyles the visible text.
    void parseAndHighlightNow();
    // Restyle from the cached result, without parsing. When the result has been let go (or
    // belongs to an older text), an active styler parses the text first.
    void highlightNow();
    void highlightAll();
    void clearHighlighting();
    void requestParsing();

    // --- Style sheets

    // Parses a style sheet into the styles and the view's colours; `errorHandler`, when set,
    // gets the error messages once, when there are any. A null sheet changes nothing.
    void applyStylesFromStylesheet(const QString &styleSheet, const ErrorHandler &errorHandler);
    // Adds "(Line n): message" for a record with "message" and "lineNumber".
    void handleStyleParsingError(const QVariantMap &record);

    // --- Shared defaults and the view's plain style

    static const Styles &getDefaultStyles();
    static const TextAttributes &getDefaultSelectedTextAttributes();
    void readClearTextStylesFromTextView();
    // The conversions that turn a styled font back into one with the given traits.
    static FontTraitMask getClearFontTraitMask(FontTraitMask fontTraits);

    // --- Steps, public for the host and the tests

    void cacheElementList(pmh_ElementListsPtr lists);
    void clearElementsCache();
    void applyHighlighting();
    void applyVisibleRangeHighlighting();
    void applyHighlighting(const pmh_ElementLists &lists, TextRange range);
    void clearHighlightingForRange(TextRange range);
    void applyStyleDependenciesToTargetTextView();

private:
    void textViewTextDidChange();
    void textViewUpdateTimerFire();
    void parserDidParse(pmh_ElementListsPtr lists, ElementIndex index);
    void cacheElements(pmh_ElementListsPtr lists, ElementIndex index);
    void highlightRange(TextRange range);
    void stopObservingTextChanges();
    bool cacheMatchesText() const;
    void applyElement(TextStorage &storage, const ElementStyle &style, const pmh_Element &element,
                      TextRange span, bool linkFirst);
    void encodeNextSnapshotSlice();
    void startParse();
    void dropSnapshot();
    void restyleNextSlice();
    void releaseAppliedElements();
    void stopSlicedRestyle();

    std::optional<Styles> m_styles;
    std::optional<ElementStyle> m_currentLineStyle;
    double m_waitInterval = 1.0;
    QPointer<TextView> m_targetTextView;
    bool m_parseAndHighlightAutomatically = true;
    bool m_isActive = false;
    bool m_resetTypingAttributes = true;
    bool m_makeLinksClickable = false;
    int m_extensions = 0;
    std::function<void()> m_callback;
    QTimer m_updateTimer;
    QColor m_defaultTextColor;
    TextAttributes m_defaultTypingAttributes;

    FontTraitMask m_clearFontTraitMask = 0;
    pmh_ElementListsPtr m_cachedElements;
    ElementIndex m_cachedIndex;        // of the cached lists
    quint64 m_cachedChangeCount = 0;   // the view's change count the cached lists belong to
    quint64 m_snapshotChangeCount = 0; // the same for the snapshot being parsed
    std::unique_ptr<MarkdownStylerSnapshot> m_snapshot; // being made for the next parse
    QTimer m_snapshotTimer;
    bool m_resultApplied = false;                 // the last parse's result was taken over
    std::unique_ptr<ElementSliceCursor> m_slices; // of a whole restyle under way
    qsizetype m_sliceFrom = 0;
    qsizetype m_sliceLength = 0;
    QTimer m_sliceTimer;
    bool m_styleDependenciesPending = false;
    QStringList m_styleParsingErrors;
    bool m_highlightAllAfterParse = false;
    ObserverToken m_textChangeObservation = 0;

    MarkdownStylerWorker m_worker;
};

// The error callback handed to the style-sheet parser: `context` is the MarkdownStyler.
void styleSheetErrorCallback(const char *message, int lineNumber, void *context);
