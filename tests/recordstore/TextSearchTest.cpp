#include "platform/recordstore/TextSearch.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

struct Search {
    const char *name;
    QString haystack;
    QString needle;
    bool caseInsensitive;
    bool found;
};

class TextSearchTest : public ::testing::TestWithParam<Search> {};

TEST_P(TextSearchTest, SameAnswerInMemoryAndOverUtf8)
{
    const Search &c = GetParam();
    const TextSearch::Needle needle = TextSearch::prepare(c.needle);
    const QByteArray utf8 = c.haystack.toUtf8();
    EXPECT_EQ(TextSearch::contains(c.haystack, needle, c.caseInsensitive), c.found);
    EXPECT_EQ(TextSearch::containsUtf8(utf8.constData(), utf8.size(), needle, c.caseInsensitive),
              c.found);
}

const Search kSearches[] = {
    {"ascii_any_case", "The Quick Brown FOX jumps", "brown fox", true, true},
    {"ascii_past_the_first_eight_bytes", "0123456789abcdefXYZ", "xyz", true, true},
    {"ascii_in_the_tail", "0123456789ABCDEFGHIJ", "ghij", true, true},
    {"neighbours_of_the_letters_stay", "@[`{", "`{", true, true},
    {"bracket_is_not_a_letter", "[", "{", true, false},
    {"case_sensitive", "Apple", "apple", false, false},
    {"umlaut_upper_finds_lower", "äpfel und birnen", "ÄPFEL", true, true},
    {"lower_finds_upper_umlaut", "ÄPFEL", "äpfel", true, true},
    {"kelvin_sign_in_needle", "Kelvin", QString(QChar(0x212A)) + "elvin", true, true},
    {"kelvin_sign_in_haystack", QString(QChar(0x212A)) + "elvin", "kelvin", true, true},
    {"greek", "ΣΟΦΊΑ", "σοφία", true, true},
    {"emoji", "note 😀 here", "😀 HERE", true, true},
    {"across_nul", QString("a") + QChar(0) + "B", QString(QChar(0)) + "b", true, true},
    {"empty_needle_matches_nothing", "text", "", true, false},
    {"absent", "nothing to see", "zephyrine", true, false},
};

std::string searchName(const ::testing::TestParamInfo<Search> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Searches, TextSearchTest, ::testing::ValuesIn(kSearches), searchName);

// Random texts over an alphabet that mixes cases, letters' neighbours and non-ASCII letters:
// the UTF-8 search (with its ASCII fast path) always agrees with folding the whole text.
TEST(TextSearchAgreementTest, Utf8SearchAgreesWithFoldingTheText)
{
    const QString alphabet = QStringLiteral("aAzZ@[`{kK") + QChar(0x212A) + QStringLiteral("äÄ ");
    QRandomGenerator random(7);
    const auto text = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s += alphabet[random.bounded(int(alphabet.size()))];
        return s;
    };
    for (int i = 0; i < 3000; ++i) {
        const QString haystack = text(random.bounded(40));
        const QString needleText = text(1 + random.bounded(3));
        const TextSearch::Needle needle = TextSearch::prepare(needleText);
        const QByteArray utf8 = haystack.toUtf8();
        const bool expected = haystack.toCaseFolded().contains(needleText.toCaseFolded());
        ASSERT_EQ(TextSearch::containsUtf8(utf8.constData(), utf8.size(), needle, true), expected)
            << haystack.toStdString() << " / " << needleText.toStdString();
    }
}

} // namespace
