/*
 * Looks up a theme's style sheet by a name built from the given one, and falls back to the default
 * sheet when that lookup finds nothing. The one-argument form searches the application's main
 * bundle.
 */
#include "editor/CodeTheme.h"

#include "editor/Lookup.h"

#include "platform/foundation/ResourceBundle.h"

namespace {

const QString kThemeFolder = QStringLiteral("Prism/themes");
const QString kStyleSheetType = QStringLiteral("css");
const QString kDefaultTheme = QStringLiteral("prism");

} // namespace

std::optional<QUrl> CodeThemeStyleSheetURL(const QString &themeName)
{
    return CodeThemeStyleSheetURL(themeName, ResourceBundle::main());
}

std::optional<QUrl> CodeThemeStyleSheetURL(const QString &themeName,
                                           const ResourceBundle &resources)
{
    if (!themeName.isEmpty()) {
        // "Dark.css" becomes "prism-dark.css", then loses four characters, the dot included, to
        // give "prism-dark"; the lookup takes the extension separately.
        QString name = kDefaultTheme + u'-' + themeName.toLower();
        if (Lookup::hasExtension(name, kStyleSheetType))
            name.chop(kStyleSheetType.size() + 1);
        // The bundle refuses names holding a slash, so a theme name cannot leave the folder.
        const QUrl url = resources.urlForResource(name, kStyleSheetType, kThemeFolder);
        if (!url.isEmpty())
            return url;
    }
    const QUrl fallback = resources.urlForResource(kDefaultTheme, kStyleSheetType, kThemeFolder);
    if (fallback.isEmpty())
        return std::nullopt;
    return fallback;
}
