/*
 * Fills the table in index order, one generator step per entry, leaving it unsorted.
 */
#include "pool/draws.h"

namespace pool {

void draw(Random& rng, std::uint16_t maxnum, std::uint16_t* entry,
          std::size_t numneed) {
  for (std::size_t i = 0; i < numneed; ++i)
    entry[i] = draw_one(maxnum, rng.next());
}

}  // namespace pool
