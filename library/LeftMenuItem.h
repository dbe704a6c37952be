#pragma once

#include <QObject>
#include <QString>

#include <memory>

// One fixed entry of the sidebar (Inbox, All Notes, Favorites, a colour, "More..."): the
// title of its row and the selection identifier that tells the notes list what to show.
class LeftMenuItem : public QObject {
    Q_OBJECT
public:
    LeftMenuItem(const QString &title, const QString &identifier, quint64 type);

    static std::unique_ptr<LeftMenuItem>
    leftMenuItemWithTitle(const QString &title, const QString &identifier, quint64 type);

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier) { m_identifier = identifier; }
    // A kind number; every entry of the sidebar carries 0.
    quint64 type() const { return m_type; }
    void setType(quint64 type) { m_type = type; }

private:
    QString m_title;
    QString m_identifier;
    quint64 m_type = 0;
};
