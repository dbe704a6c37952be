// Themes, sort modes and menu validation.
#include "app/AppDelegate.h"

#include "app/Themes.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"

#include <QAction>

namespace {

const QString kThemeKey = QStringLiteral("CurrentThemeDefaultsKey");
const QString kSortModeKey = QStringLiteral("SortModeDefaultsKey");
constexpr int kAlwaysDisabledTag = -1;
constexpr int kFirstSortTag = 100;
constexpr int kLastSortTag = 400;
// The last theme item is never check-marked.
constexpr int kLastCheckedThemeTag = 1010;

} // namespace

bool AppDelegate::validateMenuItem(QAction *item)
{
    const int tag = MenuActions::tag(item);
    if (tag == kAlwaysDisabledTag)
        return false;
    // Against the raw stored values: with nothing stored, nothing is checked.
    Defaults &defaults = Defaults::standard();
    if (tag >= kFirstSortTag && tag <= kLastSortTag)
        item->setChecked(tag == defaults.integerForKey(kSortModeKey));
    else if (tag >= Themes::kFirstTheme && tag <= kLastCheckedThemeTag)
        item->setChecked(tag == defaults.integerForKey(kThemeKey));
    return true;
}

void AppDelegate::setTheme(QObject *sender)
{
    Defaults &defaults = Defaults::standard();
    defaults.setInteger(MenuActions::tag(qobject_cast<QAction *>(sender)), kThemeKey);
    defaults.synchronize();
    applyTheme();
}

void AppDelegate::setNotesSorting(QObject *sender)
{
    Defaults &defaults = Defaults::standard();
    defaults.setInteger(MenuActions::tag(qobject_cast<QAction *>(sender)), kSortModeKey);
    defaults.synchronize();
    NotificationCenter::defaultCenter().post(QStringLiteral("ChangeNoteSortOrder"));
}

void AppDelegate::applyTheme()
{
    if (m_window)
        m_window->setBackgroundColor(
            Themes::backgroundColor(Defaults::standard().integerForKey(kThemeKey)));
    // The sidebar draws every row in the appearance of the stored theme.
    reloadSidebar();
}
