// The ordering of the draws as an exchange sort that compares every
// position with every later one, in quadratic time: the reference that
// the build's counting sort (pool::order_draws) is held to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace reference {

inline void order_exchange(std::uint16_t* entry, std::size_t n,
                           const std::function<void(std::size_t)>& p) {
  for (std::size_t i = 0; i < n; ++i) {
    p(i);
    for (std::size_t j = i; j < n; ++j) {
      if (entry[i] > entry[j]) {
        std::uint16_t temp = entry[i];
        entry[i] = entry[j];
        entry[j] = temp;
      }
    }
  }
}

}  // namespace reference
