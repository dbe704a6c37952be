/*
 * Implements a tree in which each item owns its children through unique_ptr and points back to its
 * parent without owning it; appendChild and setChildren set that back pointer, and the lookups
 * hand out plain pointers that die with the child.
 */
#include "platform/ui/SourceListItem.h"

#include <algorithm>
#include <atomic>

SourceListItem::SourceListItem(const QString &title, const QString &identifier, const QIcon &icon)
    : m_title(title), m_identifier(identifier), m_icon(icon)
{}

SourceListItem::~SourceListItem() = default;

// Counts from 1, so 0 is never a serial; the atomic keeps serials distinct when items are made on
// several threads.
quint64 SourceListItem::nextSerial()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

std::unique_ptr<SourceListItem> SourceListItem::itemWithRepresentedObject(QObject *object,
                                                                          const QIcon &icon)
{
    auto item = std::make_unique<SourceListItem>();
    item->setRepresentedObject(object);
    item->setIcon(icon);
    return item;
}

QList<SourceListItem *> SourceListItem::children() const
{
    QList<SourceListItem *> list;
    list.reserve(qsizetype(m_children.size()));
    for (const auto &child : m_children)
        list.append(child.get());
    return list;
}

SourceListItem *SourceListItem::childAtIndex(qsizetype index) const
{
    if (index < 0 || index >= numberOfChildren())
        return nullptr;
    return m_children[size_t(index)].get();
}

qsizetype SourceListItem::indexOfChild(const SourceListItem *child) const
{
    const auto found = std::find_if(m_children.begin(), m_children.end(),
                                    [child](const auto &c) { return c.get() == child; });
    return found == m_children.end() ? -1 : qsizetype(found - m_children.begin());
}

SourceListItem *SourceListItem::appendChild(std::unique_ptr<SourceListItem> child)
{
    // Must come before the move, which leaves `child` empty; a null child is not allowed.
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

void SourceListItem::setChildren(std::vector<std::unique_ptr<SourceListItem>> children)
{
    // Destroys the previous children with their subtrees, so pointers to them become invalid here.
    m_children = std::move(children);
    for (const auto &child : m_children)
        child->m_parent = this;
}

void SourceListItem::removeChild(const SourceListItem *child)
{
    const qsizetype index = indexOfChild(child);
    // Later siblings move down by one index, but their addresses stay the same.
    if (index >= 0)
        m_children.erase(m_children.begin() + index);
}
