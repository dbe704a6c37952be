#pragma once

#include "platform/foundation/Observer.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

// One posted notification: a plain string name, an optional object (a QObject pointer, a
// string, any QVariant) and a user-info map.
struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;

    // The object as a QObject, or null when it holds something else.
    QObject *sender() const;
};

// The default notification centre. Delivery is synchronous on the posting thread, in
// registration order; observers registered by the components run on the main thread because
// the components post there. An observer is removed with its token or when its context dies;
// either way no call of it starts after that, and a call in progress on another thread is
// waited for. An object whose handler reads members of a subclass removes its token in its
// own destructor (the context's destruction comes after the subclass is gone).
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    // `sender`, when not null, filters: only notifications whose object is that QObject are
    // delivered. `context`, when not null, ends the registration when it is destroyed.
    ObserverToken addObserver(const QString &name, const QObject *sender, const QObject *context,
                              Handler handler);
    void removeObserver(ObserverToken token);

    void post(const QString &name, const QVariant &object = {}, const QVariantMap &userInfo = {});
    void post(const Notification &notification);

private:
    NotificationCenter();
    ~NotificationCenter();

    struct Data;
    std::unique_ptr<Data> d;
};
