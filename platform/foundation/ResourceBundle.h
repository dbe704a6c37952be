#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The application's read-only resources (interface files, images, style sheets, the data
// model...). The root is $JOTMARK_RESOURCES when set, else <exe>/../resources (the build tree),
// else <exe>/../share/jotmark-notes (an installed tree).
class ResourceBundle {
public:
    static ResourceBundle &main();

    explicit ResourceBundle(const QString &rootPath);

    QString rootPath() const { return m_root; }

    // The file "<subdirectory>/<name>.<type>" (type may be empty: "<name>"), or a null
    // string when there is no such file.
    QString pathForResource(const QString &name, const QString &type,
                            const QString &subdirectory = {}) const;
    QUrl urlForResource(const QString &name, const QString &type,
                        const QString &subdirectory = {}) const;
    // Every file of the given type in the subdirectory, sorted by name.
    QStringList pathsForResources(const QString &type, const QString &subdirectory = {}) const;

private:
    QString m_root;
};
