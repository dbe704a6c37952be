#pragma once

#include <gtest/gtest.h>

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

} // namespace AutocompleteTest
