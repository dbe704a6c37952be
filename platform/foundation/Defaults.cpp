/*
 * Keeps settings in two layers, the user's values over the registered ones, and tells observers
 * when a key changes. Reads look the key up under the mutex and convert the result. The typed
 * setters and the removal all go through setObject, which marks the data dirty, schedules a
 * delayed write and calls the key's handlers once the lock is released. The file holds just the
 * user layer, so defaults have to be registered again in each run. Writing happens in synchronize,
 * reached from the timer, the application's aboutToQuit signal, the destructor or a direct call.
 */
#include "platform/foundation/Defaults.h"

#include "platform/foundation/Log.h"

#include <QCborMap>
#include <QCborValue>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <mutex>
#include <vector>

namespace {

// How long a set waits before it is written, so that a burst of sets costs one write.
constexpr int kWriteDelayMs = 300;

std::unique_ptr<Defaults> &standardInstance()
{
    // Held by pointer so that resetStandard can destroy the instance and a later standard() can
    // build a new one.
    static std::unique_ptr<Defaults> instance;
    return instance;
}

QVariantMap readFile(const QString &path)
{
    QFile file(path);
    // A missing file is no error: the user layer starts empty, without a log line.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        Log::write(QStringLiteral("error: cannot read the defaults %1: %2").arg(path, file.errorString()));
        return {};
    }
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(file.readAll(), &error);
    if (error.error != QCborError::NoError || !value.isMap()) {
        Log::write(QStringLiteral("error: the defaults %1 are not readable; starting from the registered values").arg(path));
        return {};
    }
    return value.toMap().toVariantMap();
}

} // namespace

struct Defaults::Data {
    struct Observer {
        ObserverToken token;
        QString key;
        // Tells a registration made without a context from one whose context has died; the
        // QPointer is null in both cases.
        bool hasContext;
        QPointer<const QObject> context;
        std::shared_ptr<Handler> handler;
    };

    QString path;
    mutable std::recursive_mutex mutex;
    QVariantMap user;
    QVariantMap registered;
    bool dirty = false;
    // Set while a delayed write is pending and cleared by synchronize, so a burst of sets starts
    // one timer.
    bool writeScheduled = false;
    std::vector<Observer> observers;
    ObserverToken nextToken = 1;
    // Context of the delayed write; dies with this object, cancelling a pending write.
    std::unique_ptr<QObject> timerContext = std::make_unique<QObject>();

    QVariant effective(const QString &key) const
    {
        // Presence in the user map decides, not the value: a stored false or 0 still hides the
        // registered value.
        auto it = user.constFind(key);
        if (it != user.constEnd())
            return *it;
        return registered.value(key);
    }

    std::vector<std::shared_ptr<Handler>> observersOf(const QString &key)
    {
        // Registrations whose context has died are dropped here, at the next lookup of whatever
        // key. This changes the list, so the caller must hold the mutex.
        std::erase_if(observers, [](const Observer &o) { return o.hasContext && o.context.isNull(); });
        std::vector<std::shared_ptr<Handler>> result;
        for (const Observer &o : observers) {
            if (o.key == key)
                result.push_back(o.handler);
        }
        return result;
    }
};

Defaults &Defaults::standard()
{
    auto &instance = standardInstance();
    if (!instance) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                               + QStringLiteral("/jotmark-notes");
        instance = std::make_unique<Defaults>(folder + QStringLiteral("/defaults.cbor"));
    }
    return *instance;
}

// Writes pending values before destroying the instance, so that the next standard() finds them in
// the file. References obtained from standard() earlier dangle afterwards.
void Defaults::resetStandard()
{
    auto &instance = standardInstance();
    if (instance)
        instance->synchronize();
    instance.reset();
}

Defaults::Defaults(const QString &filePath) : d(std::make_unique<Data>())
{
    d->path = filePath;
    d->user = readFile(filePath);
    if (QCoreApplication::instance()) {
        // A delayed write runs in its context's thread, so the context moves to the application's
        // thread even when this object is built on another one.
        d->timerContext->moveToThread(QCoreApplication::instance()->thread());
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         d->timerContext.get(), [this] { synchronize(); });
    }
}

Defaults::~Defaults()
{
    if (d->dirty)
        synchronize();
}

QString Defaults::filePath() const { return d->path; }

void Defaults::registerDefaults(const QVariantMap &values)
{
    // Observers hear of a registration only where it changes the effective value.
    std::vector<std::pair<QVariant, std::shared_ptr<Handler>>> calls;
    {
        std::lock_guard lock(d->mutex);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            const QVariant before = d->effective(it.key());
            d->registered.insert(it.key(), it.value());
            const QVariant after = d->effective(it.key());
            // With a user value of 1, registering 2 leaves the effective value at 1 and calls
            // nobody; without a user value the observers receive 2.
            if (after != before) {
                for (const auto &handler : d->observersOf(it.key()))
                    calls.emplace_back(after, handler);
            }
        }
    }
    for (const auto &[value, handler] : calls)
        (*handler)(value);
}

QVariant Defaults::objectForKey(const QString &key) const
{
    std::lock_guard lock(d->mutex);
    return d->effective(key);
}

bool Defaults::boolForKey(const QString &key) const { return objectForKey(key).toBool(); }

qint64 Defaults::integerForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    // The cast drops the fraction, where toLongLong() would round: a stored 2.9 reads as 2, not 3.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return static_cast<qint64>(v.toDouble());
    return v.toLongLong();
}

double Defaults::doubleForKey(const QString &key) const { return objectForKey(key).toDouble(); }

float Defaults::floatForKey(const QString &key) const
{
    return static_cast<float>(doubleForKey(key));
}

QString Defaults::stringForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    // Strict on the type: a stored number 5 gives a null string, not "5".
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QByteArray Defaults::dataForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

void Defaults::setObject(const QVariant &value, const QString &key)
{
    std::vector<std::shared_ptr<Handler>> handlers;
    QVariant now;
    {
        std::lock_guard lock(d->mutex);
        if (value.isValid())
            d->user.insert(key, value);
        else
            d->user.remove(key);
        d->dirty = true;
        // Taken after the change, so a removal reports what shows through: with the user's 5 over
        // a registered 3, handlers receive 3, and with nothing registered an invalid QVariant.
        now = d->effective(key);
        handlers = d->observersOf(key);
        // The delay counts from the first set and is not restarted: sets at 0, 100 and 200 ms
        // share the write at 300 ms. Without an application no timer starts, and the values wait
        // for synchronize or the destructor.
        if (!d->writeScheduled && QCoreApplication::instance()) {
            d->writeScheduled = true;
            QTimer::singleShot(kWriteDelayMs, d->timerContext.get(), [this] { synchronize(); });
        }
    }
    for (const auto &handler : handlers)
        (*handler)(now);
}

void Defaults::setBool(bool value, const QString &key) { setObject(QVariant(value), key); }
void Defaults::setInteger(qint64 value, const QString &key) { setObject(QVariant(value), key); }
void Defaults::setDouble(double value, const QString &key) { setObject(QVariant(value), key); }
void Defaults::setString(const QString &value, const QString &key) { setObject(QVariant(value), key); }
void Defaults::setData(const QByteArray &value, const QString &key) { setObject(QVariant(value), key); }
void Defaults::removeObjectForKey(const QString &key) { setObject(QVariant(), key); }

bool Defaults::synchronize()
{
    std::lock_guard lock(d->mutex);
    // Cleared even when nothing is written or the write fails, so that the next set can schedule
    // again.
    d->writeScheduled = false;
    if (!d->dirty)
        return true;
    QDir().mkpath(QFileInfo(d->path).absolutePath());
    QSaveFile file(d->path);
    const QByteArray bytes = QCborValue::fromVariant(d->user).toCbor();
    // QSaveFile replaces the old file at commit, so a failure before that leaves the previous
    // contents in place. The data then stays dirty, and a later synchronize tries again.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        Log::write(QStringLiteral("error: cannot write the defaults %1: %2").arg(d->path, file.errorString()));
        return false;
    }
    d->dirty = false;
    return true;
}

ObserverToken Defaults::observe(const QString &key, const QObject *context, Handler handler,
                                bool initial)
{
    auto shared = std::make_shared<Handler>(std::move(handler));
    ObserverToken token;
    {
        std::lock_guard lock(d->mutex);
        token = d->nextToken++;
        d->observers.push_back({token, key, context != nullptr, QPointer<const QObject>(context), shared});
    }
    // Runs on the calling thread before observe returns, so the handler cannot rely on the caller
    // having stored the token yet.
    if (initial)
        (*shared)(objectForKey(key));
    return token;
}

void Defaults::removeObserver(ObserverToken token)
{
    std::lock_guard lock(d->mutex);
    std::erase_if(d->observers, [&](const Data::Observer &o) { return o.token == token; });
}
