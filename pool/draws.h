// Drawing line numbers, putting them in order, and turning the ordered
// draws into a table of name records in one forward pass over the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

}  // namespace pool
