#pragma once

#include "platform/foundation/Observer.h"
#include "platform/shell/HotKeyRegistrar.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Defaults;

// Binds user-defaults keys holding shortcut records to actions: the record stored under a bound
// key is the system-wide hot key of its action, and follows every change of the stored value
// at once (a new record replaces the hot key, a removed one unregisters it). Each press runs the
// action later on the main thread.
class ShortcutBinder : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    // The binder of the run, over the standard defaults and the session's hot keys.
    static ShortcutBinder &sharedBinder();
    // Replaces the shared binder by one over `registrar` (the session's when null); tests.
    static void resetSharedBinder(std::unique_ptr<HotKeyRegistrar> registrar = nullptr);

    ShortcutBinder(std::unique_ptr<HotKeyRegistrar> registrar, Defaults &defaults);
    ~ShortcutBinder() override;

    // Binding a key again replaces its action and keeps its hot key.
    void bindShortcutWithDefaultsKey(const QString &defaultsKey, Action action);
    // Unregisters the key's hot key and forgets its action.
    void breakBindingWithDefaultsKey(const QString &defaultsKey);

    bool isBound(const QString &defaultsKey) const;
    // Whether the key's stored shortcut is registered as a hot key now.
    bool isRegistered(const QString &defaultsKey) const;
    // Why a bound key's stored shortcut has no hot key, for the user; empty when it has one,
    // when nothing is stored, or when the key is not bound.
    QString problemForDefaultsKey(const QString &defaultsKey) const;
    // Whether this desktop offers global hot keys at all.
    bool isAvailable() const;

    // While suspended no hot key is registered, so that keys reach the shortcut recorder.
    void setSuspended(bool suspended);

signals:
    // A key's registration or problem changed.
    void bindingStateChanged(const QString &defaultsKey);

private:
    struct Binding {
        int id = 0;
        std::shared_ptr<Action> action;
        ObserverToken observer = 0;
        bool registered = false;
        QString problem;
    };

    void updateRegistration(const QString &defaultsKey);
    void hotKeyPressed(int id);

    std::unique_ptr<HotKeyRegistrar> m_registrar;
    Defaults &m_defaults;
    QHash<QString, Binding> m_bindings;
    int m_nextId = 1;
    bool m_suspended = false;
};
