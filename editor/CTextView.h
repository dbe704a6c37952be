#pragma once

#include "platform/text/TextView.h"

#include <QStringList>

#include <memory>

class MarkdownStyler;

// The note editor: a text view that keeps its text highlighted as Markdown with the style
// sheet "Basic", reports style-sheet errors in an alert, and inserts dropped text files and
// strings at the caret as if typed.
class CTextView : public TextView {
    Q_OBJECT

public:
    // Sets the view up as its interface file would leave it: inset, font and an active
    // highlighter with the style sheet.
    explicit CTextView(QWidget *parent = nullptr);
    ~CTextView() override;

    // Sets the font and replaces the highlighter by a new, active one with the style sheet
    // read again; the background becomes clear.
    void changeFont1(const QFont &font);

    // Inserts each dropped text file, or else a dropped string, at the selection. Always true.
    bool performDragOperation(const DraggingInfo &info) override;

    // The current highlighter; the view owns it.
    MarkdownStyler *hl() const { return m_hl.get(); }
    void setHl(std::unique_ptr<MarkdownStyler> hl);

    // Shows the messages of a style sheet in one modal alert and returns when it is dismissed.
    static void styleSheetErrorAlert(const QStringList &messages, QWidget *parent = nullptr);

private:
    void awakeFromNib();
    std::unique_ptr<MarkdownStyler> makeHighlighter();

    std::unique_ptr<MarkdownStyler> m_hl;
};
