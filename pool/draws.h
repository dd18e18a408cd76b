// Drawing line numbers, putting them in order, and turning the ordered
// draws into a table of name records in one forward pass over the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "names/reach.h"
#include "pool/random.h"

namespace pool {

using names::draw_one;
using names::Reach;

constexpr std::size_t kEntries = 15000;  // room for the larger table

// Fills entry[0..numneed) with line numbers from 1 to maxnum.
inline void draw(Random& rng, std::uint16_t maxnum, std::uint16_t* entry,
                 std::size_t numneed) {
  for (std::size_t i = 0; i < numneed; ++i)
    entry[i] = draw_one(maxnum, rng.next());
}

// Puts entry[0..n) in ascending order by counting, in linear time. The
// table and the progress calls are those of the exchange sort
// that compares every position with every later one (the tests hold it
// to that): p(i) as position i is settled, for i from 0 to n - 1. A
// template, so that the build's progress is formatted in the loop itself
// rather than through a call a line.
template <class P>
void order_draws(std::uint16_t* entry, std::size_t n, P&& p) {
  // Counts fit 16 bits: n is at most kEntries.
  std::uint16_t top = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (entry[i] > top) top = entry[i];
  std::vector<std::uint16_t> count(std::size_t{top} + 1, 0);
  for (std::size_t i = 0; i < n; ++i) ++count[entry[i]];
  std::size_t i = 0;
  for (std::uint32_t v = 0; v <= top; ++v) {
    for (std::uint32_t k = count[v]; k > 0; --k) {
      p(i);
      entry[i++] = static_cast<std::uint16_t>(v);
    }
  }
}

}  // namespace pool
