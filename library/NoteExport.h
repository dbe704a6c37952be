#pragma once

#include "library/ExportResult.h"

#include <QByteArray>
#include <QString>

class ResourceBundle;

// What the exports write for a note's text, and how they write it.
namespace NoteExport {

// Where the page's converter script and template are.
struct PageResources {
    QString converterScript;
    QString pageTemplate;

    static PageResources of(const ResourceBundle &bundle);
};

// A file name, without extension, for the note: its title (without the marks of a heading) with the
// characters that file systems or file managers refuse ("/", NUL, other control characters, and the
// ones Windows shares refuse) replaced by "-", trimmed of spaces and dots; "Untitled" when nothing
// is left.
QString proposedFileName(const QString &text);
// The page title: the note's title without the marks of a heading, or "Untitled" for an
// empty one.
QString pageTitle(const QString &text);

// The Markdown file: the text as UTF-8, with no byte-order mark.
QByteArray markdownFile(const QString &text);

// The HTML page of the text: the converter's output in the template, with the title.
ExportResult<QString> htmlPage(const QString &text, const QString &title,
                               const PageResources &resources);

// Writes the bytes to `path` through a temporary file that replaces it only once complete,
// so a failed write leaves the file as it was.
ExportResult<bool> writeAtomically(const QString &path, const QByteArray &bytes);

} // namespace NoteExport
