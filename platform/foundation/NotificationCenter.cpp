#include "platform/foundation/NotificationCenter.h"

#include <QPointer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

QObject *Notification::sender() const
{
    if (!object.metaType().flags().testFlag(QMetaType::PointerToQObject))
        return nullptr;
    return object.value<QObject *>();
}

namespace {

// One registration's handler and the calls of it in progress. Removing the registration
// waits for the calls on other threads to end, so no handler runs once its removal (or its
// context's destruction) has returned; a handler may remove itself.
class Observer {
public:
    explicit Observer(NotificationCenter::Handler handler) : m_handler(std::move(handler)) {}

    void call(const Notification &notification)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_alive)
                return;
            m_callers.push_back(std::this_thread::get_id());
        }
        struct EndCall {
            Observer *observer;
            ~EndCall() { observer->endCall(); }
        } end{this};
        m_handler(notification);
    }

    void retire()
    {
        std::unique_lock lock(m_mutex);
        m_alive = false;
        const std::thread::id self = std::this_thread::get_id();
        m_ended.wait(lock, [&] {
            return std::all_of(m_callers.begin(), m_callers.end(),
                               [&](std::thread::id caller) { return caller == self; });
        });
    }

private:
    void endCall()
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find(m_callers.begin(), m_callers.end(), std::this_thread::get_id());
        if (it != m_callers.end())
            m_callers.erase(it);
        m_ended.notify_all();
    }

    NotificationCenter::Handler m_handler;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_alive = true;
    std::vector<std::thread::id> m_callers;
};

} // namespace

struct NotificationCenter::Data {
    struct Registration {
        ObserverToken token;
        QString name;
        const void *sender;
        std::shared_ptr<Observer> observer;
    };

    std::mutex mutex;
    std::vector<Registration> registrations;
    ObserverToken nextToken = 1;

    std::vector<std::shared_ptr<Observer>> matching(const Notification &n)
    {
        std::lock_guard lock(mutex);
        const void *object = n.sender();
        std::vector<std::shared_ptr<Observer>> result;
        for (const Registration &r : registrations) {
            if (r.name == n.name && (!r.sender || r.sender == object))
                result.push_back(r.observer);
        }
        return result;
    }

    std::shared_ptr<Observer> take(ObserverToken token)
    {
        std::lock_guard lock(mutex);
        const auto it = std::find_if(registrations.begin(), registrations.end(),
                                     [&](const Registration &r) { return r.token == token; });
        if (it == registrations.end())
            return nullptr;
        std::shared_ptr<Observer> observer = it->observer;
        registrations.erase(it);
        return observer;
    }
};

NotificationCenter::NotificationCenter() : d(std::make_unique<Data>())
{}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

ObserverToken NotificationCenter::addObserver(const QString &name, const QObject *sender,
                                              const QObject *context, Handler handler)
{
    ObserverToken token;
    {
        std::lock_guard lock(d->mutex);
        token = d->nextToken++;
        d->registrations.push_back(
            {token, name, sender, std::make_shared<Observer>(std::move(handler))});
    }
    // Ends the registration while the context is being destroyed, before it is gone: a call
    // in progress on another thread finishes first, and no call starts after.
    if (context)
        QObject::connect(context, &QObject::destroyed, [this, token] { removeObserver(token); });
    return token;
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    if (const std::shared_ptr<Observer> observer = d->take(token))
        observer->retire();
}

void NotificationCenter::post(const QString &name, const QVariant &object,
                              const QVariantMap &userInfo)
{
    post(Notification{name, object, userInfo});
}

void NotificationCenter::post(const Notification &notification)
{
    // Handlers run outside the centre's lock, so they may post, add and remove observers; one
    // removed by an earlier handler of the same post is not called.
    for (const std::shared_ptr<Observer> &observer : d->matching(notification))
        observer->call(notification);
}
