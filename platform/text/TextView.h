#pragma once

#include "platform/text/DraggingInfo.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextRange.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QSizeF>
#include <QStringList>

#include <memory>
#include <optional>

struct Notification;
class TextStorage;
class TextView;

// Notifications posted by a text view with the view as object.
inline const QString NSTextDidBeginEditingNotification =
    QStringLiteral("NSTextDidBeginEditingNotification");
inline const QString NSTextDidChangeNotification = QStringLiteral("NSTextDidChangeNotification");
inline const QString NSTextDidEndEditingNotification =
    QStringLiteral("NSTextDidEndEditingNotification");

// The host of a text view, told what the notifications tell (after they were posted).
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual void textDidBeginEditing(const Notification &) {}
    virtual void textDidChange(const Notification &) {}
    virtual void textDidEndEditing(const Notification &) {}
};

// A plain-text editor whose text is exactly the string it was given: every UTF-16 code unit
// (every line terminator, U+0000, lone surrogates) comes back unchanged and positions are
// UTF-16 indexes. Characters carry attribute runs (textStorage()) drawn over the text.
//
// Every change of the characters, except setString(), posts NSTextDidChangeNotification and
// emits textDidChange(). The first change after the view gained focus posts
// NSTextDidBeginEditingNotification before it; losing focus to another widget afterwards posts
// NSTextDidEndEditingNotification.
//
// Change the text through this class (setString, insertText, replaceCharactersInRange), not
// through QPlainTextEdit::setPlainText and its kin, which turn CR and U+2029 into "\n".
class TextView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TextView(QWidget *parent = nullptr);
    ~TextView() override;

    // --- Text and selection

    QString string() const;
    qsizetype length() const;
    // Counts the changes of the characters, setString() included: a text read when it had a
    // given count is still the view's text while the count stays.
    quint64 changeCount() const;
    // Replaces the whole text; no undo step, no notification, caret at the start, attributes
    // cleared. The view keeps the text in a buffer of its own: a string moved in is kept, one
    // still shared is copied on a pool thread once the view has the focus (as is the buffer
    // once a string() of it is kept), and an edit made before the copy comes back waits aside
    // for it, so that an edit never copies the whole text; a text only read shares its giver's
    // buffer.
    //
    // A large text is shown in part at first: its first lines at once, the whole of it once a
    // document holding it is filled off the main thread. Meanwhile string(), length() and the
    // attributes cover the whole text; edits and the selection work on the part shown, and
    // one that reaches past it, an undo, redo or a key to the end of the text waits for the
    // whole first.
    void setString(QString string);
    // Part of the text set is still to be shown.
    bool isLoading() const;
    // Shows the whole text now, waiting for its document; the edits so far become undo steps.
    void finishLoading();

    TextRange selectedRange() const;
    // Clamped to the text.
    void setSelectedRange(TextRange range);

    // --- Edits, each one undo step

    // A text longer than SlicedInsert::SlicedLength goes in a slice at a time between events,
    // still as one undo step and one change told once it is all in. Keys typed meanwhile are
    // held and typed after it; another edit, setString() or string() puts the rest in first.
    bool isInsertingInSlices() const;

    // Replaces the selection as if typed (with the typing attributes); the caret ends after it.
    void insertText(const QString &text);
    // The same for `replacementRange` (TextRange::NotFound as location: the selection), after
    // the change check; nothing happens when the check refuses.
    void insertText(const QString &text, TextRange replacementRange);
    void insertNewline();
    // False when the view is read-only or the range lies outside the text. Starts an editing
    // session (NSTextDidBeginEditingNotification) when none is running.
    bool shouldChangeTextInRange(TextRange range, const QString &replacement);
    // Replaces characters; the new ones take the attributes of the first replaced character
    // (of the one before for an insertion, the typing attributes at the start). The selection
    // keeps its place in the text.
    void replaceCharactersInRange(TextRange range, const QString &text);

    // An input method is composing text that is not yet part of the string.
    bool hasMarkedText() const;
    bool isAutomaticQuoteSubstitutionEnabled() const;
    void setAutomaticQuoteSubstitutionEnabled(bool enabled);

    // --- Attributes and look

    TextStorage &textStorage();
    const TextStorage &textStorage() const;

    // The font of the view and of its whole text.
    void setFont(const QFont &font);
    QSizeF textContainerInset() const;
    void setTextContainerInset(QSizeF inset);
    // Qt::transparent lets the parent show through.
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor &color);
    // Drawn where a run has no foreground colour.
    QColor textColor() const;
    void setTextColor(const QColor &color);
    QColor insertionPointColor() const;
    void setInsertionPointColor(const QColor &color);
    // Foreground and background colours of selected text, and its underline.
    TextAttributes selectedTextAttributes() const;
    void setSelectedTextAttributes(const TextAttributes &attributes);
    // Drawn over runs that carry NSLinkAttributeName; NSCursorAttributeName sets the mouse
    // cursor over links.
    TextAttributes linkTextAttributes() const;
    void setLinkTextAttributes(const TextAttributes &attributes);
    // Given to typed and inserted text; follows the character before the caret when the
    // selection moves.
    TextAttributes typingAttributes() const;
    void setTypingAttributes(const TextAttributes &attributes);
    // This view has no default paragraph style: an invalid QVariant.
    QVariant defaultParagraphStyle() const;

    // --- Layout

    // The characters of the lines on screen (those partly visible included).
    TextRange visibleCharacterRange() const;
    // The character nearest to a point in viewport coordinates.
    qsizetype characterIndexForPoint(QPoint point) const;

    // --- Drag and drop

    // Adds pasteboard types accepted by drops; NSPasteboardTypeString and NSFilenamesPboardType
    // are known.
    void registerForDraggedTypes(const QStringList &types);
    QStringList registeredDraggedTypes() const;
    // Handles a drop. This one inserts a dropped string at the drop location; false for
    // anything else.
    virtual bool performDragOperation(const DraggingInfo &info);

    void setDelegate(TextViewDelegate *delegate);
    TextViewDelegate *delegate() const;

signals:
    // After every change of the characters, with the notification.
    void textDidChange();

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<QTextDocument> newDocument();
    void takeOverSettings(QTextDocument &document) const;
    void showDocument(std::unique_ptr<QTextDocument> document);
    void buildWholeDocument();
    void showWholeDocument();
    void documentChanged(int position, int removed, int added);
    void replace(TextRange range, const QString &text, int attributesId);
    void insertNextSlice(bool all);
    void finishInsertingSlices();
    void endInsertingSlices();
    void announceChange();
    void beginEditing();
    void endEditing();
    void post(const QString &name, void (TextViewDelegate::*tell)(const Notification &));
    void selectionMoved();
    bool deleteLineEnd(QKeyEvent *event);
    bool insertLineBreakAfterDisplayBreak(QKeyEvent *event);
    bool deleteGraphemeAtDisplayBreak(QKeyEvent *event);
    void stepOverUnitAtDisplayBreak(bool select);
    void stepOutOfDrawnGrapheme(bool back);
    void extendBlockSelectionToLine();
    void extendWordAcrossDisplayBreaks();
    void restartCaret();
    void drawSelectionUnderline();
    void drawUnitsAtDisplayBreaks(const QRect &exposed);
    void releaseBlocksAwayFromScreen();
    qsizetype characterUnder(QPoint point) const;
    QRectF unitDrawnAfter(const QTextBlock &block) const;
    QPoint pointPastDrawnUnit(QPoint point) const;
    std::optional<QString> linkAt(QPoint point) const;
    void updateMouseCursor(QPoint point);

    friend class TextStorage;
    struct Private;
    std::unique_ptr<Private> d;
};
