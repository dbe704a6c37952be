#pragma once

#include "library/ExportResult.h"

#include <QString>

class ResourceBundle;

// Turns Markdown into an HTML fragment with the converter script among the resources
// ("Markdown.pl"): the script is run as a program of its own, the text goes to its standard
// input as UTF-8 and its standard output, UTF-8, is the HTML.
namespace MarkdownConverter {

// The converter script of the bundle, or a null string when it has none.
QString scriptPath(const ResourceBundle &bundle);

// Runs the script at `scriptPath` directly (no shell, no arguments, the application's
// environment and working folder; its standard error goes to the application's) and waits
// until it has exited; input and output flow together, so no size of either stalls the
// exchange. Fails, with a reason for the user, when the script is missing or cannot be started,
// when it crashes or exits with a non-zero status, and when its output is not UTF-8.
ExportResult<QString> convert(const QString &markdown, const QString &scriptPath);

} // namespace MarkdownConverter
