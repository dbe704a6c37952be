// Markdown parser throughput against a one-pass scan of the same bytes, on prose and on inputs
// that defeat backtracking parsers. With --spans FILE, prints FILE's elements instead.
#include "BenchInputs.h"
#include "HeapPeak.h"

#include "platform/markdown/MarkdownElements.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// The baseline: one table lookup per byte, as the first pass of any lexer does.
std::size_t scan(const std::string &text)
{
    // Filled once, on the first call. The string_view stops before the literal's closing zero, so
    // byte 0 stays in class 0.
    static const std::array<unsigned char, 256> classes = [] {
        std::array<unsigned char, 256> table{};
        for (unsigned char c : std::string_view("\\`*_![]<>&#-+=~\n\r"))
            table[c] = 1;
        return table;
    }();
    std::size_t count = 0;
    // The bytes are read as unsigned, so those of UTF-8 sequences index 128 to 255 and not a
    // negative place.
    for (unsigned char c : text)
        count += classes[c];
    return count;
}

std::size_t parse(const std::string &text)
{
    // The parser gets a C string, so a text counts up to its first zero byte. The sort is part of
    // the timed work.
    pmh_ElementListsPtr lists = pmh_parse_markdown(text.c_str(), pmh_EXT_NONE);
    pmh_sort_elements(*lists);
    return lists->size();
}

// Heap bytes a parse (its result included) needs above what was live before it.
std::size_t parsePeakBytes(const std::string &text)
{
    // The reset sets the peak to the live bytes, so with no other thread allocating it cannot end
    // below this value and the subtraction cannot wrap.
    const std::size_t before = heap::liveBytes();
    heap::resetPeak();
    parse(text);
    return heap::peakBytes() - before;
}

// Best seconds per run over repeated runs filling at least `budget` seconds.
template <typename F> double secondsPerRun(F f, double budget)
{
    double best = 1e30;
    double total = 0;
    // Writing each result to a volatile keeps the compiler from dropping the calls.
    volatile std::size_t sink = 0;
    // At least three runs: with a budget of 0.3 s and runs of 0.2 s, two would fill it, yet a
    // third follows.
    for (int runs = 0; total < budget || runs < 3; ++runs) {
        const Clock::time_point start = Clock::now();
        sink = sink + f();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        total += seconds;
        best = std::min(best, seconds);
    }
    return best;
}

std::string sizeName(std::size_t size)
{
    // Decimal units and whole division: 10000 gives "10 KB".
    return size >= 1000000 ? std::to_string(size / 1000000) + " MB"
                           : std::to_string(size / 1000) + " KB";
}

int runBenchmark()
{
    std::printf("%-26s %7s %11s %11s %12s %12s %12s %10s\n", "input", "size", "parse MB/s",
                "scan MB/s", "parse/scan", "vs prose", "elements/KB", "peak/size");
    for (std::size_t size : {10000u, 100000u, 1000000u, 10000000u}) {
        double proseRate = 0;
        for (const BenchInput &input : benchInputs(size)) {
            const std::size_t elements = parse(input.text);
            // Prose without elements means that the parser did not work, and the figures would say
            // nothing.
            if (elements == 0 && input.name == "prose") {
                std::fprintf(stderr, "prose gave no elements\n");
                return 1;
            }
            const double budget = 0.3;
            const double parseSeconds = secondsPerRun([&] { return parse(input.text); }, budget);
            const double scanSeconds = secondsPerRun([&] { return scan(input.text); }, budget);
            const double mb = static_cast<double>(input.text.size()) / 1e6;
            const double rate = mb / parseSeconds;
            // The prose row sets the base and so shows 1.00x. With prose at 100 MB/s, an input
            // parsed at 25 MB/s shows 4.00x.
            if (input.name == "prose")
                proseRate = rate;
            const double perKb =
                static_cast<double>(elements) * 1000 / static_cast<double>(input.text.size());
            const double peakRatio = static_cast<double>(parsePeakBytes(input.text)) /
                                     static_cast<double>(input.text.size());
            std::printf("%-26s %7s %11.1f %11.1f %11.2fx %11.2fx %12.1f %9.1fx\n",
                        input.name.c_str(), sizeName(size).c_str(), rate, mb / scanSeconds,
                        parseSeconds / scanSeconds, proseRate / rate, perKb, peakRatio);
        }
        std::printf("\n");
    }
    std::printf("parse/scan: parse time over scan time; vs prose: time per byte over prose's;\n"
                "elements/KB: elements the parse produces per 1000 bytes;\n"
                "peak/size: heap peak of one parse, its result included, over the input's size\n");
    return 0;
}

int printSpans(const char *path)
{
    // Binary mode keeps line ends as they are on platforms that translate them, which would shift
    // the printed positions.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    std::stringstream content;
    // An empty file sets the stream's fail bit here, but str() still gives the empty text.
    content << file.rdbuf();
    const std::string text = content.str();
    pmh_ElementListsPtr lists = pmh_parse_markdown(text.c_str(), pmh_EXT_NONE);
    pmh_sort_elements(*lists);
    // The output is grouped by type number and follows the sorted list within each type.
    for (int type = 0; type < pmh_NUM_LANG_TYPES; ++type) {
        for (const pmh_Element *e = lists->head(type); e; e = e->next)
            std::printf("%s %zu %zu\n", pmh_element_type_name(type), e->pos, e->end);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Exit code 2 marks wrong arguments; 1 comes from an unreadable file or from prose without
    // elements.
    if (argc == 3 && std::strcmp(argv[1], "--spans") == 0)
        return printSpans(argv[2]);
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--spans FILE]\n", argv[0]);
        return 2;
    }
    return runBenchmark();
}
