/*
 * Runs the draw for all 32768 generator values and marks each line number that comes out.
 */
#include "names/reach.h"

namespace names {

std::uint16_t draw_one(std::uint16_t maxnum, int value) {
  float random_0_1 = static_cast<float>(value) / 32767.0f;
  double v = static_cast<double>(maxnum) * random_0_1 + 1.0;
  auto n = static_cast<std::uint32_t>(v);
  if (maxnum >= 1 && n > maxnum) n = maxnum;  // a draw of exactly 32767
  return static_cast<std::uint16_t>(n);
}

Reach::Reach(std::uint16_t maxnum) : drawn_(std::size_t{maxnum} + 2, false) {
  for (int value = 0; value <= 32767; ++value) {
    const std::uint16_t n = draw_one(maxnum, value);
    // With maxnum 0, draw_one gives 1 for every value; n <= maxnum turns it away, so the count
    // stays 0.
    if (n >= 1 && n <= maxnum && !drawn_[n]) {
      drawn_[n] = true;
      ++count_;
    }
  }
}

std::uint32_t drawn_count(std::uint16_t maxnum) {
  return maxnum <= kAllDrawn ? maxnum : Reach(maxnum).count();
}

}  // namespace names
