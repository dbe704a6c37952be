#pragma once

#include <cstddef>

// Counts the bytes that operator new hands out in this program, so a benchmark can report the
// peak a piece of work reaches above what was live when it began.
namespace heap {

std::size_t liveBytes();
// Makes the peak equal to the bytes live now.
void resetPeak();
std::size_t peakBytes();

} // namespace heap
