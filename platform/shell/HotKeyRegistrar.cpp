#include "platform/shell/HotKeyRegistrar.h"

#include "platform/shell/X11HotKeyRegistrar.h"

std::unique_ptr<HotKeyRegistrar> HotKeyRegistrar::createForSession()
{
    // Under Wayland, $DISPLAY names XWayland when it runs; without it there is no way to grab.
    return createForX11Display(qgetenv("DISPLAY"));
}

std::unique_ptr<HotKeyRegistrar> HotKeyRegistrar::createForX11Display(const QByteArray &displayName)
{
    return std::make_unique<X11HotKeyRegistrar>(displayName);
}
