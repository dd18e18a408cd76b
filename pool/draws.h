// Drawing line numbers, putting them in order, and turning the ordered
// draws into a table of name records in one forward pass over the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "names/dostext.h"
#include "pool/random.h"

namespace pool {

constexpr std::size_t kEntries = 15000;  // room for the larger table

// Fills entry[0..numneed) with line numbers from 1 to maxnum.
void draw(Random& rng, std::uint16_t maxnum, std::uint16_t* entry,
          std::size_t numneed);

// Called with each position i as the ordering settles it.
using Progress = std::function<void(std::size_t i)>;

// Puts entry[0..n) in ascending order. Both give the same table and the
// same progress calls; the counting sort takes linear time, the exchange
// sort (kept as the reference) quadratic.
void order_counting(std::uint16_t* entry, std::size_t n, const Progress& p);
void order_exchange(std::uint16_t* entry, std::size_t n, const Progress& p);

// The ordering the build uses.
void order_draws(std::uint16_t* entry, std::size_t n, const Progress& p);

// Reads the file from its start and returns the n records of width bytes
// named by the ascending entry table. Returns false when the file ends
// before the last line needed (it changed since it was counted).
bool write_pass(names::DosReader& in, const std::uint16_t* entry, std::size_t n,
                std::size_t width, std::string& table);

}  // namespace pool
