#pragma once

#include <QString>

// Path-name arithmetic on strings, without touching the file system.
namespace PathComponents {

// The last component, trailing slashes ignored ("/" stays "/").
QString lastPathComponent(const QString &path);
// The text after the last period of the last component; empty when it has none.
QString pathExtension(const QString &path);
// The last component without its last extension and that period.
QString baseName(const QString &path);
// `directory` and `name` joined by one slash.
QString appendingPathComponent(const QString &directory, const QString &name);

} // namespace PathComponents
