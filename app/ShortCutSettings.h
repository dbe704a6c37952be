#pragma once

#include <QFont>
#include <QFontDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class Defaults;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;
class ShortcutRecorder;

namespace Ui {
class TSPreferencesController;
}

// The preferences window's controller. It stores the user's choices in the user defaults and
// announces them, and for the whole run binds the two global shortcuts (bring to front, quick
// note) while their switches are on: creating it binds them.
class ShortCutSettings : public QObject {
    Q_OBJECT
public:
    // The login helper's identifier: the name of the autostart entry.
    static inline const QString kHelperIdentifier =
        QStringLiteral("com.orvalen.JotmarkNotesHelper");

    ShortCutSettings();
    ~ShortCutSettings() override;

    // The window from "TSPreferencesController", loaded (and windowDidLoad run) on first use.
    QWidget *window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    // Shows the window and brings it forward.
    void showWindow();

    // Actions of the controls.
    void nvAltMode(QObject *sender);
    void styleSelected(QObject *sender);
    void quitWhenClosingAction(QObject *sender);
    void hideDocIconAction(QObject *sender);
    void markDownAction(QObject *sender);

    QString editorFontName() const;
    double editorFontSize() const;
    // The stored font; none when no installed font has the stored name.
    std::optional<QFont> editorFont() const;
    void setEditorFont(const QFont &font);
    void refreshPreviewForFont(const QFont &font);
    // A font chosen in the font panel: previewed and stored at once.
    void changeFont(const QFont &selectedFont);
    void showFontPanel(QObject *sender);

    void windowDidLoad();
    bool appIsPresentInLoginItems() const;
    void loginButtonPressed(QObject *sender);
    void addLoginItem();
    void removeLoginItem();

    void observeValueForKeyPath(const QString &keyPath, const QVariant &newValue);
    void setCustomShortcutEnabled(bool enabled);
    void setQuicAddShortcutEnabled(bool enabled);
    // The hot keys' actions.
    void playQuickAddShortcutAction();
    void playShortcutFeedback();

    // The outlets, once the window is loaded.
    QCheckBox *markDownButton() const;
    QComboBox *stylePopUpButton() const;
    QCheckBox *nvAltModeButton() const;
    ShortcutRecorder *customShortcutView() const;
    ShortcutRecorder *quickAddShortcutView() const;
    QLineEdit *fontPreviewField() const;
    QCheckBox *loginButton() const;
    QCheckBox *hideDocIconButton() const;
    QCheckBox *quitWhenClosingButton() const;
    QFontDialog *fontPanel() const { return m_fontPanel; }

    // The window that the bring-to-front shortcut activates (else the first main window).
    void setMainWindow(QWidget *window) { m_mainWindow = window; }

private:
    void storeBool(bool value, const QString &key);
    void refreshPreviewForMissingFont();
    bool setLoginItemEnabled(bool enabled);
    void bindSwitch(QCheckBox *box, const QString &key);

    Defaults &m_defaults;
    std::unique_ptr<Ui::TSPreferencesController> m_ui;
    std::unique_ptr<QWidget> m_window;
    QPointer<QFontDialog> m_fontPanel;
    QPointer<QWidget> m_mainWindow;
};
