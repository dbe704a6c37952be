#pragma once

#include "platform/text/TextView.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTextDocument>

#include <cctype>
#include <string>

namespace AutocompleteTest {

// A test-case name from a row label: letters and digits kept, everything else '_'.
inline std::string caseName(const char *label)
{
    std::string name;
    for (const char *c = label; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// The name generator of a table whose rows have a `name` label.
struct RowName {
    template <typename Row> std::string operator()(const ::testing::TestParamInfo<Row> &row) const
    {
        return caseName(row.param.name);
    }
};

// A text with its selection drawn in: "|" is the caret, "«" and "»" bound a selection.
struct MarkedText {
    QString text;
    TextRange selection;

    static MarkedText parse(const QString &marked)
    {
        MarkedText result;
        qsizetype start = -1;
        for (const QChar c : marked) {
            if (c == u'|') {
                result.selection = {result.text.size(), 0};
            } else if (c == u'\u00AB') {
                start = result.text.size();
            } else if (c == u'\u00BB') {
                result.selection = {start, result.text.size() - start};
            } else {
                result.text += c;
            }
        }
        return result;
    }

    static std::string draw(const QString &text, TextRange selection)
    {
        QString marked = text;
        if (selection.isEmpty()) {
            marked.insert(selection.location, u'|');
        } else {
            marked.insert(selection.end(), u'\u00BB');
            marked.insert(selection.location, u'\u00AB');
        }
        return marked.toStdString();
    }
};

// A real text view loaded with a marked text; `state()` draws its text and selection back.
class TextViewFixture {
public:
    void load(const QString &marked)
    {
        const MarkedText parsed = MarkedText::parse(marked);
        m_before = parsed.text;
        view.setString(parsed.text);
        view.setSelectedRange(parsed.selection);
    }

    std::string state() const { return MarkedText::draw(view.string(), view.selectedRange()); }

    // Undoing once brings back the loaded text, and nothing is left to undo: the command was
    // one step. A command that changed nothing left no step at all.
    void expectOneUndoStep()
    {
        if (view.string() == m_before && !view.document()->isUndoAvailable())
            return;
        ASSERT_TRUE(view.document()->isUndoAvailable());
        view.undo();
        EXPECT_EQ(view.string().toStdString(), m_before.toStdString());
        EXPECT_FALSE(view.document()->isUndoAvailable()) << "more than one undo step";
    }

    TextView view;

private:
    QString m_before;
};

} // namespace AutocompleteTest
