/*
 * Resolves an image name to a path through a ResourceBundle, the main one unless another is given,
 * and wraps the first path found in a QIcon.
 */
#include "platform/ui/ImageNamed.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/ResourceBundle.h"

QIcon imageNamed(const QString &name)
{
    return imageNamed(name, ResourceBundle::main());
}

QIcon imageNamed(const QString &name, const ResourceBundle &bundle)
{
    const QString subdirectory = QStringLiteral("images");
    // The order is the preference: svg wins when both exist.
    for (const char *type : {"svg", "png"}) {
        const QString path = bundle.pathForResource(name, QString::fromLatin1(type), subdirectory);
        if (!path.isEmpty())
            return QIcon(path);
    }
    Log::write(QStringLiteral("No image named \"%1\"").arg(name));
    return {};
}
