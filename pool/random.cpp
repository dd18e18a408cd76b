/*
 * Seeds the generator from the clock and hands back the seed.
 */
#include "pool/random.h"

#include <ctime>

namespace pool {

std::uint16_t seedrand(Random& rng) {
  auto seed = static_cast<std::uint16_t>(std::time(nullptr) & 0xFFFF);
  rng.seed(seed);
  return seed;
}

}  // namespace pool
