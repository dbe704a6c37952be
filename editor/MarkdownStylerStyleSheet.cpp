// Applying a parsed style sheet to a styler and its view.
#include "editor/MarkdownStyler.h"

#include "platform/foundation/Log.h"
#include "platform/markdown/StyleSheet.h"
#include "platform/text/TextView.h"

#include <QStringDecoder>

namespace {

// Keys of the record that styleSheetErrorCallback fills and handleStyleParsingError reads. A
// record without a message stands for one whose bytes were not valid UTF-8.
const QString messageKey = QStringLiteral("message");
const QString lineNumberKey = QStringLiteral("lineNumber");

// The view's colours from the "editor" rule.
void applyEditorColors(TextView &view, const pmh_style_attribute *attributes)
{
    // Attributes apply in list order, so the last of a kind wins. A colour the rule does not name
    // is left as the view has it, and an empty list changes nothing.
    for (const pmh_style_attribute *a = attributes; a; a = a->next) {
        const QColor color = ElementStyle::colorFromARGBColor(a->value.color);
        switch (a->type) {
        case pmh_attr_type_foreground_color:
            view.setTextColor(color);
            break;
        case pmh_attr_type_background_color:
            view.setBackgroundColor(color);
            break;
        case pmh_attr_type_caret_color:
            view.setInsertionPointColor(color);
            break;
        default:
            break;
        }
    }
}

// The selected-text attributes from the "editor-selection" rule, over the defaults.
TextAttributes selectionAttributes(const pmh_style_attribute *attributes)
{
    // Inserting replaces the entry under the same key, so a rule that gives only a background
    // keeps the default text colour.
    TextAttributes selected = MarkdownStyler::getDefaultSelectedTextAttributes();
    for (const pmh_style_attribute *a = attributes; a; a = a->next) {
        switch (a->type) {
        case pmh_attr_type_foreground_color:
            selected.insert(NSForegroundColorAttributeName,
                            ElementStyle::colorFromARGBColor(a->value.color));
            break;
        case pmh_attr_type_background_color:
            selected.insert(NSBackgroundColorAttributeName,
                            ElementStyle::colorFromARGBColor(a->value.color));
            break;
        case pmh_attr_type_font_style:
            // Underlining can only be added here: a font style without it leaves whatever the
            // defaults hold.
            if (a->value.styles.underlined)
                selected.insert(NSUnderlineStyleAttributeName, UnderlineStyleSingle);
            break;
        default:
            break;
        }
    }
    return selected;
}

} // namespace

void styleSheetErrorCallback(const char *message, int lineNumber, void *context)
{
    // Stateless, so that a multi-byte sequence cut off at the end of the message counts as an
    // error instead of being kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The type must be spelled out: the decoder returns a lazy proxy and decodes only on
    // conversion to QString. With `auto`, hasError() below would be asked before anything was
    // decoded.
    const QString text = decoder(QByteArrayView(message));
    QVariantMap record;
    if (decoder.hasError()) {
        Log::write(QStringLiteral("Cannot interpret error message as UTF-8: '%1'")
                       .arg(QString::fromUtf8(message)));
    } else {
        record.insert(messageKey, text);
    }
    record.insert(lineNumberKey, lineNumber);
    // The context is the styler that applyStylesFromStylesheet passes to the parser along with
    // this callback.
    static_cast<MarkdownStyler *>(context)->handleStyleParsingError(record);
}

void MarkdownStyler::handleStyleParsingError(const QVariantMap &record)
{
    if (!record.contains(messageKey)) {
        m_styleParsingErrors << QStringLiteral("<broken error message>");
        return;
    }
    // The message goes in last, so a "%1" inside it is not taken for a placeholder.
    m_styleParsingErrors << QStringLiteral("(Line %1): %2")
                                .arg(record.value(lineNumberKey).toInt())
                                .arg(record.value(messageKey).toString());
}

void MarkdownStyler::applyStylesFromStylesheet(const QString &styleSheet,
                                               const ErrorHandler &errorHandler)
{
    // Only a null string means no sheet. One that is empty but not null goes on and replaces the
    // current styles.
    if (styleSheet.isNull())
        return;
    const QByteArray utf8 = styleSheet.toUtf8();
    pmh_StyleSheetPtr sheet;
    if (errorHandler) {
        // The callback appends to this list while the parser runs, so it is emptied first, and the
        // handler gets the errors of this sheet alone, before any style is applied.
        m_styleParsingErrors.clear();
        sheet = pmh_parse_style_sheet(utf8.constData(), &styleSheetErrorCallback, this);
        if (!m_styleParsingErrors.isEmpty())
            errorHandler(m_styleParsingErrors);
    } else {
        sheet = pmh_parse_style_sheet(utf8.constData(), nullptr, nullptr);
    }

    // Font the element styles build on: that of the typing attributes, else the view's, else the
    // default QFont.
    QFont baseFont;
    if (m_defaultTypingAttributes.contains(NSFontAttributeName))
        baseFont = m_defaultTypingAttributes.value(NSFontAttributeName).value<QFont>();
    else if (m_targetTextView)
        baseFont = m_targetTextView->font();

    Styles styles;
    for (const pmh_style_attribute *rule : sheet->element_styles) {
        if (rule)
            styles << ElementStyle(rule, baseFont);
    }
    // Never none: a sheet without usable rules leaves the text unstyled.
    setStyles(std::move(styles));

    if (TextView *view = m_targetTextView) {
        clearHighlighting();
        applyEditorColors(*view, sheet->editor_styles);
        // Sheets replace each other, so a missing selection rule puts the defaults back, and a
        // missing current-line rule clears that style below. Otherwise those of the previous sheet
        // would linger.
        view->setSelectedTextAttributes(sheet->editor_selection_styles
                                            ? selectionAttributes(sheet->editor_selection_styles)
                                            : getDefaultSelectedTextAttributes());
        if (sheet->editor_current_line_styles)
            m_currentLineStyle = ElementStyle(sheet->editor_current_line_styles, baseFont);
        else
            m_currentLineStyle.reset();
        // Has to follow the colour changes above, so that it reads the view as this sheet leaves
        // it.
        readClearTextStylesFromTextView();
    }
    sheet.reset();
    highlightNow();
}
