// The ordering linked into the program; the benchmark's plain build links
// the exchange sort here instead.
#include "pool/draws.h"

namespace pool {

void order_draws(std::uint16_t* entry, std::size_t n, const Progress& p) {
  order_counting(entry, n, p);
}

}  // namespace pool
