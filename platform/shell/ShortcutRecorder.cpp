/*
 * Runs a recording session for one defaults key and shows what is stored there. While recording,
 * keyPressEvent turns a key press into a record and store writes it; the observer on the key then
 * calls refresh, which reads the value back, so the widget keeps no copy of the shortcut. The
 * shared binder is suspended and the keyboard grabbed just as long as m_recording is true, which
 * is why startRecording and stopRecording must stay a pair.
 */
#include "platform/shell/ShortcutRecorder.h"

#include "platform/foundation/Defaults.h"
#include "platform/shell/ShortcutBinder.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Such a press is only the start of a combination, so keyPressEvent waits for the next one without
// a hint. Key_unknown is passed over in the same way.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

// A system-wide shortcut of a plain key, or of Shift and a key, would take that key from
// every program's typing; function keys are the exception.
bool needsModifier(const QKeyCombination &combination)
{
    const int key = combination.key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return false;
    // Shift is left out of the mask: Shift+J leaves nothing and needs a modifier, while
    // Ctrl+Shift+J leaves Ctrl and passes.
    const Qt::KeyboardModifiers significant =
        combination.keyboardModifiers() &
        (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return significant == Qt::NoModifier;
}

} // namespace

ShortcutRecorder::ShortcutRecorder(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("recordButton"));
    // The buttons take no focus. Otherwise pressing this one while recording would move the focus,
    // focusOutEvent would stop the recording, and the click that follows would start it again.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setMinimumWidth(160);
    m_clearButton = new QToolButton(this);
    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    m_clearButton->setText(QStringLiteral("\u2715"));
    m_clearButton->setToolTip(QStringLiteral("Remove the shortcut"));
    m_clearButton->setFocusPolicy(Qt::NoFocus);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problemLabel"));
    m_problem->setWordWrap(true);
    QPalette palette = m_problem->palette();
    palette.setColor(QPalette::WindowText, QColor(0xb0, 0x20, 0x20));
    m_problem->setPalette(palette);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_button, 1);
    row->addWidget(m_clearButton);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->addWidget(m_problem);

    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_recording)
            stopRecording();
        else
            startRecording();
    });
    // stopRecording does nothing when idle, so the same handler serves both states.
    connect(m_clearButton, &QToolButton::clicked, this, [this] {
        stopRecording();
        store(std::nullopt);
    });
    // The signal comes for any binder key; only a change to this control's key can alter its
    // problem line.
    connect(&ShortcutBinder::sharedBinder(), &ShortcutBinder::bindingStateChanged, this,
            [this](const QString &key) {
                if (key == m_key)
                    refresh();
            });
    refresh();
}

// A control destroyed in mid-recording must resume the shared binder, or the application's hot
// keys would stay off. The observer's callback captures this, so it is removed as well.
ShortcutRecorder::~ShortcutRecorder()
{
    if (m_recording)
        ShortcutBinder::sharedBinder().setSuspended(false);
    if (m_observer)
        Defaults::standard().removeObserver(m_observer);
}

// The old observer is dropped first, so changes under the previous key no longer refresh this
// control. A token of 0 means there is none.
void ShortcutRecorder::setAssociatedUserDefaultsKey(const QString &defaultsKey)
{
    if (m_observer)
        Defaults::standard().removeObserver(m_observer);
    m_key = defaultsKey;
    m_observer =
        Defaults::standard().observe(defaultsKey, this, [this](const QVariant &) { refresh(); });
    refresh();
}

// Reads the defaults on each call. An empty key, bytes that are no record and a record without a
// key all give nothing.
std::optional<ShortcutRecord> ShortcutRecorder::shortcutValue() const
{
    if (m_key.isEmpty())
        return std::nullopt;
    std::optional<ShortcutRecord> record =
        ShortcutRecord::fromArchive(Defaults::standard().dataForKey(m_key));
    if (!record || !record->hasKey())
        return std::nullopt;
    return record;
}

// Does nothing without a defaults key, since the result could not be stored. Focus is taken as
// well as the keyboard, because losing it is what ends an abandoned recording.
void ShortcutRecorder::startRecording()
{
    if (m_recording || m_key.isEmpty())
        return;
    m_recording = true;
    m_hint.clear();
    // Our own hot keys would swallow the keys being recorded.
    ShortcutBinder::sharedBinder().setSuspended(true);
    setFocus(Qt::MouseFocusReason);
    grabKeyboard();
    refresh();
}

// Reached from the buttons, the key handler and focus loss, often when nothing is being recorded.
// The early return lets the binder be resumed once for each start.
void ShortcutRecorder::stopRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    releaseKeyboard();
    ShortcutBinder::sharedBinder().setSuspended(false);
    refresh();
}

QString ShortcutRecorder::shortcutText() const
{
    return m_button->text();
}

QString ShortcutRecorder::problemText() const
{
    return m_problem->text();
}

void ShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    if (!m_recording) {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
            startRecording();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    const QKeyCombination combination = event->keyCombination();
    // The keypad flag is ignored for the cancel and remove keys only, so Delete on the keypad also
    // removes the shortcut. The combination itself keeps the flag for fromQt.
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier && event->key() == Qt::Key_Escape) {
        stopRecording();
        return;
    }
    // Only the bare keys remove the shortcut; Ctrl+Delete goes on and is treated like any other
    // combination.
    if (modifiers == Qt::NoModifier &&
        (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        stopRecording();
        store(std::nullopt);
        return;
    }
    if (isModifierKey(event->key()))
        return;
    const std::optional<ShortcutRecord> record = ShortcutRecord::fromQt(combination);
    // A refused key sets a hint and leaves the recording running, so the user can try another at
    // once.
    if (!record) {
        m_hint = QStringLiteral("This key cannot be used in a shortcut.");
    } else if (needsModifier(combination)) {
        m_hint = QStringLiteral("Use Ctrl, Alt or Super with this key.");
    } else {
        // Recording ends before the value changes, so the binder is no longer suspended when the
        // new shortcut arrives in the defaults.
        stopRecording();
        store(record);
        return;
    }
    refresh();
}

void ShortcutRecorder::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    stopRecording();
}

// Nothing recorded means no entry at all rather than an empty record. There is no refresh here:
// the display follows through the observer.
void ShortcutRecorder::store(const std::optional<ShortcutRecord> &record)
{
    if (m_key.isEmpty())
        return;
    Defaults &defaults = Defaults::standard();
    if (record)
        defaults.setData(record->archivedData(), m_key);
    else
        defaults.removeObjectForKey(m_key);
    defaults.synchronize();
}

// Sets every visible part from the stored value and m_recording, so it can be called after any
// change.
void ShortcutRecorder::refresh()
{
    const std::optional<ShortcutRecord> record = shortcutValue();
    if (m_recording)
        m_button->setText(QStringLiteral("Type the shortcut\u2026"));
    else
        m_button->setText(record ? record->displayText() : QStringLiteral("Record Shortcut"));
    // A click lets the button up again, so the pressed look is set anew while recording.
    m_button->setDown(m_recording);
    m_clearButton->setEnabled(record.has_value());
    // The hint belongs to the running recording and the binder's problem to the stored shortcut,
    // so the two are never shown together.
    QString problem = m_recording ? m_hint : QString();
    if (problem.isEmpty() && !m_recording && !m_key.isEmpty())
        problem = ShortcutBinder::sharedBinder().problemForDefaultsKey(m_key);
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
}
