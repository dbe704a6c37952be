/*
 * Builds the benchmark's texts in memory, each brought to exactly the byte count asked for. The
 * texts come from two fillers: one asks a function for numbered pieces until the text is long
 * enough, the other puts a fixed start before a repeated tail. Nothing here is random, so the same
 * size gives the same bytes in each run and timings can be compared.
 */
#include "BenchInputs.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace {

// The final cut can fall inside a word, a piece of markup or a UTF-8 sequence. The pieces must not
// stay empty, or the loop never ends.
std::string filled(std::size_t size, const std::function<std::string(std::size_t)> &piece)
{
    std::string out;
    out.reserve(size + 4096);
    for (std::size_t i = 0; out.size() < size; ++i)
        out += piece(i);
    out.resize(size);
    return out;
}

const char *const words[] = {"notes", "Markdown",    "editor",       "highlight", "the",    "a",
                             "quick", "brown",       "fox",          "jumps",     "over",   "lazy",
                             "dog",   "caf\xC3\xA9", "na\xC3\xAFve", "text",      "folder", "star"};

std::string sentence(std::size_t seed, std::size_t length)
{
    std::string out;
    for (std::size_t w = 0; w < length; ++w) {
        if (w)
            out += ' ';
        // 13 shares no factor with the 18 words, so 18 words in a row all differ. Seed 1 starts at
        // 7, then 20 % 18 = 2 and 33 % 18 = 15: "brown editor text".
        out += words[(seed * 7 + w * 13) % (sizeof words / sizeof *words)];
    }
    return out;
}

// One section of prose holding every element kind.
std::string proseSection(std::size_t i)
{
    std::string s;
    s += "## Section " + std::to_string(i) + " with *emphasis*\n\n";
    s += sentence(i, 12) + " **strong words** and _more_ " + sentence(i + 1, 9) +
         " `inline code` " + sentence(i + 2, 6) + " [a link](http://example.com/" +
         std::to_string(i) + " \"Title\") and <https://example.org/x> or <me@example.com>.\n";
    s += sentence(i + 3, 15) + " &amp; &#169; <span class=\"x\">html</span> <!-- note --> " +
         "![image](pic.png) [ref link][r" + std::to_string(i % 5) + "] \xF0\x9F\x98\x80 " +
         sentence(i + 4, 10) + ".\n\n";
    s += "> " + sentence(i + 5, 10) + "\n> *quoted* " + sentence(i + 6, 6) + "\n\n";
    s += "- " + sentence(i + 7, 5) + "\n- " + sentence(i + 8, 6) + "\n  1. " + sentence(i + 9, 4) +
         "\n  2. " + sentence(i + 10, 4) + "\n\n";
    s += "```\nint main() { return " + std::to_string(i) + "; }\n```\n\n";
    s += "    indented code\n    more code\n\n";
    s += "Setext header\n-------------\n\n***\n\n";
    s += "<div>\nblock html\n</div>\n\n";
    // The labels run from r0 to r4 and come round again, so a long text defines each label many
    // times, with another address each time.
    s += "[r" + std::to_string(i % 5) + "]: http://example.net/" + std::to_string(i) + "\n\n";
    s += sentence(i + 11, 40) + "\n" + sentence(i + 12, 30) + "\n\n";
    return s;
}

std::string repeated(std::size_t size, std::string_view unit)
{
    return filled(size, [unit](std::size_t) { return std::string(unit); });
}

// `head` followed by `tail` filled to `size` bytes in all.
std::string headThen(std::string head, std::size_t size, const std::string &tail)
{
    head.reserve(size);
    // An empty tail would keep this loop running for ever; a head longer than size is cut below.
    while (head.size() < size)
        head.append(tail);
    head.resize(size);
    return head;
}

} // namespace

std::vector<BenchInput> benchInputs(std::size_t size)
{
    const std::string prose = filled(size, proseSection);
    std::vector<BenchInput> inputs;
    // runBenchmark finds this entry by its name and needs it first, as the later inputs are
    // compared with its rate.
    inputs.push_back({"prose", prose});
    inputs.push_back({"single line", filled(size, [](std::size_t i) {
                          return sentence(i, 20) + " *emph* [l](u) `c` ";
                      })});
    inputs.push_back({"asterisks", headThen("a", size, "*")});
    inputs.push_back({"emphasis pairs", repeated(size, "*a")});
    inputs.push_back({"nested brackets", headThen(repeated(size / 2, "["), size, "]")});
    inputs.push_back({"unclosed brackets", repeated(size, "[a](")});
    inputs.push_back({"nested quotes", repeated(size, std::string(200, '>') + " quoted text\n")});
    inputs.push_back({"deep quote, lazy lines",
                      headThen(std::string(std::min<std::size_t>(10000, size / 2), '>') + " a\n",
                               size, "lazy line\n")});
    // The last two bytes are left for " a", so size must be at least 2: below that the unsigned
    // subtraction wraps.
    inputs.push_back({"quote markers, one line", headThen(repeated(size - 2, ">"), size, " a")});
    inputs.push_back({"nested bullets, one line", headThen(repeated(size / 2, "* "), size, "x")});
    inputs.push_back({"dash bullets, one line", repeated(size, "- ")});
    // The counts are bytes: 3000 bytes of "1. " make 1000 list markers.
    inputs.push_back({"deep list, indented lines",
                      headThen(repeated(std::min<std::size_t>(3000, size / 6), "1. ") + "a\n", size,
                               std::string(std::min<std::size_t>(9000, size / 3), ' ') + "b\n")});
    inputs.push_back({"unclosed comment", headThen("<!-- ", size, prose)});
    inputs.push_back({"unclosed tags", repeated(size, "<a href='x' title=\"y\" ")});
    // Runs of 1, 2, 3 and so on up to 3000 backticks, so a run meets none of its own length until
    // the count starts over.
    inputs.push_back({"unclosed code spans", filled(size, [](std::size_t i) {
                          return std::string(i % 3000 + 1, '`') + "a";
                      })});
    return inputs;
}
