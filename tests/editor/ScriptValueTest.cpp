/*
 * Runs short scripts through JSONObjectFromScriptVariable and checks which global variables come
 * back as a QVariant map or list and which give std::nullopt. A table of NoValueCase rows feeds
 * one parameterised test, so another rejected script needs just another row. The last two tests
 * make a second call after the first, to show that neither a leftover global nor a stopped script
 * affects it.
 */
#include "editor/ScriptValue.h"

#include "tests/editor/AutocompleteTestSupport.h"

#include <gtest/gtest.h>

#include <QVariantList>
#include <QVariantMap>

using namespace std::chrono_literals;

namespace {

TEST(ScriptValue, ReturnsAnObjectWithNonAsciiStringsWhole)
{
    // The name mixes characters of two, three and four UTF-8 bytes, and the last takes two UTF-16
    // units in a QString, so a length confused between bytes and units would cut or garble it.
    const auto value = JSONObjectFromScriptVariable(
        QString::fromUtf8("var config = {name: 'caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x93\x9D', "
                          "count: 3, ratio: 0.5, list: [1, 'x', null], nested: {ok: true}};"),
        "config");
    ASSERT_TRUE(value.has_value());
    const QVariantMap map = value->toMap();
    EXPECT_EQ(map.value("name").toString(),
              QString::fromUtf8("caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x93\x9D"));
    EXPECT_EQ(map.value("count").toInt(), 3);
    EXPECT_DOUBLE_EQ(map.value("ratio").toDouble(), 0.5);
    const QVariantList list = map.value("list").toList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(1).toString(), "x");
    // A null entry keeps its place in the list, which is why the size is 3 and not 2.
    EXPECT_TRUE(list.at(2).isNull());
    EXPECT_EQ(map.value("nested").toMap().value("ok"), QVariant(true));
}

TEST(ScriptValue, ReturnsAnArray)
{
    const auto value = JSONObjectFromScriptVariable("var items = [1, 2, 'three'];", "items");
    ASSERT_TRUE(value.has_value());
    ASSERT_EQ(value->typeId(), QMetaType::QVariantList);
    EXPECT_EQ(value->toList().size(), 3);
}

TEST(ScriptValue, FindsAVariableWithANonAsciiName)
{
    const auto value = JSONObjectFromScriptVariable(
        QString::fromUtf8("var \xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87 = {a: 1};"),
        QString::fromUtf8("\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87"));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toMap().value("a").toInt(), 1);
}

struct NoValueCase {
    const char *name;
    QString script;
    QString variable;

    // GoogleTest finds this by argument-dependent lookup, so a failing row shows its name instead
    // of raw bytes.
    friend void PrintTo(const NoValueCase &row, std::ostream *os) { *os << row.name; }
};

class ScriptWithoutObject : public ::testing::TestWithParam<NoValueCase> {};

TEST_P(ScriptWithoutObject, GivesNone)
{
    EXPECT_EQ(JSONObjectFromScriptVariable(GetParam().script, GetParam().variable), std::nullopt);
}

// In "script throws", x already holds an object when the error is raised: a script that fails
// gives nothing, whatever it had defined by then.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptWithoutObject,
    ::testing::Values(
        NoValueCase{"empty script", "", "x"}, NoValueCase{"number", "var x = 42;", "x"},
        NoValueCase{"string", "var x = 'text';", "x"}, NoValueCase{"null", "var x = null;", "x"},
        NoValueCase{"never defined", "var y = {};", "x"},
        NoValueCase{"function", "function x() { return 1; }", "x"},
        NoValueCase{"syntax error", "var x = {;", "x"},
        NoValueCase{"script throws", "var x = {}; throw new Error('no');", "x"},
        NoValueCase{"getter throws", "Object.defineProperty(this, 'x', {get() { throw 1; }});",
                    "x"},
        NoValueCase{"serialising throws", "var x = {toJSON() { throw 2; }};", "x"},
        NoValueCase{"cycle cannot be serialised", "var x = {}; x.self = x;", "x"},
        NoValueCase{"lexical declarations are not global properties", "const x = {a: 1};", "x"}),
    AutocompleteTest::RowName());

TEST(ScriptValue, KeepsNoStateBetweenCalls)
{
    // This call has to succeed, or the empty result below would say nothing about leftover
    // globals.
    ASSERT_TRUE(JSONObjectFromScriptVariable("var kept = {a: 1};", "kept").has_value());
    EXPECT_EQ(JSONObjectFromScriptVariable("var other = 1;", "kept"), std::nullopt);
}

TEST(ScriptValue, StopsAScriptThatNeverEnds)
{
    // x is an object before the loop starts, so the empty result comes from the 200 ms limit and
    // not from a missing variable.
    EXPECT_EQ(JSONObjectFromScriptVariable("var x = {}; for (;;) {}", "x", 200ms), std::nullopt);
    // The next script runs normally.
    EXPECT_TRUE(JSONObjectFromScriptVariable("var x = {a: 1};", "x", 200ms).has_value());
}

} // namespace
