/*
 * Builds the editor view around one owned highlighter and feeds dropped content into it. The
 * constructor sets inset and font, then makes a highlighter, applies the style sheet and activates
 * it; a font change deactivates the old highlighter and goes through the same construction again.
 * Style sheet messages go to a modal alert. On a drop, each file is filtered by extension and
 * decoded as UTF-8 before its text is inserted, and a file that fails either test is passed over
 * silently.
 */
#include "editor/CTextView.h"

#include "editor/MarkdownStyler.h"
#include "platform/foundation/ResourceBundle.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStringDecoder>

#include <exception>
#include <optional>

namespace {

constexpr double highlighterWaitInterval = 0.2;
constexpr qreal containerInset = 20;

// The style sheet resource as text; null when it is missing or not UTF-8.
QString readStyleSheet()
{
    QFile file(
        ResourceBundle::main().pathForResource(QStringLiteral("Basic"), QStringLiteral("style")));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(file.readAll());
    if (decoder.hasError())
        return {};
    if (text.isNull())
        text = QLatin1String(""); // an empty sheet is a sheet
    return text;
}

// A dropped file's text when its extension names a text type and it decodes; nothing else.
std::optional<QString> droppedFileText(const QString &path)
{
    // By the extension alone: a name such as "README" or "Makefile" names no type.
    const QString extension = QFileInfo(path).suffix();
    if (extension.isEmpty())
        return std::nullopt;
    // The extension is put on a made-up name, so "notes.md" is looked up as "x.md" and nothing
    // else in the real name can influence the type.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + extension,
                                                           QMimeDatabase::MatchExtension);
    if (!type.inherits(QStringLiteral("text/plain")))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray contents = file.readAll();
    // readAll returns whatever it got before a failure, so without this check a half-read file
    // would be inserted.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(contents);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

CTextView::CTextView(QWidget *parent) : TextView(parent)
{
    awakeFromNib();
}

// Defaulted here, where MarkdownStyler is a complete type; the header only forward-declares it,
// and unique_ptr needs the full type to delete it.
CTextView::~CTextView() = default;

void CTextView::awakeFromNib()
{
    setTextContainerInset(QSizeF(containerInset, containerInset));
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(12);
    setFont(font);
    m_hl = makeHighlighter();
    registerForDraggedTypes({NSPasteboardTypeString});
}

std::unique_ptr<MarkdownStyler> CTextView::makeHighlighter()
{
    auto hl = std::make_unique<MarkdownStyler>(this, highlighterWaitInterval);
    hl->setMakeLinksClickable(true);
    hl->applyStylesFromStylesheet(readStyleSheet(), [this](const QStringList &messages) {
        styleSheetErrorAlert(messages, this);
    });
    hl->activate();
    return hl;
}

void CTextView::changeFont1(const QFont &font)
{
    setFont(font);
    // The old highlighter lives until the assignment below, after the new one has been activated,
    // so it is switched off first or both would be active on this view. It can be null after
    // setHl.
    if (m_hl)
        m_hl->deactivate();
    m_hl = makeHighlighter();
    setBackgroundColor(Qt::transparent);
    // The plain style read by the new highlighter still holds the sheet's background; typed
    // text would show it as a box on the now clear view until the next restyling.
    m_hl->readClearTextStylesFromTextView();
}

// Destroys the previous highlighter. The new one is not activated here.
void CTextView::setHl(std::unique_ptr<MarkdownStyler> hl)
{
    m_hl = std::move(hl);
}

bool CTextView::performDragOperation(const DraggingInfo &info)
{
    const DraggingPasteboard &pasteboard = info.draggingPasteboard();
    // File names win: a drag that offers both files and a string inserts only the files' text.
    if (pasteboard.types.contains(NSFilenamesPboardType)) {
        const QStringList paths =
            pasteboard.propertyListForType(NSFilenamesPboardType).toStringList();
        for (const QString &path : paths) {
            std::optional<QString> text;
            // An exception from one file skips that file, and the loop goes on with the rest.
            try {
                text = droppedFileText(path);
            } catch (const std::exception &) {
                text.reset();
            }
            if (text)
                insertText(*text);
        }
    } else if (pasteboard.types.contains(NSPasteboardTypeString)) {
        insertText(pasteboard.stringForType(NSPasteboardTypeString));
    }
    return true;
}

void CTextView::styleSheetErrorAlert(const QStringList &messages, QWidget *parent)
{
    QString informative;
    for (const QString &message : messages)
        informative += QStringLiteral("\u2022 ") + message + QLatin1Char('\n');
    QMessageBox alert(parent);
    alert.setIcon(QMessageBox::Warning);
    alert.setText(QStringLiteral("There were some errors when parsing the stylesheet:"));
    alert.setInformativeText(informative);
    alert.addButton(QStringLiteral("Ok"), QMessageBox::AcceptRole);
    alert.exec();
}
