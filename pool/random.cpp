#include "pool/random.h"

#include <ctime>

namespace pool {

void seedrand(Random& rng) {
  rng.seed(static_cast<std::uint16_t>(std::time(nullptr) & 0xFFFF));
}

}  // namespace pool
