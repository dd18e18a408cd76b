#include "pool/draws.h"

#include <vector>

namespace pool {

std::uint16_t draw_one(std::uint16_t maxnum, int value) {
  float random_0_1 = static_cast<float>(value) / 32767.0f;
  double v = static_cast<double>(maxnum) * random_0_1 + 1.0;
  auto n = static_cast<std::uint32_t>(v);
  if (maxnum >= 1 && n > maxnum) n = maxnum;  // a draw of exactly 32767
  return static_cast<std::uint16_t>(n);
}

void draw(Random& rng, std::uint16_t maxnum, std::uint16_t* entry,
          std::size_t numneed) {
  for (std::size_t i = 0; i < numneed; ++i)
    entry[i] = draw_one(maxnum, rng.next());
}

Reach::Reach(std::uint16_t maxnum)
    : maxnum_(maxnum), drawn_(std::size_t{maxnum} + 2, false) {
  for (int value = 0; value <= 32767; ++value) {
    const std::uint16_t n = draw_one(maxnum, value);
    if (n >= 1 && n <= maxnum && !drawn_[n]) {
      drawn_[n] = true;
      ++count_;
    }
  }
}

void order_draws(std::uint16_t* entry, std::size_t n, const Progress& p) {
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
