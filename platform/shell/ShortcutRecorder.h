#pragma once

#include "platform/foundation/Observer.h"
#include "platform/shell/ShortcutRecord.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

// A control that records a global shortcut into a user-defaults key: it shows the shortcut
// stored there, records a new one when clicked (Escape cancels, Backspace or Delete removes the
// recording) and stores the record, or its removal, under the key at once. A shortcut the
// binder could not register (another program holds it) is reported under the control.
class ShortcutRecorder : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutRecorder(QWidget *parent = nullptr);
    ~ShortcutRecorder() override;

    void setAssociatedUserDefaultsKey(const QString &defaultsKey);
    QString associatedUserDefaultsKey() const { return m_key; }

    // The stored shortcut, or nothing when none is recorded.
    std::optional<ShortcutRecord> shortcutValue() const;

    bool isRecording() const { return m_recording; }
    void startRecording();
    void stopRecording();

    // What the control shows: the shortcut (or the prompt) and the problem line.
    QString shortcutText() const;
    QString problemText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void store(const std::optional<ShortcutRecord> &record);
    void refresh();

    QString m_key;
    ObserverToken m_observer = 0;
    bool m_recording = false;
    QString m_hint;
    QPushButton *m_button = nullptr;
    QToolButton *m_clearButton = nullptr;
    QLabel *m_problem = nullptr;
};
