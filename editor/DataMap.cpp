/*
 * Finds a map archive among the resources, reads the whole file and unarchives it, giving nothing
 * when the resource is missing or does not open. The shared map is built on top of that, by a
 * single load.
 */
#include "editor/DataMap.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/ResourceBundle.h"

#include <QFile>

std::optional<QVariant> LoadBundledDataMap(const QString &name)
{
    return LoadBundledDataMap(name, ResourceBundle::main());
}

std::optional<QVariant> LoadBundledDataMap(const QString &name, const ResourceBundle &resources)
{
    const QString path =
        resources.pathForResource(name, QStringLiteral("map"), QStringLiteral("Data"));
    if (path.isNull())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return KeyedArchive::unarchive(file.readAll());
}

const std::optional<QVariantMap> &SharedDataMap()
{
    // The initializer runs once, so a failed load is kept as well and not tried again.
    static const std::optional<QVariantMap> map = []() -> std::optional<QVariantMap> {
        const std::optional<QVariant> root = LoadBundledDataMap(QStringLiteral("data"));
        // Checked because toMap() on another type would give an empty map, which looks like a
        // valid empty dictionary.
        if (!root || root->typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return root->toMap();
    }();
    return map;
}
