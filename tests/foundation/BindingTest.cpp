/*
 * Exercises Binding, which ties a control's property to a key path on an observed object and
 * carries values both ways. Changes in the object reach the control through notifications. An edit
 * goes the other way: the test sets the control, reports it with controlValueDidChange(), and the
 * binding holds it until it is committed or editing ends, unless updates are continuous.
 * propagateValue() is a separate route that writes a picked value directly. The small models,
 * controls and transformers defined first record writes and registered editors, so that the tests
 * can see what the binding did.
 */
#include "platform/foundation/Binding.h"

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/BindingKeyValue.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QPointer>

namespace {

// An observed object: one value of any type and a child of its own kind, counting writes.
class Model : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(Model *child READ child WRITE setChild NOTIFY childChanged)
public:
    QVariant value() const { return m_value; }
    void setValue(const QVariant &value)
    {
        // Counts each call, even one that stores an equal value, so a needless write by the
        // binding shows up in the tests.
        ++writes;
        m_value = value;
        emit valueChanged();
    }
    QString text() const { return m_text; }
    // Shares the counter with setValue(). It emits without comparing, so a binding is also
    // notified of its own writes.
    void setText(const QString &text)
    {
        ++writes;
        m_text = text;
        emit textChanged();
    }
    Model *child() const { return m_child; }
    // Left out of writes, since it moves the key path and does not write a bound value.
    void setChild(Model *child)
    {
        m_child = child;
        emit childChanged();
    }

    // Includes the writes a test makes itself; a test that checks the number has to count those or
    // reset it first.
    int writes = 0;

signals:
    void valueChanged();
    void textChanged();
    void childChanged();

private:
    QVariant m_value;
    QString m_text;
    // Child models are often locals of a test and are destroyed before the fixture's model, which
    // then holds null instead of a dangling pointer.
    QPointer<Model> m_child;
};

// A control whose user property is a plain string, with a font like a widget's.
class Control : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText USER true)
    Q_PROPERTY(QVariant color READ color WRITE setColor)
    Q_PROPERTY(QFont font READ font WRITE setFont)
public:
    // The control has no property named "value". Tests that bind "value" look for the result here,
    // because that name leads to the property marked USER.
    QString text() const { return m_text; }
    // There is no notify signal, so a test plays the user by calling this and then
    // controlValueDidChange() on the binding.
    void setText(const QString &text) { m_text = text; }
    QVariant color() const { return m_color; }
    void setColor(const QVariant &color) { m_color = color; }
    QFont font() const { return m_font; }
    void setFont(const QFont &font) { m_font = font; }

private:
    QString m_text;
    QVariant m_color;
    QFont m_font;
};

// The reverse gives lower case, so a round trip restores just those texts that were stored in
// lower case: "blue" shows as "BLUE" and comes back as "blue".
class UpperCaseTransformer : public ValueTransformer {
public:
    bool allowsReverseTransformation() const override { return true; }
    QVariant transformedValue(const QVariant &value) const override
    {
        // Without this check a missing value would turn into an empty string, which is a valid
        // value and no longer none.
        return isNone(value) ? QVariant() : QVariant(value.toString().toUpper());
    }
    QVariant reverseTransformedValue(const QVariant &value) const override
    {
        return isNone(value) ? QVariant() : QVariant(value.toString().toLower());
    }
};

// Still inherits a working reverse. If a binding called it without asking
// allowsReverseTransformation(), "BLUE" would be stored as "blue" and the table below would
// notice.
class OneWayTransformer : public UpperCaseTransformer {
public:
    bool allowsReverseTransformation() const override { return false; }
};

class AttributedTransformer : public ValueTransformer {
public:
    // Announces the result type, which lets a binding know that the control's plain text must be
    // wrapped before it is handed to the reverse.
    QMetaType transformedValueClass() const override
    {
        return QMetaType::fromType<AttributedString>();
    }
    bool allowsReverseTransformation() const override { return true; }
    QVariant transformedValue(const QVariant &value) const override
    {
        // Family and size are chosen to be recognised again in the control's font.
        QFont font(QStringLiteral("Serif"));
        font.setPointSizeF(17);
        return QVariant::fromValue(
            AttributedString(value.toString(), {{AttributedString::FontAttributeName, font}}));
    }
    QVariant reverseTransformedValue(const QVariant &value) const override
    {
        // Expects attributed text, not the plain string a simple control holds.
        return value.value<AttributedString>().string();
    }
};

// Gives attributed text without saying so, as a date transformer does.
class UntypedAttributedTransformer : public AttributedTransformer {
public:
    // An invalid type says nothing about the result, so the binding has to go by the value it has
    // actually shown.
    QMetaType transformedValueClass() const override { return {}; }
};

// A record-like object whose values are kept by key, and the accessor that serves it.
class KeyedRecord : public QObject {
    Q_OBJECT
public:
    // A key that was never set gives an invalid QVariant, which a bound text control shows as
    // empty.
    QVariant valueForKey(const QString &key) const { return m_values.value(key); }
    void setValue(const QVariant &value, const QString &key)
    {
        m_values.insert(key, value);
        // One signal serves all keys, and the key it carries is what observers filter by.
        emit valueChanged(key);
    }

    // Filled by the accessor while bindings hold edits; the record does not own the editors. As a
    // list it would also show an editor registered twice.
    QList<Editor *> editors;

signals:
    void valueChanged(const QString &key);

private:
    QVariantHash m_values;
};

// Lets bindings reach a KeyedRecord, whose keys are not Qt properties. The binding uses it through
// KeyValueCoding once the fixture has added it.
class KeyedRecordAccessor : public BindingKeyValueAccessor {
public:
    bool handles(const QObject *object, const QString &) const override
    {
        // The cast gives null for other classes, which makes the result false. The key is ignored,
        // so a record is served here for unknown keys as well.
        return qobject_cast<const KeyedRecord *>(object);
    }
    QVariant value(const QObject *object, const QString &key) const override
    {
        // The static cast relies on handles() having accepted the object; the same holds for the
        // methods below.
        return static_cast<const KeyedRecord *>(object)->valueForKey(key);
    }
    void setValue(QObject *object, const QVariant &value, const QString &key) const override
    {
        static_cast<KeyedRecord *>(object)->setValue(value, key);
    }
    QMetaObject::Connection observe(QObject *object, const QString &key, QObject *receiver,
                                    std::function<void()> changed) const override
    {
        // The receiver is the connection's context, so Qt drops the connection when the receiver
        // is destroyed and changed is not called after that.
        return QObject::connect(static_cast<KeyedRecord *>(object), &KeyedRecord::valueChanged,
                                receiver, [key, changed](const QString &changedKey) {
                                    // The signal comes for each key of the record; without this
                                    // test a change to "tags" would refresh a binding to
                                    // "noteText".
                                    if (changedKey == key)
                                        changed();
                                });
    }
    void objectDidBeginEditing(QObject *object, Editor *editor) const override
    {
        static_cast<KeyedRecord *>(object)->editors.append(editor);
    }
    void objectDidEndEditing(QObject *object, Editor *editor) const override
    {
        // Takes out one entry, so each begin needs its own end for the list to become empty again.
        static_cast<KeyedRecord *>(object)->editors.removeOne(editor);
    }
};

// Sets a transformer object and a name that no test registers. Both must come back unchanged from
// infoForBinding().
BindingOptions withIgnoredName(std::shared_ptr<const ValueTransformer> transformer)
{
    BindingOptions options = BindingOptions::transformer(std::move(transformer));
    options.valueTransformerName = QStringLiteral("Ignored");
    return options;
}

BindingOptions continuous()
{
    BindingOptions options;
    options.continuouslyUpdatesValue = true;
    return options;
}

// Registers the accessor around each test. The model and the control start out unconnected, and a
// test binds them as it needs.
class BindingTest : public ::testing::Test {
protected:
    void SetUp() override { KeyValueCoding::addAccessor(m_accessor); }
    // The registration is global to KeyValueCoding, so it is undone here, while m_accessor still
    // owns the object whose address is passed.
    void TearDown() override { KeyValueCoding::removeAccessor(m_accessor.get()); }

    std::shared_ptr<KeyedRecordAccessor> m_accessor = std::make_shared<KeyedRecordAccessor>();
    Model m_model;
    // Declared after the model and so destroyed before it: the bindings end with the control while
    // the model still exists.
    Control m_control;
};

} // namespace

TEST_F(BindingTest, ShowsTheValueAtTheKeyPathAndFollowsEveryStep)
{
    Model first, second;
    first.setText("first");
    second.setText("second");
    m_model.setChild(&first);
    // Two steps are observed: the child of m_model and the text of that child.
    ASSERT_TRUE(Binding::bind(&m_control, "value", &m_model, "child.text"));
    EXPECT_EQ(m_control.text(), "first");

    first.setText("changed");
    EXPECT_EQ(m_control.text(), "changed");
    // Replacing the middle object must show the new text at once and also end the observation of
    // the old one, which the next write checks.
    m_model.setChild(&second);
    EXPECT_EQ(m_control.text(), "second");
    first.setText("no longer observed");
    EXPECT_EQ(m_control.text(), "second");
    // A path broken in the middle counts as no value, and the control is emptied rather than left
    // with the last text.
    m_model.setChild(nullptr);
    EXPECT_EQ(m_control.text(), "");
}

TEST_F(BindingTest, InfoNamesTheObservedObjectKeyPathAndOptions)
{
    auto transformer = std::make_shared<UpperCaseTransformer>();
    Binding::bind(&m_control, "color", &m_model, "value", withIgnoredName(transformer));
    const auto info = Binding::infoForBinding(&m_control, "color");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->observedObject, &m_model);
    EXPECT_EQ(info->observedKeyPath, "value");
    EXPECT_EQ(info->options.valueTransformer, transformer);
    EXPECT_EQ(info->options.valueTransformerName, "Ignored");
    // The lookup goes by control and binding name, so a binding to "color" does not answer for
    // "value".
    EXPECT_FALSE(Binding::infoForBinding(&m_control, "value"));

    Binding::unbind(&m_control, "color");
    EXPECT_FALSE(Binding::infoForBinding(&m_control, "color"));
}

TEST_F(BindingTest, BindingAPropertyTheControlLacksFailsWithALogLine)
{
    // The capture has to exist before the call whose log lines it should hold.
    Log::Capture log;
    EXPECT_EQ(Binding::bind(&m_control, "noSuchProperty", &m_model, "text"), nullptr);
    EXPECT_TRUE(log.contains("noSuchProperty"));
}

TEST_F(BindingTest, TransformerIsFoundByNameInTheRegistry)
{
    ValueTransformerRegistry::setValueTransformer(std::make_shared<UpperCaseTransformer>(),
                                                  "UpperCaseTransformer");
    m_model.setText("shout");
    Binding::bind(&m_control, "value", &m_model, "text",
                  BindingOptions::transformerNamed("UpperCaseTransformer"));
    EXPECT_EQ(m_control.text(), "SHOUT");
    // Passing null takes the name out of the shared registry, so that later tests do not find it.
    ValueTransformerRegistry::setValueTransformer(nullptr, "UpperCaseTransformer");

    Log::Capture log;
    // Binds the same name again. The unknown transformer is logged but does not stop the binding,
    // which then shows the text untransformed: "shout", no longer "SHOUT".
    Binding::bind(&m_control, "value", &m_model, "text",
                  BindingOptions::transformerNamed("UnknownTransformer"));
    EXPECT_TRUE(log.contains("UnknownTransformer"));
    EXPECT_EQ(m_control.text(), "shout");
}

TEST_F(BindingTest, AttributedTextShowsAsItsStringAndItsFontInAPlainControl)
{
    m_model.setText("body");
    Binding::bind(&m_control, "value", &m_model, "text",
                  BindingOptions::transformer(std::make_shared<AttributedTransformer>()));
    EXPECT_EQ(m_control.text(), "body");
    EXPECT_EQ(m_control.font().family(), "Serif");
    EXPECT_EQ(m_control.font().pointSizeF(), 17);

    // Written back as attributed text through the reverse, so the model gets a string.
    m_control.setText("edited");
    // Reporting the edit only marks it as pending; the commit then sends it through the reverse
    // and into the model.
    Binding::find(&m_control, "value")->controlValueDidChange();
    Binding::find(&m_control, "value")->commitEditing();
    EXPECT_EQ(m_model.text(), "edited");
}

TEST_F(BindingTest, TextShownFromAttributedTextIsReversedAsAttributedText)
{
    m_model.setText("shown");
    // The transformer does not declare its type, so the attributed text shown here is the
    // binding's one hint that the reverse needs attributed text too.
    Binding *binding = Binding::bind(
        &m_control, "value", &m_model, "text",
        BindingOptions::transformer(std::make_shared<UntypedAttributedTransformer>()));
    m_control.setText("typed");
    binding->controlValueDidChange();
    binding->commitEditing();
    EXPECT_EQ(m_model.text(), "typed");
}

TEST_F(BindingTest, AControlAccessGetsTheTransformedValueAsItIs)
{
    // A control whose value is reached through functions rather than a property.
    QVariant shown;
    QString typed;
    // The getter returns a plain string while the setter receives what the transformer made, as
    // with a control that keeps formatted text internally.
    const BindingControlAccess access{[&](const QObject *) { return QVariant(typed); },
                                      [&](QObject *, const QVariant &value) {
                                          shown = value;
                                          typed = value.value<AttributedString>().string();
                                      }};
    m_model.setText("note");
    Binding *binding =
        Binding::bind(&m_control, "value", access, &m_model, "text",
                      BindingOptions::transformer(std::make_shared<AttributedTransformer>()));
    // For a control reached through functions the attributed text is passed on whole, not split
    // into string and font as it is for a plain property.
    ASSERT_EQ(shown.metaType(), QMetaType::fromType<AttributedString>());
    EXPECT_EQ(shown.value<AttributedString>().string(), "note");
    // There is no property behind such a binding, so there is none to report.
    EXPECT_FALSE(binding->targetProperty().isValid());

    typed = "note, edited";
    binding->controlValueDidChange();
    binding->controlDidEndEditing();
    EXPECT_EQ(m_model.text(), "note, edited");
}

TEST_F(BindingTest, AnEditWaitsUntilItIsCommittedOrEditingEnds)
{
    m_model.setText("old");
    Binding *binding = Binding::bind(&m_control, "value", &m_model, "text");
    m_control.setText("typed");
    binding->controlValueDidChange();
    // Reporting a change is not enough to write it; the model keeps "old" until the commit.
    EXPECT_EQ(m_model.text(), "old");
    EXPECT_TRUE(binding->hasPendingEdit());

    EXPECT_TRUE(binding->commitEditing());
    EXPECT_EQ(m_model.text(), "typed");
    EXPECT_FALSE(binding->hasPendingEdit());

    m_control.setText("more");
    binding->controlValueDidChange();
    binding->controlDidEndEditing();
    EXPECT_EQ(m_model.text(), "more");
    // One write by the test itself, "old", and one for each of the two edits, "typed" and "more".
    // A fourth would mean that a commit or the end of editing had stored the same edit twice.
    EXPECT_EQ(m_model.writes, 3);
}

TEST_F(BindingTest, ContinuousUpdatesWriteEveryChangeAtOnce)
{
    Binding *binding = Binding::bind(&m_control, "value", &m_model, "text", continuous());
    // With this option neither commitEditing() nor the end of editing is needed, and no edit stays
    // pending in between.
    m_control.setText("a");
    binding->controlValueDidChange();
    EXPECT_EQ(m_model.text(), "a");
    m_control.setText("ab");
    binding->controlValueDidChange();
    EXPECT_EQ(m_model.text(), "ab");
    EXPECT_FALSE(binding->hasPendingEdit());
}

TEST_F(BindingTest, AnEditGoesToTheObjectItWasMadeOnWhenThePathMovesOn)
{
    Model first, second;
    first.setText("first");
    second.setText("second");
    m_model.setChild(&first);
    Binding *binding = Binding::bind(&m_control, "value", &m_model, "child.text");
    m_control.setText("first, edited");
    binding->controlValueDidChange();

    // The pending edit must be written to the first child before the second one's text is shown;
    // in the other order the edit would be lost or would land in the wrong object.
    m_model.setChild(&second);
    EXPECT_EQ(first.text(), "first, edited");
    EXPECT_EQ(second.text(), "second");
    EXPECT_EQ(m_control.text(), "second");
}

TEST_F(BindingTest, AnEditNotYetReportedStillReachesItsObject)
{
    // The owner may react to the path's change before the control reports its edit.
    Model first;
    first.setText("first");
    m_model.setChild(&first);
    Binding::bind(&m_control, "value", &m_model, "child.text");
    m_control.setText("typed");
    // controlValueDidChange() has not been called, so the binding has to notice by itself that the
    // control's text differs from what it showed, and save it before it clears the control.
    m_model.setChild(nullptr);
    EXPECT_EQ(first.text(), "typed");
    EXPECT_EQ(m_control.text(), "");
}

TEST_F(BindingTest, AnEditMadeWithNothingBoundGoesToTheObjectThatAppears)
{
    // The child is still null, so the edit below has no object to go to and waits in the binding.
    Binding *binding = Binding::bind(&m_control, "value", &m_model, "child.text");
    m_control.setText("first keystroke");
    binding->controlValueDidChange();
    Model created;
    // Normally a new object's value replaces what the control shows. Here the waiting edit wins,
    // or the first key typed would vanish when the object for it is created.
    m_model.setChild(&created);
    EXPECT_EQ(created.text(), "first keystroke");
    EXPECT_EQ(m_control.text(), "first keystroke");
}

TEST_F(BindingTest, AChangeMadeElsewhereReplacesThePendingEdit)
{
    m_model.setText("saved");
    Binding *binding = Binding::bind(&m_control, "value", &m_model, "text");
    m_control.setText("unsaved");
    binding->controlValueDidChange();
    // Newer than the edit, so it wins: the control shows it and the edit is dropped.
    m_model.setText("rolled back");
    EXPECT_EQ(m_control.text(), "rolled back");
    EXPECT_FALSE(binding->hasPendingEdit());
    // Nothing is pending any more, so this must not bring "unsaved" back.
    binding->commitEditing();
    EXPECT_EQ(m_model.text(), "rolled back");
}

TEST_F(BindingTest, DiscardingShowsTheStoredValueAgain)
{
    m_model.setText("stored");
    Binding *binding = Binding::bind(&m_control, "value", &m_model, "text");
    m_control.setText("discarded");
    binding->controlValueDidChange();
    // Drops the edit without a write and reads the stored value into the control again.
    binding->discardEditing();
    EXPECT_EQ(m_control.text(), "stored");
    EXPECT_EQ(m_model.text(), "stored");
}

TEST_F(BindingTest, ABoundEditorOfAKeyedRecordRegistersWhileItHoldsAnEdit)
{
    KeyedRecord record;
    record.setValue(QStringLiteral("text"), "noteText");
    QPointer<Binding> binding = Binding::bind(&m_control, "value", &record, "noteText");
    EXPECT_EQ(m_control.text(), "text");
    // Binding and showing a value do not register an editor; that begins with the first reported
    // change.
    EXPECT_TRUE(record.editors.isEmpty());

    m_control.setText("text, typed");
    binding->controlValueDidChange();
    ASSERT_EQ(record.editors.size(), 1);
    // While the editor is registered, the record still holds the old text.
    EXPECT_EQ(record.valueForKey("noteText"), "text");
    // What a context does before saving.
    EXPECT_TRUE(record.editors.first()->commitEditing());
    EXPECT_EQ(record.valueForKey("noteText"), "text, typed");
    // A commit stores the text but does not end editing, so the editor stays registered until
    // controlDidEndEditing().
    EXPECT_EQ(record.editors.size(), 1);

    binding->controlDidEndEditing();
    EXPECT_TRUE(record.editors.isEmpty());

    m_control.setText("again");
    binding->controlValueDidChange();
    ASSERT_EQ(record.editors.size(), 1);
    // Unbinding in the middle of an edit must also take the editor out, or the record would keep a
    // pointer to a binding that has ended.
    Binding::unbind(&m_control, "value");
    EXPECT_TRUE(record.editors.isEmpty());
}

TEST_F(BindingTest, RecordChangesShowInTheControl)
{
    KeyedRecord record;
    Binding::bind(&m_control, "value", &record, "noteText");
    EXPECT_EQ(m_control.text(), "");
    record.setValue(QStringLiteral("merged"), "noteText");
    EXPECT_EQ(m_control.text(), "merged");
    // The record emits its signal for this key too; the control keeps "merged" because the change
    // is filtered by key.
    record.setValue(QStringLiteral("other key"), "tags");
    EXPECT_EQ(m_control.text(), "merged");
}

TEST_F(BindingTest, DynamicPropertiesCanBeBound)
{
    QObject holder;
    holder.setProperty("title", QStringLiteral("dynamic"));
    Binding::bind(&m_control, "value", &holder, "title");
    EXPECT_EQ(m_control.text(), "dynamic");
    // Dynamic properties have no notify signal. QObject reports them by a change event to the
    // object, so the binding must follow that instead.
    holder.setProperty("title", QStringLiteral("changed"));
    EXPECT_EQ(m_control.text(), "changed");
}

TEST_F(BindingTest, ABindingEndsWithItsControl)
{
    auto control = std::make_unique<Control>();
    Binding::bind(control.get(), "value", &m_model, "text");
    control.reset();
    // If the binding still listened, this change would be passed on to a control that no longer
    // exists.
    m_model.setText("nobody listens");
    EXPECT_EQ(m_model.text(), "nobody listens");
}

// Writing back through a binding, as a control does after the user picks a value.
namespace {

enum class Transformer { None, Reversible, OneWay };

// One picked value and what must be stored afterwards. An invalid QVariant, written {}, stands for
// no value.
struct PropagateCase {
    const char *name;
    QVariant stored;
    QVariant picked;
    Transformer transformer;
    // The model is destroyed after binding, so expectedWrites and expectedStored are not checked
    // for such a row.
    bool observedGone;
    bool emptyKeyPath;
    int expectedWrites;
    QVariant expectedStored;
    // An empty string demands that nothing at all is logged; other rows just need a line
    // containing this text.
    const char *expectedLog;
};

// Does without the BindingTest fixture, since the models here use ordinary Qt properties and need
// no extra accessor.
class PropagateValueTest : public ::testing::TestWithParam<PropagateCase> {};

} // namespace

TEST_P(PropagateValueTest, WritesBackOnlyWhatChanged)
{
    const PropagateCase &c = GetParam();
    Control control;
    auto model = std::make_unique<Model>();
    if (c.stored.isValid())
        model->setValue(c.stored);
    // Setting the stored value was counted as well; from here on the counter covers what the
    // binding writes.
    model->writes = 0;
    std::shared_ptr<const ValueTransformer> transformer;
    if (c.transformer == Transformer::Reversible)
        transformer = std::make_shared<UpperCaseTransformer>();
    else if (c.transformer == Transformer::OneWay)
        transformer = std::make_shared<OneWayTransformer>();
    Binding::bind(&control, "color", model.get(), c.emptyKeyPath ? QString() : "value",
                  BindingOptions::transformer(transformer));
    if (c.observedGone)
        model.reset();

    // Started after binding, so that lines logged while setting up do not count against rows that
    // expect silence.
    Log::Capture log;
    // The value is passed in directly and the control's own color is not changed first. The last
    // argument names the caller in the log line.
    Binding::propagateValue(&control, c.picked, "color", "-[TestControl propagateValue:]");
    if (*c.expectedLog)
        EXPECT_TRUE(log.contains(c.expectedLog)) << log.lines().join('\n').toStdString();
    else
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    if (model) {
        EXPECT_EQ(model->writes, c.expectedWrites);
        EXPECT_EQ(model->value(), c.expectedStored);
    }
}

// The comparison with the stored value comes after the reverse: "BLUE" becomes "blue", equals the
// stored "blue" and is not written. None is compared like a value, so none over none writes
// nothing and none over "red" writes once. A one-way transformer gives a warning and the raw
// "BLUE" is stored. Without an observed object or a key path there is an error line and no write.
INSTANTIATE_TEST_SUITE_P(
    Binding, PropagateValueTest,
    ::testing::Values(
        PropagateCase{"equal_value", QString("red"), QString("red"), Transformer::None, false,
                      false, 0, QString("red"), ""},
        PropagateCase{"none_over_none", {}, {}, Transformer::None, false, false, 0, {}, ""},
        PropagateCase{"value_over_none",
                      {},
                      QString("red"),
                      Transformer::None,
                      false,
                      false,
                      1,
                      QString("red"),
                      ""},
        PropagateCase{
            "none_over_value", QString("red"), {}, Transformer::None, false, false, 1, {}, ""},
        PropagateCase{"changed_value", QString("red"), QString("blue"), Transformer::None, false,
                      false, 1, QString("blue"), ""},
        PropagateCase{"reversed_by_transformer",
                      {},
                      QString("BLUE"),
                      Transformer::Reversible,
                      false,
                      false,
                      1,
                      QString("blue"),
                      ""},
        PropagateCase{"reversed_equal_to_stored", QString("blue"), QString("BLUE"),
                      Transformer::Reversible, false, false, 0, QString("blue"), ""},
        PropagateCase{"one_way_transformer_writes_raw_value",
                      {},
                      QString("BLUE"),
                      Transformer::OneWay,
                      false,
                      false,
                      1,
                      QString("BLUE"),
                      "WARNING: binding \"color\" has value transformer, but it doesn't allow "
                      "reverse transformations in -[TestControl propagateValue:]"},
        PropagateCase{"observed_object_gone",
                      {},
                      QString("red"),
                      Transformer::None,
                      true,
                      false,
                      0,
                      {},
                      "ERROR: NSObservedObjectKey was nil for binding \"color\" in "
                      "-[TestControl propagateValue:]"},
        PropagateCase{"no_key_path",
                      {},
                      QString("red"),
                      Transformer::None,
                      false,
                      true,
                      0,
                      {},
                      "ERROR: NSObservedKeyPathKey was nil for binding \"color\" in "
                      "-[TestControl propagateValue:]"}),
    [](const auto &row) { return std::string(row.param.name); });

// A control without a binding is an ordinary case and stays silent, unlike a binding that has lost
// its object or has no key path, which logs an error.
TEST(BindingPropagateValue, AnUnboundBindingWritesNothingAndLogsNothing)
{
    Control control;
    Log::Capture log;
    Binding::propagateValue(&control, QString("red"), "value", "-[TestControl propagateValue:]");
    EXPECT_TRUE(log.lines().isEmpty());
}

#include "BindingTest.moc"
