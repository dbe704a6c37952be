/*
 * Holds both searches, the one over a QString and the one over raw UTF-8 bytes, to the same
 * answers. A needle is prepared once and handed to either search, with case sensitivity chosen per
 * call. Picked cases cover the boundaries, and seeded random texts compare the UTF-8 search with
 * folding both strings through Qt. The fold is then checked directly against
 * QString::toCaseFolded.
 */
#include "platform/recordstore/TextSearch.h"

#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>

#include <vector>

namespace {

struct Search {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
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
    // The search takes a length in bytes, which differs from the QString's: "äpfel" is 5 UTF-16
    // units but 6 bytes.
    const QByteArray utf8 = c.haystack.toUtf8();
    EXPECT_EQ(TextSearch::contains(c.haystack, needle, c.caseInsensitive), c.found);
    EXPECT_EQ(TextSearch::containsUtf8(utf8.constData(), utf8.size(), needle, c.caseInsensitive),
              c.found);
}

// "[" (0x5B) and "{" (0x7B) differ by 0x20, just as "A" and "a" do, so folding by that bit without
// a letter check would fail bracket_is_not_a_letter. The Kelvin sign U+212A folds to "k" but takes
// three UTF-8 bytes against one, so a match may cover more or fewer bytes than the needle has.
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
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    QRandomGenerator random(7);
    const auto text = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s += alphabet[random.bounded(int(alphabet.size()))];
        return s;
    };
    for (int i = 0; i < 3000; ++i) {
        const QString haystack = text(random.bounded(40));
        // At least one character, because QString::contains finds an empty needle in any text
        // while TextSearch finds it in none.
        const QString needleText = text(1 + random.bounded(3));
        const TextSearch::Needle needle = TextSearch::prepare(needleText);
        const QByteArray utf8 = haystack.toUtf8();
        const bool expected = haystack.toCaseFolded().contains(needleText.toCaseFolded());
        ASSERT_EQ(TextSearch::containsUtf8(utf8.constData(), utf8.size(), needle, true), expected)
            << haystack.toStdString() << " / " << needleText.toStdString();
    }
}

// The fold is Qt's, character by character and in texts: every character of the basic plane
// alone, every plane beyond it whole and the cased characters there alone, then random texts
// of them, with unpaired surrogates among them.
TEST(TextSearchFoldTest, FoldsAsQtDoes)
{
    // The counter is wider than 16 bits so that it can reach 0x10000 and end the loop.
    for (char32_t unit = 0; unit < 0x10000; ++unit) {
        if (QChar::isSurrogate(unit))
            continue;
        const QString alone{QChar(char16_t(unit))};
        ASSERT_EQ(TextSearch::fold(alone), alone.toCaseFolded()) << unsigned(unit);
    }
    std::vector<char32_t> cased; // beyond the basic plane
    for (char32_t plane = 0x10000; plane <= QChar::LastValidCodePoint; plane += 0x10000) {
        QString all;
        // 0x10000 code points at two UTF-16 units each.
        all.reserve(0x20000);
        for (char32_t c = plane; c < plane + 0x10000; ++c)
            all.append(QChar(QChar::highSurrogate(c))).append(QChar(QChar::lowSurrogate(c)));
        const QString folded = all.toCaseFolded();
        ASSERT_EQ(TextSearch::fold(all), folded) << "plane " << (plane >> 16);
        const QString upper = all.toUpper();
        // The loop below compares pairs at equal offsets, which only works while neither folding
        // nor upper-casing changes the length.
        ASSERT_EQ(folded.size(), all.size());
        ASSERT_EQ(upper.size(), all.size());
        for (qsizetype at = 0; at < all.size(); at += 2) {
            if (folded.mid(at, 2) != all.mid(at, 2) || upper.mid(at, 2) != all.mid(at, 2))
                cased.push_back(QChar::surrogateToUcs4(all[at], all[at + 1]));
        }
    }
    // Without this, an empty list would let the loop below pass having checked nothing.
    ASSERT_GT(cased.size(), 200u) << "Deseret, Osage, Adlam and others have cases";
    for (const char32_t c : cased) {
        const QString alone = QString::fromUcs4(&c, 1);
        ASSERT_EQ(TextSearch::fold(alone), alone.toCaseFolded()) << unsigned(c);
    }
    // The two unpaired surrogates must stay at indexes 0 and 1, since the draw below skips them by
    // starting at 2. Drawn one after the other they join into U+10400, a cased letter.
    QStringList beyond = {QString(QChar(0xD801)), QString(QChar(0xDC00)),
                          QStringLiteral("\U0001F600")};
    for (std::size_t i = 0; i < cased.size(); i += 17)
        beyond.append(QString::fromUcs4(&cased[i], 1));
    QRandomGenerator random(11);
    for (int i = 0; i < 3000; ++i) {
        QString text;
        const int length = random.bounded(40);
        for (int j = 0; j < length; ++j) {
            if (i % 3 != 2 && random.bounded(6) == 0) {
                // Beyond the basic plane in two texts of three, unpaired in one of those.
                text += beyond[random.bounded(i % 3 == 0 ? 0 : 2, int(beyond.size()))];
                continue;
            }
            char32_t unit;
            do {
                // Half the draws stay below 0x600, where Latin, Greek and Cyrillic letters make
                // case changes frequent.
                unit = random.bounded(random.bounded(2) ? 0x600 : 0x10000);
            } while (QChar::isSurrogate(unit));
            text += QChar(char16_t(unit));
        }
        ASSERT_EQ(TextSearch::fold(text), text.toCaseFolded()) << i;
    }
    // QString's == treats null and empty as equal, so the comparisons above can't tell whether the
    // fold keeps them apart.
    EXPECT_TRUE(TextSearch::fold(QString()).isNull());
    EXPECT_FALSE(TextSearch::fold(QStringLiteral("")).isNull());
}

} // namespace
