/*
 * Ties the preferences window's controls, the user defaults and the global hot keys together. The
 * constructor registers fallback values and observes the two shortcut switches, so the hot keys
 * work without the window ever being built. The window is made on first request, and windowDidLoad
 * then fills the controls from the defaults and connects their signals. A click on a switch other
 * than the login one writes its default and synchronizes; Markdown, style and font changes also
 * post a notification. The login switch has no default of its own and goes through LoginItem both
 * ways.
 */
#include "app/ShortCutSettings.h"

#include "ui_TSPreferencesController.h"

#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/shell/ApplicationActivation.h"
#include "platform/shell/LoginItem.h"
#include "platform/shell/ShortcutBinder.h"
#include "platform/shell/ShortcutRecorder.h"
#include "platform/shell/StatusItem.h"
#include "store/DLAttributedStringTransformer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <charconv>

namespace {

// These spellings are the keys under which settings are stored, odd ones included; changing one
// would cut users off from the value they saved.
const QString kQuickAddEnabledKey = QStringLiteral("quickAddEnabledKey");
const QString kCustomShortcutEnabled = QStringLiteral("customShortcutEnabled");
const QString kQuitWhenClosingEnabledKey = QStringLiteral("quitWhenClosingEnabledKey");
const QString kHideDocIconKey = QStringLiteral("hideDocIconKey");
const QString kMarkdownEnabled = QStringLiteral("markdownEnabled");
const QString kNvAltModeEnabledKey = QStringLiteral("nvAltModeEnabledKey");
const QString kEditorFontName = QStringLiteral("editorFontName");
const QString kEditorFontSize = QStringLiteral("editorFontSize");
const QString kSelectedMarkdownStyleKey = QStringLiteral("selectedMarkdownStyleKey");
const QString kCustomShortcut = QStringLiteral("customShortcut");
const QString kQuicAddcustomShortcut = QStringLiteral("quicAddcustomShortcut");

// Only the exact on state counts as on: off and mixed both store false.
bool isOn(QObject *sender)
{
    // The check box is tested first because it is also a QAbstractButton, and isChecked() is true
    // for the mixed state as well.
    if (auto *box = qobject_cast<QCheckBox *>(sender))
        return box->checkState() == Qt::Checked;
    if (auto *button = qobject_cast<QAbstractButton *>(sender))
        return button->isChecked();
    // A null sender or one that is no button counts as off.
    return false;
}

// A point size with one decimal as C's "%.1lf" writes it (ties to even on the exact value),
// whatever the locale.
QString oneDecimal(double size)
{
    // For example, 12.25 is an exact tie and becomes "12.2", while 12.75 becomes "12.8". to_chars
    // writes no terminating zero, so the length is taken from the end pointer it returns.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, size, std::chars_format::fixed, 1);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

Qt::CheckState stateFor(bool on)
{
    return on ? Qt::Checked : Qt::Unchecked;
}

} // namespace

ShortCutSettings::ShortCutSettings() : m_defaults(Defaults::standard())
{
    // Registered before the observers below, which are called at once: with nothing stored yet
    // they receive true, and both hot keys are bound on the first run.
    m_defaults.registerDefaults({{kQuickAddEnabledKey, true},
                                 {kCustomShortcutEnabled, true},
                                 {kQuitWhenClosingEnabledKey, false}});
    // With the initial value at once, so both shortcuts are bound as soon as this exists.
    for (const QString &key : {kCustomShortcutEnabled, kQuickAddEnabledKey}) {
        m_defaults.observe(
            key, this,
            [this, key](const QVariant &newValue) { observeValueForKeyPath(key, newValue); }, true);
    }
}

ShortCutSettings::~ShortCutSettings()
{
    // The hot keys' actions point at this controller. After the application object has gone,
    // so have the binder and its hot keys.
    if (!QCoreApplication::instance())
        return;
    // Both bindings are broken whatever the switches say, since their callbacks capture this
    // object.
    ShortcutBinder &binder = ShortcutBinder::sharedBinder();
    binder.breakBindingWithDefaultsKey(kCustomShortcut);
    binder.breakBindingWithDefaultsKey(kQuicAddcustomShortcut);
}

void ShortCutSettings::observeValueForKeyPath(const QString &keyPath, const QVariant &newValue)
{
    if (keyPath == kCustomShortcutEnabled)
        setCustomShortcutEnabled(newValue.toBool());
    else if (keyPath == kQuickAddEnabledKey)
        setQuicAddShortcutEnabled(newValue.toBool());
}

void ShortCutSettings::setCustomShortcutEnabled(bool enabled)
{
    ShortcutBinder &binder = ShortcutBinder::sharedBinder();
    // The default named here holds the key combination. windowDidLoad gives the recorder the same
    // key, and that shared key is the only link between recording a shortcut and binding it.
    if (enabled)
        binder.bindShortcutWithDefaultsKey(kCustomShortcut, [this] { playShortcutFeedback(); });
    else
        binder.breakBindingWithDefaultsKey(kCustomShortcut);
}

void ShortCutSettings::setQuicAddShortcutEnabled(bool enabled)
{
    ShortcutBinder &binder = ShortcutBinder::sharedBinder();
    if (enabled)
        binder.bindShortcutWithDefaultsKey(kQuicAddcustomShortcut,
                                           [this] { playQuickAddShortcutAction(); });
    else
        binder.breakBindingWithDefaultsKey(kQuicAddcustomShortcut);
}

void ShortCutSettings::playQuickAddShortcutAction()
{
    StatusItem::sharedInstance().showStatusItemWindow();
}

void ShortCutSettings::playShortcutFeedback()
{
    ApplicationActivation::activateIgnoringOtherApps(m_mainWindow);
}

QWidget *ShortCutSettings::window()
{
    // m_ui and m_window are created together and kept until this object goes, so closing the
    // window doesn't reload it. windowDidLoad comes last because it reaches the controls through
    // m_ui.
    if (!m_window) {
        m_ui = std::make_unique<Ui::TSPreferencesController>();
        m_window = std::make_unique<QWidget>();
        m_ui->setupUi(m_window.get());
        windowDidLoad();
    }
    return m_window.get();
}

void ShortCutSettings::showWindow()
{
    QWidget *preferences = window();
    preferences->show();
    preferences->raise();
    preferences->activateWindow();
}

// This and the following outlet getters don't load the window themselves; they return null until
// window() has run.
QCheckBox *ShortCutSettings::markDownButton() const
{
    return m_ui ? m_ui->markDownButton : nullptr;
}
QComboBox *ShortCutSettings::stylePopUpButton() const
{
    return m_ui ? m_ui->stylePopUpButton : nullptr;
}
QCheckBox *ShortCutSettings::nvAltModeButton() const
{
    return m_ui ? m_ui->nvAltMode : nullptr;
}
ShortcutRecorder *ShortCutSettings::customShortcutView() const
{
    return m_ui ? m_ui->customShortcutView : nullptr;
}
ShortcutRecorder *ShortCutSettings::quickAddShortcutView() const
{
    return m_ui ? m_ui->quickAddShortcutView : nullptr;
}
QLineEdit *ShortCutSettings::fontPreviewField() const
{
    return m_ui ? m_ui->fontPreviewField : nullptr;
}
QCheckBox *ShortCutSettings::loginButton() const
{
    return m_ui ? m_ui->loginButton : nullptr;
}
QCheckBox *ShortCutSettings::hideDocIconButton() const
{
    return m_ui ? m_ui->hideDocIconButton : nullptr;
}
QCheckBox *ShortCutSettings::quitWhenClosingButton() const
{
    return m_ui ? m_ui->quitWhenClosingButton : nullptr;
}

void ShortCutSettings::windowDidLoad()
{
    m_ui->customShortcutView->setAssociatedUserDefaultsKey(kCustomShortcut);
    m_ui->quickAddShortcutView->setAssociatedUserDefaultsKey(kQuicAddcustomShortcut);

    // An empty font name takes the missing-font path too, since editorFont returns nothing for it.
    if (const std::optional<QFont> font = editorFont())
        refreshPreviewForFont(*font);
    else
        refreshPreviewForMissingFont();

    // Filling in the states stores nothing: the connections below use clicked, which a change made
    // by code doesn't emit.
    m_ui->markDownButton->setCheckState(stateFor(m_defaults.boolForKey(kMarkdownEnabled)));
    m_ui->loginButton->setCheckState(stateFor(appIsPresentInLoginItems()));
    m_ui->hideDocIconButton->setCheckState(stateFor(m_defaults.boolForKey(kHideDocIconKey)));
    m_ui->quitWhenClosingButton->setCheckState(
        stateFor(m_defaults.boolForKey(kQuitWhenClosingEnabledKey)));
    m_ui->nvAltMode->setCheckState(stateFor(m_defaults.boolForKey(kNvAltModeEnabledKey)));

    bindSwitch(m_ui->quickAddEnabledButton, kQuickAddEnabledKey);
    bindSwitch(m_ui->customShortcutEnabledButton, kCustomShortcutEnabled);
    // The notice appears only when the binder reports that global shortcuts can't be used here.
    m_ui->shortcutsUnavailableLabel->setVisible(!ShortcutBinder::sharedBinder().isAvailable());

    connect(m_ui->markDownButton, &QCheckBox::clicked, this,
            [this] { markDownAction(m_ui->markDownButton); });
    connect(m_ui->nvAltMode, &QCheckBox::clicked, this, [this] { nvAltMode(m_ui->nvAltMode); });
    connect(m_ui->hideDocIconButton, &QCheckBox::clicked, this,
            [this] { hideDocIconAction(m_ui->hideDocIconButton); });
    connect(m_ui->quitWhenClosingButton, &QCheckBox::clicked, this,
            [this] { quitWhenClosingAction(m_ui->quitWhenClosingButton); });
    connect(m_ui->loginButton, &QCheckBox::clicked, this,
            [this] { loginButtonPressed(m_ui->loginButton); });
    // activated is emitted only for the user's choice, and also when the current entry is chosen
    // again, so the style is then stored and announced once more.
    connect(m_ui->stylePopUpButton, &QComboBox::activated, this,
            [this] { styleSelected(m_ui->stylePopUpButton); });
    connect(m_ui->fontButton, &QPushButton::clicked, this,
            [this] { showFontPanel(m_ui->fontButton); });
}

void ShortCutSettings::bindSwitch(QCheckBox *box, const QString &key)
{
    // The check box shows the switch and writes it, as a binding of the interface would.
    m_defaults.observe(
        key, box, [box](const QVariant &value) { box->setChecked(value.toBool()); }, true);
    // A click writes the default, whose observers then set the box and, through the one from the
    // constructor, bind or break the hot key. Connecting clicked rather than toggled keeps the
    // observer's setChecked from writing the value back.
    connect(box, &QCheckBox::clicked, this, [this, key](bool checked) {
        m_defaults.setBool(checked, key);
        m_defaults.synchronize();
    });
}

void ShortCutSettings::storeBool(bool value, const QString &key)
{
    m_defaults.setBool(value, key);
    m_defaults.synchronize();
}

void ShortCutSettings::nvAltMode(QObject *sender)
{
    storeBool(isOn(sender), kNvAltModeEnabledKey);
}

void ShortCutSettings::styleSelected(QObject *sender)
{
    // A sender that is no combo box gives an empty title, which is stored and posted like any
    // other.
    auto *popUp = qobject_cast<QComboBox *>(sender);
    const QString title = popUp ? popUp->currentText() : QString();
    m_defaults.setString(title, kSelectedMarkdownStyleKey);
    m_defaults.synchronize();
    NotificationCenter::defaultCenter().post(QStringLiteral("changeMarkdownStyle"), title);
}

void ShortCutSettings::quitWhenClosingAction(QObject *sender)
{
    storeBool(isOn(sender), kQuitWhenClosingEnabledKey);
}

void ShortCutSettings::hideDocIconAction(QObject *sender)
{
    storeBool(isOn(sender), kHideDocIconKey);
}

void ShortCutSettings::markDownAction(QObject *sender)
{
    // Stored before the post, so a receiver that reads the default on this notification finds the
    // new value. styleSelected and setEditorFont keep the same order.
    storeBool(isOn(sender), kMarkdownEnabled);
    NotificationCenter::defaultCenter().post(QStringLiteral("changeMarkDownEnabled"));
}

QString ShortCutSettings::editorFontName() const
{
    return m_defaults.stringForKey(kEditorFontName);
}

double ShortCutSettings::editorFontSize() const
{
    return m_defaults.floatForKey(kEditorFontSize);
}

std::optional<QFont> ShortCutSettings::editorFont() const
{
    const QString name = editorFontName();
    // QFont accepts an unknown family and quietly substitutes another, so the name is looked up
    // among the installed families to let the caller tell that the font is missing. Case doesn't
    // matter in the lookup.
    if (name.isEmpty() || !QFontDatabase::families().contains(name, Qt::CaseInsensitive))
        return std::nullopt;
    QFont font(name);
    // A size of 0 or less is ignored and QFont's default size stands. A font sized in pixels, for
    // instance, reports a point size of -1.
    if (editorFontSize() > 0)
        font.setPointSizeF(editorFontSize());
    return font;
}

void ShortCutSettings::setEditorFont(const QFont &font)
{
    m_defaults.setString(font.family(), kEditorFontName);
    // The size is narrowed to single precision before it is stored: 12.1 becomes about 12.1000004,
    // which the preview still shows as 12.1.
    m_defaults.setDouble(double(float(font.pointSizeF())), kEditorFontSize);
    m_defaults.synchronize();
    NotificationCenter::defaultCenter().post(QStringLiteral("changeNoteFont"));
}

void ShortCutSettings::refreshPreviewForFont(const QFont &font)
{
    // changeFont may be called before the window is loaded; the preview is then skipped, but the
    // font is still stored.
    if (!m_ui)
        return;
    // QFontInfo names the family actually in use, which can differ from the one asked for, while
    // the size is the requested one, as in "Serif - 12.0".
    m_ui->fontPreviewField->setText(
        QStringLiteral("%1 - %2").arg(QFontInfo(font).family(), oneDecimal(font.pointSizeF())));
    m_ui->fontPreviewField->setFont(font);
}

// Uses m_ui unchecked, so the window must be loaded; windowDidLoad, the one caller, runs after
// m_ui is set.
void ShortCutSettings::refreshPreviewForMissingFont()
{
    // The stored name has no installed font: say so, in the font the editors use instead.
    m_ui->fontPreviewField->setText(QStringLiteral("%1 - %2 (not installed)")
                                        .arg(editorFontName(), oneDecimal(editorFontSize())));
    m_ui->fontPreviewField->setFont(DLAttributedStringTransformer::editorFont());
}

void ShortCutSettings::changeFont(const QFont &selectedFont)
{
    refreshPreviewForFont(selectedFont);
    setEditorFont(selectedFont);
}

void ShortCutSettings::showFontPanel(QObject *)
{
    // The panel deletes itself when closed, which turns the QPointer null, so the next call builds
    // a new one. While it is open, the same panel is reused and brought forward.
    if (!m_fontPanel) {
        // window() loads the preferences window if needed, so the panel has a parent and the
        // preview field exists.
        m_fontPanel = new QFontDialog(window());
        m_fontPanel->setWindowTitle(QStringLiteral("Fonts"));
        // Without buttons there is nothing to confirm or cancel: each change of the current font
        // goes straight to changeFont.
        m_fontPanel->setOption(QFontDialog::NoButtons);
        m_fontPanel->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_fontPanel, &QFontDialog::currentFontChanged, this,
                [this](const QFont &font) { changeFont(font); });
    }
    {
        // Presetting the font emits currentFontChanged, and changeFont would then store it. With a
        // missing font, that would replace the user's stored name with the fallback just by
        // opening the panel. The block ends before the panel is shown, so the user's own choices
        // get through.
        const QSignalBlocker quiet(m_fontPanel.data());
        m_fontPanel->setCurrentFont(
            editorFont().value_or(DLAttributedStringTransformer::editorFont()));
    }
    m_fontPanel->show();
    m_fontPanel->raise();
    m_fontPanel->activateWindow();
}

bool ShortCutSettings::appIsPresentInLoginItems() const
{
    return LoginItem::isEnabled(kHelperIdentifier);
}

void ShortCutSettings::loginButtonPressed(QObject *sender)
{
    // A sender that is no check box switches the item on.
    auto *box = qobject_cast<QCheckBox *>(sender);
    // Only the off state switches the item off; the mixed state switches it on.
    setLoginItemEnabled(!box || box->checkState() != Qt::Unchecked);
}

void ShortCutSettings::addLoginItem()
{
    setLoginItemEnabled(true);
}

void ShortCutSettings::removeLoginItem()
{
    setLoginItemEnabled(false);
}

bool ShortCutSettings::setLoginItemEnabled(bool enabled)
{
    if (LoginItem::setEnabled(kHelperIdentifier, enabled, {QCoreApplication::applicationFilePath()},
                              QStringLiteral("Jotmark Notes")))
        return true;
    // While the window isn't loaded the parent is null and the alert stands alone. exec() blocks
    // until it is dismissed, and only then is the failure returned.
    QMessageBox alert(m_window.get());
    alert.setText(QStringLiteral("An error ocurred"));
    alert.setInformativeText(
        enabled ? QStringLiteral("Couldn't add Helper App to launch at login item list.")
                : QStringLiteral("Couldn't remove Helper App from launch at login item list."));
    alert.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    alert.exec();
    return false;
}
