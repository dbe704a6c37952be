#pragma once

#include "library/ExportResult.h"

#include <QString>
#include <QStringList>

class ResourceBundle;

// The page template of HTML exports ("HTMLTemplate.html"): a format string with two object
// slots, "%@" for the page title and "%@" for the body, in that order. "%%" writes a percent
// sign; "%1$@" and "%2$@" name a slot by number.
namespace HtmlTemplate {

// The template of the bundle, or a null string when it has none.
QString path(const ResourceBundle &bundle);

// The template's text, read as UTF-8; fails when the file is missing, cannot be read or is
// not UTF-8.
ExportResult<QString> read(const QString &path);

// The format with its object slots filled by `objects`, in order or by number. The objects
// are copied as they are, so a "%" inside one never reaches the format. Fails on any other
// directive, on a slot without an object and on an object left over.
ExportResult<QString> format(const QString &format, const QStringList &objects);

// The page: the template filled with the title (made safe for HTML) and the body.
ExportResult<QString> page(const QString &pageTemplate, const QString &title, const QString &body);

} // namespace HtmlTemplate
