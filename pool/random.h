// The build's random generator: a 32-bit linear congruential generator
// seeded with 16 bits, drawing values from 0 to 32767.
#pragma once

#include <cstdint>

namespace pool {

class Random {
 public:
  void seed(std::uint16_t v) { state_ = v; }
  int next() {
    state_ = state_ * 22695477u + 1u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t state_ = 1;
};

}  // namespace pool
