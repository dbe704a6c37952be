#include "platform/foundation/NotificationCenter.h"

#include <QPointer>

#include <algorithm>
#include <mutex>

QObject *Notification::sender() const
{
    if (!object.metaType().flags().testFlag(QMetaType::PointerToQObject))
        return nullptr;
    return object.value<QObject *>();
}

struct NotificationCenter::Data {
    struct Registration {
        ObserverToken token;
        QString name;
        const void *sender;
        bool hasContext;
        QPointer<const QObject> context;
        std::shared_ptr<Handler> handler;
    };

    std::mutex mutex;
    std::vector<Registration> registrations;
    ObserverToken nextToken = 1;

    // Registrations whose context has been destroyed are dropped on the way.
    std::vector<std::pair<ObserverToken, std::shared_ptr<Handler>>> matching(const Notification &n)
    {
        std::lock_guard lock(mutex);
        std::erase_if(registrations,
                      [](const Registration &r) { return r.hasContext && r.context.isNull(); });
        const void *object = n.sender();
        std::vector<std::pair<ObserverToken, std::shared_ptr<Handler>>> result;
        for (const Registration &r : registrations) {
            if (r.name == n.name && (!r.sender || r.sender == object))
                result.emplace_back(r.token, r.handler);
        }
        return result;
    }

    bool isRegistered(ObserverToken token)
    {
        std::lock_guard lock(mutex);
        return std::any_of(registrations.begin(), registrations.end(),
                           [&](const Registration &r) {
                               return r.token == token && !(r.hasContext && r.context.isNull());
                           });
    }
};

NotificationCenter::NotificationCenter() : d(std::make_unique<Data>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

ObserverToken NotificationCenter::addObserver(const QString &name, const QObject *sender,
                                              const QObject *context, Handler handler)
{
    std::lock_guard lock(d->mutex);
    const ObserverToken token = d->nextToken++;
    d->registrations.push_back({token, name, sender, context != nullptr,
                                QPointer<const QObject>(context),
                                std::make_shared<Handler>(std::move(handler))});
    return token;
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    std::lock_guard lock(d->mutex);
    std::erase_if(d->registrations, [&](const Data::Registration &r) { return r.token == token; });
}

void NotificationCenter::post(const QString &name, const QVariant &object,
                              const QVariantMap &userInfo)
{
    post(Notification{name, object, userInfo});
}

void NotificationCenter::post(const Notification &notification)
{
    // Handlers run outside the lock, so they may post, add and remove observers; one removed
    // by an earlier handler of the same post is not called.
    for (const auto &[token, handler] : d->matching(notification)) {
        if (d->isRegistered(token))
            (*handler)(notification);
    }
}
