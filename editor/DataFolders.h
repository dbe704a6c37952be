#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The application's data folder and the "Styles" (css) and "Themes" (style) folders in it.
// Nothing here creates a folder or a file.

// The application's XDG data folder ($XDG_DATA_HOME, ~/.local/share by default) followed by
// the application's name; fixed on the first call for the rest of the run.
QString ApplicationSupportFolderPath();
// The data folder, or `subfolder` in it; an empty name means the data folder itself.
QString DataFolderPath(const QString &subfolder = {});
QString DataFilePath(const QString &fileName, const QString &subfolder = {});

// Maps the full path of a folder entry to a value to list, or nothing to skip the entry.
using DataFolderFilter = std::function<std::optional<QString>(const QString &fullPath)>;

// The entries of DataFolderPath(subfolder) sorted by name (hidden ones included), as full
// paths or, with a filter, as the filter's results. A missing or unreadable folder gives an
// empty list.
QStringList DataFolderEntries(const QString &subfolder = {},
                              const DataFolderFilter &filter = nullptr);
// A filter giving the base name of an existing file whose extension is exactly `extension`.
DataFolderFilter ExistingFileWithExtensionFilter(const QString &extension);

// The path of the named style sheet ("css", in "Styles") or editor theme ("style", in
// "Themes"); the extension is added when the name lacks it. Nothing for an empty name or one
// that is not a plain file name (a slash, "." or ".."), so no name reaches outside its folder.
std::optional<QString> StyleSheetFilePath(const QString &name);
std::optional<QString> EditorThemeFilePath(const QString &name);

// The whole file as UTF-8 text; the empty string when it cannot be read or is not UTF-8.
QString ReadTextFileOrEmpty(const QString &path);
