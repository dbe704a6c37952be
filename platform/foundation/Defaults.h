#pragma once

#include "platform/foundation/Observer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

// The user defaults: a registration domain under the user's own values, kept with their exact
// types (a bool reads back as a bool, data as a QByteArray). Values live in
// $XDG_CONFIG_HOME/jotmark-notes/defaults.cbor, written atomically by `synchronize` and on
// every set after a short delay, so a crash loses at most what was never synchronised.
class Defaults {
public:
    using Handler = std::function<void(const QVariant &newValue)>;

    static Defaults &standard();
    // Drops the shared instance so the next `standard()` reads the file again (tests).
    static void resetStandard();

    explicit Defaults(const QString &filePath);
    ~Defaults();
    Defaults(const Defaults &) = delete;
    Defaults &operator=(const Defaults &) = delete;

    void registerDefaults(const QVariantMap &values);

    // The user's value, else the registered one, else an invalid QVariant.
    QVariant objectForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;            // false when unset
    qint64 integerForKey(const QString &key) const;       // 0 when unset
    double doubleForKey(const QString &key) const;        // 0 when unset
    float floatForKey(const QString &key) const;          // 0 when unset
    QString stringForKey(const QString &key) const;       // null when unset or not a string
    QByteArray dataForKey(const QString &key) const;      // null when unset or not data

    void setObject(const QVariant &value, const QString &key); // an invalid value removes
    void setBool(bool value, const QString &key);
    void setInteger(qint64 value, const QString &key);
    void setDouble(double value, const QString &key);
    void setString(const QString &value, const QString &key);
    void setData(const QByteArray &value, const QString &key);
    void removeObjectForKey(const QString &key);

    // Writes the user's values now; false (and a log line) when the file cannot be written.
    bool synchronize();

    // Calls `handler` with the key's new effective value after each change of it (and once at
    // once with the present value when `initial`). `context` ends the registration on
    // destruction. Handlers run on the thread that made the change (the main thread).
    ObserverToken observe(const QString &key, const QObject *context, Handler handler,
                          bool initial = false);
    void removeObserver(ObserverToken token);

    QString filePath() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};
