#pragma once

#include <QColor>
#include <QtGlobal>

// The main window's themes: numbers 1000 to 1011, as the theme menu items are tagged.
namespace Themes {

inline constexpr qint64 kFirstTheme = 1000;
inline constexpr qint64 kLastTheme = 1011;

// The window background of a stored theme number: below 1000 counts as 1000; above 1011 there
// is none (an invalid colour: the window's default background).
QColor backgroundColor(qint64 theme);

} // namespace Themes
