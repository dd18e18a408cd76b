// The ordering of the plain build, linked into varniko_plainsort for the
// side-by-side measurement: the quadratic exchange sort.
#include "pool/draws.h"

namespace pool {

void order_draws(std::uint16_t* entry, std::size_t n, const Progress& p) {
  order_exchange(entry, n, p);
}

}  // namespace pool
