/*
 * Builds paths below the application's data folder, lists a subfolder's entries through an
 * optional filter, and reads text files. Paths are put together in layers, from data folder to
 * subfolder to file name, and nothing here creates a folder or checks that a returned style or
 * theme path exists. A refused name gives nullopt, while a failed read gives an empty string.
 */
#include "editor/DataFolders.h"

#include "editor/Lookup.h"
#include "editor/PathComponents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

// Without this test a name such as "../x" would lead out of the subfolder it is joined to.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

std::optional<QString> dataFileWithExtension(const QString &name, const QString &extension,
                                             const QString &subfolder)
{
    if (!isPlainFileName(name))
        return std::nullopt;
    // "Plain" with "css" becomes "Plain.css"; "Plain.css" stays as it is.
    const QString fileName = Lookup::hasExtension(name, extension) ? name : name + u'.' + extension;
    return DataFilePath(fileName, subfolder);
}

} // namespace

QString ApplicationSupportFolderPath()
{
    // Computed on the first call and kept, so the application name must be set before then; later
    // changes have no effect.
    static const QString path = PathComponents::appendingPathComponent(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
        QCoreApplication::applicationName());
    return path;
}

QString DataFolderPath(const QString &subfolder)
{
    return PathComponents::appendingPathComponent(ApplicationSupportFolderPath(), subfolder);
}

QString DataFilePath(const QString &fileName, const QString &subfolder)
{
    return PathComponents::appendingPathComponent(DataFolderPath(subfolder), fileName);
}

QStringList DataFolderEntries(const QString &subfolder, const DataFolderFilter &filter)
{
    const QDir folder(DataFolderPath(subfolder));
    // System also lists broken symbolic links, so a filter can be handed a path whose target is
    // gone.
    const QStringList names = folder.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList entries;
    for (const QString &name : names) {
        const QString fullPath = PathComponents::appendingPathComponent(folder.path(), name);
        if (!filter) {
            entries.append(fullPath);
        } else if (std::optional<QString> value = filter(fullPath)) {
            entries.append(std::move(*value));
        }
    }
    return entries;
}

DataFolderFilter ExistingFileWithExtensionFilter(const QString &extension)
{
    // The extension is captured by value because the filter outlives this call.
    return [extension](const QString &fullPath) -> std::optional<QString> {
        if (!Lookup::hasExtension(PathComponents::lastPathComponent(fullPath), extension) ||
            !QFileInfo::exists(fullPath))
            return std::nullopt;
        return PathComponents::baseName(fullPath);
    };
}

std::optional<QString> StyleSheetFilePath(const QString &name)
{
    return dataFileWithExtension(name, QStringLiteral("css"), QStringLiteral("Styles"));
}

std::optional<QString> EditorThemeFilePath(const QString &name)
{
    return dataFileWithExtension(name, QStringLiteral("style"), QStringLiteral("Themes"));
}

QString ReadTextFileOrEmpty(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("");
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("");
    // Stateless: a sequence cut off at the end of the file is an error, not pending input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    // An empty decode can be a null string; the literal makes it non-null, the same result as a
    // failed read.
    if (decoder.hasError() || text.isEmpty())
        return QStringLiteral("");
    return text;
}
