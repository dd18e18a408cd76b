// The ordering's progress line, "\r<percent>% complete", formatted with
// integers: the same bytes as printf("\r%0.2f%% complete", i * 100.0 / n)
// at a fraction of the cost.
#pragma once

#include <cstddef>

namespace pool {

// Enough for any line: "\r100.00% complete".
constexpr std::size_t kProgressMax = 40;

// Writes the line for position i of n (i < n) into out, which holds at
// least kProgressMax bytes; returns its length.
std::size_t format_progress(char* out, std::size_t i, std::size_t n);

}  // namespace pool
