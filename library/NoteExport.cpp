/*
 * Turns a note's text into names, titles and file contents, and puts bytes on disk. The file name
 * and the page title both start from headingText and differ in what they do to it afterwards.
 * Failures travel as ExportResult reasons, so the caller decides how to show them.
 */
#include "library/NoteExport.h"

#include "library/HtmlTemplate.h"
#include "library/MarkdownConverter.h"
#include "platform/foundation/ResourceBundle.h"
#include "store/NoteText.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("NoteExport", text);
}

bool isRefusedInFileName(QChar c)
{
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
           c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph ||
           refused.contains(c);
}

QString untitled()
{
    return tr("Untitled");
}

// The first line without the marks of a Markdown heading ("# Groceries" gives "Groceries").
QString headingText(const QString &text)
{
    QString title = NoteText::title(text);
    qsizetype start = 0;
    while (start < title.size() && title.at(start) == QLatin1Char('#'))
        ++start;
    // The marks go only when white space or the end follows: "#tag" stays as it is, while "##"
    // becomes empty and ends as "Untitled".
    if (start > 0 && (start == title.size() || title.at(start).isSpace()))
        title.remove(0, start);
    return title.trimmed();
}

} // namespace

namespace NoteExport {

PageResources PageResources::of(const ResourceBundle &bundle)
{
    return {MarkdownConverter::scriptPath(bundle), HtmlTemplate::path(bundle)};
}

// Replacing comes before trimming: "../a:b." turns into "..-a-b." and then "-a-b". A title of dots
// alone is used up by the first loop and gives "Untitled".
QString proposedFileName(const QString &text)
{
    QString name = headingText(text);
    for (QChar &c : name)
        if (isRefusedInFileName(c))
            c = QLatin1Char('-');
    // Leading dots hide a file; trailing dots and spaces are dropped by some file systems.
    while (!name.isEmpty() && (name.front() == QLatin1Char('.') || name.front().isSpace()))
        name.remove(0, 1);
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || name.back().isSpace()))
        name.chop(1);
    return name.isEmpty() ? untitled() : name;
}

// Keeps characters such as "/" and ":", since no file is named after this.
QString pageTitle(const QString &text)
{
    const QString title = headingText(text);
    return title.isEmpty() ? untitled() : title;
}

QByteArray markdownFile(const QString &text)
{
    return text.toUtf8();
}

ExportResult<QString> htmlPage(const QString &text, const QString &title,
                               const PageResources &resources)
{
    // Read before converting, so an unreadable template fails without running the converter.
    ExportResult<QString> pageTemplate = HtmlTemplate::read(resources.pageTemplate);
    if (!pageTemplate.ok())
        return pageTemplate;
    ExportResult<QString> body = MarkdownConverter::convert(text, resources.converterScript);
    if (!body.ok())
        return body;
    return HtmlTemplate::page(pageTemplate.value(), title, body.value());
}

ExportResult<bool> writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Reads the error string when called, so it must follow the failing step directly.
    const auto failed = [&] {
        return ExportResult<bool>::failure(
            tr("“%1” could not be written: %2.")
                .arg(QDir::toNativeSeparators(path), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    // A short write counts as a failure too; cancelling discards the temporary file.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return failed();
    }
    // The target is replaced here and not earlier, so errors at this last step must be reported as
    // well.
    if (!file.commit())
        return failed();
    return true;
}

} // namespace NoteExport
