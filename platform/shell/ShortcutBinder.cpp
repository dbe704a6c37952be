/*
 * Joins a stored shortcut record, the hot key the registrar holds for it and the action to run.
 * Binding gives a defaults key an id and an observer; from then on updateRegistration() brings the
 * hot key in line with the store, whether called for a new binding, a changed value or a
 * suspension. A press comes back from the registrar as an id, is matched to its binding and posts
 * the action to the main thread.
 */
#include "platform/shell/ShortcutBinder.h"

#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"

#include <QCoreApplication>

namespace {

std::unique_ptr<ShortcutBinder> &sharedInstance()
{
    static std::unique_ptr<ShortcutBinder> instance;
    return instance;
}

QString problemText(HotKeyRegistrar::Result result, const ShortcutRecord &record)
{
    switch (result) {
    case HotKeyRegistrar::Result::Registered:
        return {};
    case HotKeyRegistrar::Result::HeldByAnotherProgram:
        return QStringLiteral("%1 is already used by another program.").arg(record.displayText());
    case HotKeyRegistrar::Result::UnknownKey:
        return QStringLiteral("This keyboard has no key for %1.").arg(record.displayText());
    case HotKeyRegistrar::Result::Unavailable:
        return QStringLiteral("Global shortcuts are not available on this desktop.");
    }
    return {};
}

} // namespace

ShortcutBinder &ShortcutBinder::sharedBinder()
{
    auto &instance = sharedInstance();
    if (!instance) {
        instance = std::make_unique<ShortcutBinder>(HotKeyRegistrar::createForSession(),
                                                    Defaults::standard());
        // Its socket notifier must go before the application object does.
        qAddPostRoutine([] { sharedInstance().reset(); });
    }
    return *instance;
}

void ShortcutBinder::resetSharedBinder(std::unique_ptr<HotKeyRegistrar> registrar)
{
    auto &instance = sharedInstance();
    // The old binder is destroyed before a new one is built, so the two do not exist side by side.
    // With a null registrar nothing is built here, and the next sharedBinder() call makes the
    // session's binder.
    instance.reset();
    if (registrar) {
        instance = std::make_unique<ShortcutBinder>(std::move(registrar), Defaults::standard());
        qAddPostRoutine([] { sharedInstance().reset(); });
    }
}

// The defaults are held by reference and used again in the destructor, so they must outlive the
// binder.
ShortcutBinder::ShortcutBinder(std::unique_ptr<HotKeyRegistrar> registrar, Defaults &defaults)
    : m_registrar(std::move(registrar)), m_defaults(defaults)
{
    connect(m_registrar.get(), &HotKeyRegistrar::hotKeyPressed, this,
            &ShortcutBinder::hotKeyPressed);
}

ShortcutBinder::~ShortcutBinder()
{
    // The observers' callbacks capture this, so none may remain once the binder is gone.
    for (const Binding &binding : std::as_const(m_bindings))
        m_defaults.removeObserver(binding.observer);
}

void ShortcutBinder::bindShortcutWithDefaultsKey(const QString &defaultsKey, Action action)
{
    auto it = m_bindings.find(defaultsKey);
    // Assigning through the pointer leaves the id, the observer and the registration untouched.
    if (it != m_bindings.end()) {
        *it->action = std::move(action);
        return;
    }
    Binding binding;
    // Ids are not reused: with ids 1 and 2 given out, breaking the first binding and making a new
    // one gives 3.
    binding.id = m_nextId++;
    binding.action = std::make_shared<Action>(std::move(action));
    binding.observer = m_defaults.observe(defaultsKey, this, [this, defaultsKey](const QVariant &) {
        updateRegistration(defaultsKey);
    });
    // updateRegistration() looks the binding up by its key, so it must be in the hash first.
    m_bindings.insert(defaultsKey, binding);
    updateRegistration(defaultsKey);
}

void ShortcutBinder::breakBindingWithDefaultsKey(const QString &defaultsKey)
{
    const auto it = m_bindings.constFind(defaultsKey);
    if (it == m_bindings.constEnd())
        return;
    m_defaults.removeObserver(it->observer);
    m_registrar->unregisterHotKey(it->id);
    m_bindings.erase(it);
    emit bindingStateChanged(defaultsKey);
}

bool ShortcutBinder::isBound(const QString &defaultsKey) const
{
    return m_bindings.contains(defaultsKey);
}

bool ShortcutBinder::isRegistered(const QString &defaultsKey) const
{
    return m_bindings.value(defaultsKey).registered;
}

QString ShortcutBinder::problemForDefaultsKey(const QString &defaultsKey) const
{
    return m_bindings.value(defaultsKey).problem;
}

bool ShortcutBinder::isAvailable() const
{
    return m_registrar->isAvailable();
}

void ShortcutBinder::setSuspended(bool suspended)
{
    if (m_suspended == suspended)
        return;
    m_suspended = suspended;
    // keys() returns a copy, so a slot on bindingStateChanged may bind or break keys during the
    // loop; updateRegistration() skips a key that has gone meanwhile.
    for (const QString &key : m_bindings.keys())
        updateRegistration(key);
}

void ShortcutBinder::updateRegistration(const QString &defaultsKey)
{
    auto it = m_bindings.find(defaultsKey);
    if (it == m_bindings.end())
        return;
    const std::optional<ShortcutRecord> record =
        ShortcutRecord::fromArchive(m_defaults.dataForKey(defaultsKey));
    // The old hot key is dropped in every case. A missing record, a record without a key, or
    // suspension leaves it at that, with no problem text; only a registration that was tried and
    // refused leaves a reason.
    m_registrar->unregisterHotKey(it->id);
    it->registered = false;
    it->problem.clear();
    if (record && record->hasKey() && !m_suspended) {
        const HotKeyRegistrar::Result result = m_registrar->registerHotKey(it->id, *record);
        it->registered = result == HotKeyRegistrar::Result::Registered;
        it->problem = problemText(result, *record);
        if (!it->registered)
            Log::write(QStringLiteral("global shortcut %1 not registered: %2")
                           .arg(defaultsKey, it->problem));
    }
    emit bindingStateChanged(defaultsKey);
}

void ShortcutBinder::hotKeyPressed(int id)
{
    // The hash is keyed by defaults key, so the id is found by a search; an id with no binding is
    // ignored.
    for (const Binding &binding : std::as_const(m_bindings)) {
        if (binding.id == id) {
            // The action bound when the key was pressed, even if the binding changes meanwhile.
            MainThread::post([action = *binding.action] {
                if (action)
                    action();
            });
            return;
        }
    }
}
