/*
 * Checks how BindingControls ties text controls to the path "selected.text", which leads from an
 * Owner through its selected Note to that note's text. A change of the note must reach the
 * control. In the other direction an edit is written when the control loses the focus, when
 * another note is selected, or at each key if continuous updates are asked for. Note counts the
 * calls of its setter, so the tests can tell one write from several. Focus loss is sent as a plain
 * event, so the controls need not be shown.
 */
#include "platform/ui/BindingControls.h"

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Log.h"
#include "ui_BindingDeclarations.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

namespace {

class Note : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        // Counts and signals every call, even one with an equal text, so that needless writes show
        // up.
        ++writes;
        m_text = text;
        emit textChanged();
    }
    int writes = 0;

signals:
    void textChanged();

private:
    QString m_text;
};

class Owner : public QObject {
    Q_OBJECT
    Q_PROPERTY(Note *selected READ selected WRITE setSelected NOTIFY selectedChanged)
public:
    Note *selected() const { return m_selected; }
    void setSelected(Note *note)
    {
        m_selected = note;
        emit selectedChanged();
    }

signals:
    void selectedChanged();

private:
    // Turns null by itself when the note is destroyed, which matters for a test that selects a
    // local note living shorter than this owner.
    QPointer<Note> m_selected;
};

class UpperCaseTransformer : public ValueTransformer {
public:
    QVariant transformedValue(const QVariant &value) const override
    {
        return value.toString().toUpper();
    }
};

// A text control that keeps its text apart from the document, reached through functions.
class ExactTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    QString string() const { return m_string; }
    void setString(const QString &string)
    {
        // Stored before the document is set, because setPlainText() emits textChanged() while it
        // runs and a listener should already find the new string.
        m_string = string;
        setPlainText(string);
    }
    // Changes only the string and leaves the document as it was. A binding that read the document,
    // or listened to textChanged(), would miss the edit.
    void type(const QString &text)
    {
        m_string += text;
        emit textDidChange();
    }

signals:
    void textDidChange();

private:
    QString m_string;
};

// Q_OBJECT gives the class a meta-object name of its own, so an access registered for the base is
// found only by looking through the superclasses.
class DerivedTextEdit : public ExactTextEdit {
    Q_OBJECT
};

// sendEvent() returns after the event has been handled, so callers can check for the write on the
// next line.
void loseFocus(QWidget *widget, Qt::FocusReason reason)
{
    QFocusEvent event(QEvent::FocusOut, reason);
    QApplication::sendEvent(widget, &event);
}

class BindingControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_note.setText("first line");
        m_owner.setSelected(&m_note);
        // Filling in the text above counted as a write; the tests start from zero.
        m_note.writes = 0;
    }

    // Declared before the owner that points to it, and therefore destroyed after it.
    Note m_note;
    Owner m_owner;
};

} // namespace

TEST_F(BindingControlsTest, TypingInATextEditIsWrittenWhenItLosesTheFocus)
{
    QPlainTextEdit editor;
    ASSERT_TRUE(BindingControls::bind(&editor, "value", &m_owner, "selected.text"));
    EXPECT_EQ(editor.toPlainText(), "first line");

    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, " and more");
    // No write yet: without continuous updates the typed text stays in the control.
    EXPECT_EQ(m_note.text(), "first line");
    // A context menu taking the focus does not end editing.
    loseFocus(&editor, Qt::PopupFocusReason);
    EXPECT_EQ(m_note.writes, 0);
    loseFocus(&editor, Qt::TabFocusReason);
    EXPECT_EQ(m_note.text(), "first line and more");
    EXPECT_EQ(m_note.writes, 1);
    // The caret stays where the user left it.
    EXPECT_EQ(editor.textCursor().position(), editor.toPlainText().size());
}

TEST_F(BindingControlsTest, ShowingAnotherNoteHandsTheEditToTheNoteItWasMadeOn)
{
    QPlainTextEdit editor;
    BindingControls::bind(&editor, "value", &m_owner, "selected.text");
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, "!");
    Note other;
    other.setText("other note");
    // The editor never loses the focus here. Selecting another note must itself write the pending
    // "!" to the old note before the new text replaces it.
    m_owner.setSelected(&other);
    EXPECT_EQ(m_note.text(), "first line!");
    EXPECT_EQ(editor.toPlainText(), "other note");
    // This one write is the test's own setText() above. The binding must not write the shown text
    // back.
    EXPECT_EQ(other.writes, 1);
}

TEST_F(BindingControlsTest, ALineEditWithContinuousUpdatesWritesEveryKeystroke)
{
    QLineEdit field;
    BindingOptions options;
    options.continuouslyUpdatesValue = true;
    BindingControls::bind(&field, "value", &m_owner, "selected.text", options);
    // Moves the caret to the end without selecting, so that the keys are added and replace
    // nothing.
    field.end(false);
    QTest::keyClicks(&field, "ab");
    EXPECT_EQ(m_note.text(), "first lineab");
    EXPECT_EQ(m_note.writes, 2);
    // Setting the text in code is not an edit.
    field.setText("from code");
    EXPECT_EQ(m_note.text(), "first lineab");
}

TEST_F(BindingControlsTest, ARegisteredAccessServesTheClassAndItsSubclasses)
{
    QList<QVariant> shown;
    BindingControls::registerValueAccess(
        "ExactTextEdit",
        {[](const QObject *control) {
             return QVariant(static_cast<const ExactTextEdit *>(control)->string());
         },
         [&](QObject *control, const QVariant &value) {
             // Refers to a local list while the registration outlives this scope, so the access is
             // unregistered at the end of the test.
             shown.append(value);
             static_cast<ExactTextEdit *>(control)->setString(value.toString());
         }});
    DerivedTextEdit editor;
    BindingControls::bind(&editor, "value", &m_owner, "selected.text");
    // Binding must show the value once, through the registered setter.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(editor.string(), "first line");

    // A QPlainTextEdit document would turn the CR LF into a plain line end. It arrives whole only
    // if the value is read with the registered getter.
    editor.type("\r\nexact");
    loseFocus(&editor, Qt::MouseFocusReason);
    EXPECT_EQ(m_note.text(), "first line\r\nexact");
    BindingControls::unregisterValueAccess("ExactTextEdit");
}

TEST_F(BindingControlsTest, BindingsDeclaredInAnInterfaceFileAreMade)
{
    // Registered before the declared bindings are made, because the label's declaration refers to
    // the transformer by this name.
    ValueTransformerRegistry::setValueTransformer(std::make_shared<UpperCaseTransformer>(),
                                                  "UpperCaseTransformer");
    QWidget form;
    Ui::BindingDeclarations ui;
    ui.setupUi(&form);
    const QList<Binding *> bindings = BindingControls::bindDeclaredBindings(&form, &m_owner);
    EXPECT_EQ(bindings.size(), 3);
    EXPECT_EQ(ui.titleLabel->text(), "FIRST LINE");
    EXPECT_EQ(ui.editor->toPlainText(), "first line");
    EXPECT_EQ(ui.field->text(), "first line");

    const auto info = Binding::infoForBinding(ui.titleLabel, "text");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->observedObject, &m_owner);
    EXPECT_EQ(info->observedKeyPath, "selected.text");
    EXPECT_EQ(info->options.valueTransformerName, "UpperCaseTransformer");

    // The key goes from the field to the note and from there to the other two controls, without
    // any loss of focus. The label shows it transformed.
    QTest::keyClicks(ui.field, "?");
    EXPECT_EQ(ui.titleLabel->text(), "FIRST LINE?");
    EXPECT_EQ(ui.editor->toPlainText(), "first line?");
    // The registry is static, so the entry is set back to null for the tests that follow.
    ValueTransformerRegistry::setValueTransformer(nullptr, "UpperCaseTransformer");
}

TEST_F(BindingControlsTest, ADeclarationOfAMissingPropertyIsLogged)
{
    QWidget form;
    form.setObjectName("form");
    // The part after "binding_" names the property to bind, and a plain QWidget has none called
    // noSuchThing.
    form.setProperty("binding_noSuchThing", "selected.text");
    // Must exist before the call below for the message to be captured.
    Log::Capture log;
    EXPECT_TRUE(BindingControls::bindDeclaredBindings(&form, &m_owner).isEmpty());
    EXPECT_TRUE(log.contains("noSuchThing"));
}

#include "BindingControlsTest.moc"
