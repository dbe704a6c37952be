#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class ResourceBundle;

// Data maps: keyed archives among the resources, in "Data", mapping short texts to file
// contents.

// The root object of the archive "Data/<name>.map", or nothing when there is no such
// resource or it is no keyed archive.
std::optional<QVariant> LoadBundledDataMap(const QString &name);
std::optional<QVariant> LoadBundledDataMap(const QString &name, const ResourceBundle &resources);

// The application's data map "Data/data.map", read on first use and kept for the run; nothing
// when it is missing or its root is not a dictionary.
const std::optional<QVariantMap> &SharedDataMap();
