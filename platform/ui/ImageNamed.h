#pragma once

#include <QIcon>
#include <QString>

class ResourceBundle;

// The application's images by name: "images/<name>.svg" (else ".png") among the resources.
// A null icon (and a log line) when there is none.
QIcon imageNamed(const QString &name);
QIcon imageNamed(const QString &name, const ResourceBundle &bundle);
