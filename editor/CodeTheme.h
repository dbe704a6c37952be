#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class ResourceBundle;

// The code-highlighting theme style sheets among the resources, in "Prism/themes":
// "prism-<theme>.css" for each theme, "prism.css" the default.

// The file URL of the theme's style sheet (the name is lower-cased and loses a "css"
// extension), else of the default one; nothing when neither exists. A null or empty name
// asks for the default.
std::optional<QUrl> CodeThemeStyleSheetURL(const QString &themeName);
std::optional<QUrl> CodeThemeStyleSheetURL(const QString &themeName,
                                           const ResourceBundle &resources);
