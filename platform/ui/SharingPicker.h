#pragma once

#include "platform/ui/SavePanel.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QWidget;

// Offers a list of strings to the desktop's sharing services in a small menu shown next to a
// view: sending by mail (the desktop's mail handler), copying to the clipboard, saving as a
// text file. The services get the strings one per line.
class SharingPicker : public QObject {
    Q_OBJECT
public:
    explicit SharingPicker(const QStringList &items, QObject *parent = nullptr);
    ~SharingPicker() override;

    QStringList items() const { return m_items; }
    // The text the services get.
    static QString text(const QStringList &items);

    // Opens the menu at `preferredEdge` of `rect` (in the coordinates of `view`), on another
    // side when the screen has no room there; returns at once. With no items every service
    // is disabled.
    void showRelativeToRect(const QRect &rect, QWidget *view, Qt::Edge preferredEdge);

    QMenu *menu() const { return m_menu; }
    // The text file's save panel while it is up.
    SavePanel *savePanel() const { return m_panel; }

signals:
    // "mail", "copy" or "file", after the service has been handed the text.
    void didChooseSharingService(const QString &service);
    // A service could not do its work; an alert says why.
    void failed(const QString &reason);

private:
    void sendByMail();
    void copyToClipboard();
    void saveAsTextFile();
    void report(const QString &reason);

    QStringList m_items;
    QPointer<QMenu> m_menu;
    QPointer<QWidget> m_view;
    QPointer<SavePanel> m_panel;
};
