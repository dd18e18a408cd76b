/*
 * Fills a table with drawn line numbers and sorts it by tallying each value, so repeated draws are
 * kept.
 */
#include "pool/draws.h"

#include <vector>

namespace pool {

void draw(Random& rng, std::uint16_t maxnum, std::uint16_t* entry,
          std::size_t numneed) {
  for (std::size_t i = 0; i < numneed; ++i)
    entry[i] = draw_one(maxnum, rng.next());
}

void order_draws(std::uint16_t* entry, std::size_t n, const Progress& p) {
  // Counts fit 16 bits: n is at most kEntries.
  std::uint16_t top = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (entry[i] > top) top = entry[i];
  std::vector<std::uint16_t> count(std::size_t{top} + 1, 0);
  // For {3, 1, 3} the tallies are 0, 1, 0, 2, which the loop below writes back as 1, 3, 3.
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
