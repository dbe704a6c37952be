/*
 * Stores the given values unchanged; the factory returns an object without a QObject parent, owned
 * solely by the returned pointer.
 */
#include "library/LeftMenuItem.h"

LeftMenuItem::LeftMenuItem(const QString &title, const QString &identifier, quint64 type)
    : m_title(title), m_identifier(identifier), m_type(type)
{}

std::unique_ptr<LeftMenuItem>
LeftMenuItem::leftMenuItemWithTitle(const QString &title, const QString &identifier, quint64 type)
{
    return std::make_unique<LeftMenuItem>(title, identifier, type);
}
