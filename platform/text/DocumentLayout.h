#pragma once

#include <QPlainTextDocumentLayout>

// The plain-text layout, told only which characters a change left behind. The base class takes
// removed plus added characters from the change's start as the changed span, so setting the
// formats of one block would reach into the blocks after it and repaint the whole view.
class DocumentLayout : public QPlainTextDocumentLayout {
public:
    explicit DocumentLayout(QTextDocument *document) : QPlainTextDocumentLayout(document) {}

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;
};
