/*
 * Builds a menu whose actions each hand the joined items to one service. A service ends by
 * announcing its name, or by reporting a reason that is both shown in an alert and emitted. Saving
 * to a file is the only one that goes on after its action returns: it waits for a save panel and
 * writes in the panel's completion.
 */
#include "platform/ui/SharingPicker.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>

SharingPicker::SharingPicker(const QStringList &items, QObject *parent)
    : QObject(parent), m_items(items), m_menu(new QMenu)
{
    const bool enabled = !items.isEmpty();
    const auto add = [&](const QString &name, const QString &title, void (SharingPicker::*run)()) {
        QAction *action = m_menu->addAction(title, this, run);
        action->setObjectName(name);
        action->setEnabled(enabled);
    };
    add(QStringLiteral("mail"), tr("Email"), &SharingPicker::sendByMail);
    add(QStringLiteral("copy"), tr("Copy"), &SharingPicker::copyToClipboard);
    add(QStringLiteral("file"), tr("Save as Text File…"), &SharingPicker::saveAsTextFile);
}

SharingPicker::~SharingPicker()
{
    // The menu was made without a parent, so nothing else deletes it.
    delete m_menu;
}

QString SharingPicker::text(const QStringList &items)
{
    return items.join(QLatin1Char('\n'));
}

void SharingPicker::showRelativeToRect(const QRect &rect, QWidget *view, Qt::Edge preferredEdge)
{
    m_view = view;
    const QSize size = m_menu->sizeHint();
    QPoint at;
    switch (preferredEdge) {
    case Qt::TopEdge:
        at = rect.topLeft() - QPoint(0, size.height());
        break;
    case Qt::LeftEdge:
        at = rect.topLeft() - QPoint(size.width(), 0);
        break;
    case Qt::RightEdge:
        // QRect's right edge is its last pixel: for x 10 and width 20 it is 29, so the menu starts
        // at 30. The bottom edge works alike.
        at = rect.topRight() + QPoint(1, 0);
        break;
    case Qt::BottomEdge:
        at = rect.bottomLeft() + QPoint(0, 1);
        break;
    }
    // The menu moves itself onto the screen when it would leave it.
    m_menu->popup(view ? view->mapToGlobal(at) : at);
}

void SharingPicker::sendByMail()
{
    QUrlQuery query;
    // Encoded beforehand so that the text cannot split the query: "a&b" travels as "a%26b", and
    // line breaks survive as "%0A".
    query.addQueryItem(QStringLiteral("body"),
                       QString::fromLatin1(QUrl::toPercentEncoding(text(m_items))));
    QUrl mail(QStringLiteral("mailto:"));
    mail.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!QDesktopServices::openUrl(mail))
        return report(tr("No mail application could be opened."));
    emit didChooseSharingService(QStringLiteral("mail"));
}

void SharingPicker::copyToClipboard()
{
    QGuiApplication::clipboard()->setText(text(m_items));
    emit didChooseSharingService(QStringLiteral("copy"));
}

void SharingPicker::saveAsTextFile()
{
    if (m_panel)
        return;
    auto *panel = new SavePanel(this);
    m_panel = panel;
    panel->setAllowedFileType(QStringLiteral("txt"), tr("Text"));
    panel->beginSheetModalForWindow(m_view, [this, panel](SavePanel::Response response) {
        // Deleted later, because this runs inside the panel's own code and the path is still read
        // below.
        panel->deleteLater();
        m_panel = nullptr;
        if (response != SavePanel::OK)
            return;
        QSaveFile file(panel->path());
        const QByteArray bytes = text(m_items).toUtf8();
        // The steps stop at the first failure. QSaveFile replaces an existing file only in commit,
        // so a failed write leaves the old contents in place.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return report(tr("“%1” could not be written: %2.")
                              .arg(QDir::toNativeSeparators(panel->path()), file.errorString()));
        emit didChooseSharingService(QStringLiteral("file"));
    });
}

void SharingPicker::report(const QString &reason)
{
    auto *alert = new QMessageBox(QMessageBox::Warning, tr("Share"), reason, QMessageBox::Ok,
                                  m_view ? m_view->window() : nullptr);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
    emit failed(reason);
}
