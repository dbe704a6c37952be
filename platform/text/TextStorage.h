#pragma once

#include "platform/text/TextAttributes.h"
#include "platform/text/TextRange.h"

#include <QFont>
#include <QString>
#include <QVariant>

#include <memory>

class TextView;

// The attribute runs of a text view's characters. Changing attributes never changes the
// characters, adds no undo step and posts no text-change notification; the runs move with
// every edit of the text. Changes made between beginEditing() and endEditing() (which nest)
// are drawn once, at the outermost endEditing(). Ranges are clamped to the text.
class TextStorage {
public:
    explicit TextStorage(TextView &view);
    ~TextStorage();
    TextStorage(const TextStorage &) = delete;
    TextStorage &operator=(const TextStorage &) = delete;

    qsizetype length() const;
    QString string() const;

    void beginEditing();
    void endEditing();
    bool isEditing() const;

    void addAttribute(const QString &name, const QVariant &value, TextRange range);
    void addAttributes(const TextAttributes &attributes, TextRange range);
    void removeAttribute(const QString &name, TextRange range);
    // Replaces every attribute over the range.
    void setAttributes(const TextAttributes &attributes, TextRange range);
    // Converts the font of every run in the range (the view's font where a run has none).
    void applyFontTraits(FontTraitMask traits, TextRange range);
    // Sets the font of the whole text.
    void setFont(const QFont &font);

    // The attributes at `index` and, when asked, the run they cover. At or past the end: the
    // last character's (none in an empty text).
    TextAttributes attributesAtIndex(qsizetype index, TextRange *effectiveRange = nullptr) const;
    QVariant attributeAtIndex(const QString &name, qsizetype index,
                              TextRange *effectiveRange = nullptr) const;
    // The font drawn at `index`: the run's font, else the view's.
    QFont fontAtIndex(qsizetype index) const;

private:
    friend class TextView;
    struct Private;
    std::unique_ptr<Private> d;
};
