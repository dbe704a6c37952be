#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Markdown texts of a given size for the parser benchmark.
struct BenchInput {
    std::string name;
    std::string text;
};

// Mixed prose with every element kind, then inputs that are hard for backtracking parsers.
std::vector<BenchInput> benchInputs(std::size_t size);
