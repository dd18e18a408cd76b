// Drawing line numbers, putting them in order, and turning the ordered
// draws into a table of name records in one forward pass over the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "names/reach.h"
#include "pool/random.h"

namespace pool {

using names::draw_one;
using names::Reach;

constexpr std::size_t kEntries = 15000;  // room for the larger table

// Fills entry[0..numneed) with line numbers from 1 to maxnum.
void draw(Random& rng, std::uint16_t maxnum, std::uint16_t* entry,
          std::size_t numneed);

// Called with each position i as the ordering settles it.
using Progress = std::function<void(std::size_t i)>;

// Puts entry[0..n) in ascending order by counting, in linear time. The
// table and the progress calls are those of the exchange sort that
// compares every position with every later one (the tests hold it to
// that): p(i) as position i is settled, for i from 0 to n - 1.
void order_draws(std::uint16_t* entry, std::size_t n, const Progress& p);

}  // namespace pool
