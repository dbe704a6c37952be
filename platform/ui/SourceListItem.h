#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// One node of a source list's tree: a title, an identifier, an icon, a badge value, ordered
// children (owned by the item) and a represented object that the item does not own: when the
// object is destroyed, the item's reference becomes null.
class SourceListItem {
public:
    SourceListItem() = default;
    SourceListItem(const QString &title, const QString &identifier, const QIcon &icon = {});
    ~SourceListItem();
    SourceListItem(const SourceListItem &) = delete;
    SourceListItem &operator=(const SourceListItem &) = delete;

    static std::unique_ptr<SourceListItem> itemWithRepresentedObject(QObject *object,
                                                                     const QIcon &icon = {});

    // Unique for the whole run: a new item never has the serial of one that is gone, even
    // where it takes the gone item's place in memory.
    quint64 serial() const { return m_serial; }

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier) { m_identifier = identifier; }
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon &icon) { m_icon = icon; }
    bool hasIcon() const { return !m_icon.isNull(); }

    QObject *representedObject() const { return m_representedObject; }
    void setRepresentedObject(QObject *object) { m_representedObject = object; }

    // An integer, or an invalid QVariant when the item has no badge.
    QVariant badgeValue() const { return m_badgeValue; }
    void setBadgeValue(const QVariant &value) { m_badgeValue = value; }
    bool hasBadge() const { return m_badgeValue.isValid(); }

    SourceListItem *parent() const { return m_parent; }
    QList<SourceListItem *> children() const;
    qsizetype numberOfChildren() const { return qsizetype(m_children.size()); }
    bool hasChildren() const { return !m_children.empty(); }
    SourceListItem *childAtIndex(qsizetype index) const;
    // -1 when `child` is not a child of this item.
    qsizetype indexOfChild(const SourceListItem *child) const;

    SourceListItem *appendChild(std::unique_ptr<SourceListItem> child);
    void setChildren(std::vector<std::unique_ptr<SourceListItem>> children);
    // Destroys the child; nothing when it is not a child of this item.
    void removeChild(const SourceListItem *child);

private:
    static quint64 nextSerial();

    const quint64 m_serial = nextSerial();
    QString m_title;
    QString m_identifier;
    QIcon m_icon;
    QPointer<QObject> m_representedObject;
    QVariant m_badgeValue;
    SourceListItem *m_parent = nullptr;
    std::vector<std::unique_ptr<SourceListItem>> m_children;
};
