/*
 * Finds resource files under one root folder and returns their paths or URLs. The shared bundle
 * picks its root once, at the first main() call: the environment variable, then a resources folder
 * beside the executable's folder, then the share folder.
 */
#include "platform/foundation/ResourceBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString defaultRoot()
{
    const QString fromEnvironment = qEnvironmentVariable("JOTMARK_RESOURCES");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // Without an application object the executable's folder is unknown, so the current directory
    // stands in; create the application before the first main() call.
    const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                        : QDir::currentPath();
    const QString buildTree = QDir::cleanPath(exeDir + QStringLiteral("/../resources"));
    if (QFileInfo(buildTree).isDir())
        return buildTree;
    return QDir::cleanPath(exeDir + QStringLiteral("/../share/jotmark-notes"));
}

QString fileName(const QString &name, const QString &type)
{
    // "icon" with "png" gives "icon.png"; with an empty type the name must already carry its
    // extension.
    return type.isEmpty() ? name : name + QLatin1Char('.') + type;
}

} // namespace

ResourceBundle &ResourceBundle::main()
{
    static ResourceBundle bundle(defaultRoot());
    return bundle;
}

ResourceBundle::ResourceBundle(const QString &rootPath) : m_root(QDir::cleanPath(rootPath)) {}

QString ResourceBundle::pathForResource(const QString &name, const QString &type,
                                        const QString &subdirectory) const
{
    // Names and types cannot contain a slash; folders go in the subdirectory argument.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || type.contains(QLatin1Char('/')))
        return {};
    QDir dir(m_root);
    if (!subdirectory.isEmpty() && !dir.cd(subdirectory))
        return {};
    const QString path = dir.filePath(fileName(name, type));
    return QFileInfo::exists(path) ? path : QString();
}

QUrl ResourceBundle::urlForResource(const QString &name, const QString &type,
                                    const QString &subdirectory) const
{
    const QString path = pathForResource(name, type, subdirectory);
    return path.isNull() ? QUrl() : QUrl::fromLocalFile(path);
}

QStringList ResourceBundle::pathsForResources(const QString &type, const QString &subdirectory) const
{
    QDir dir(m_root);
    if (!subdirectory.isEmpty() && !dir.cd(subdirectory))
        return {};
    const QStringList filters{type.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + type};
    QStringList paths;
    // Matching folders are listed along with files, sorted by name.
    for (const QString &entry : dir.entryList(filters, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        paths.append(dir.filePath(entry));
    return paths;
}
