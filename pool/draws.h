// Drawing line numbers, putting them in order, and turning the ordered
// draws into a table of name records in one forward pass over the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pool/random.h"

namespace pool {

constexpr std::size_t kEntries = 15000;  // room for the larger table

// The line number that the generator's value (0 to 32767) draws from a
// list of maxnum names: from 1 to maxnum.
std::uint16_t draw_one(std::uint16_t maxnum, int value);

// Fills entry[0..numneed) with line numbers from 1 to maxnum.
void draw(Random& rng, std::uint16_t maxnum, std::uint16_t* entry,
          std::size_t numneed);

// The names of a list of maxnum that a draw can give: worked out from
// draw_one over every value the generator gives, so that it is what the
// build does, rounding and all.
class Reach {
 public:
  explicit Reach(std::uint16_t maxnum);
  // Whether name n (1 to maxnum) can be drawn.
  bool drawn(std::uint32_t n) const {
    return n >= 1 && n < drawn_.size() && drawn_[n];
  }
  // How many of the maxnum can.
  std::uint32_t count() const { return count_; }
  std::uint16_t names() const { return maxnum_; }

 private:
  std::uint16_t maxnum_;
  std::vector<bool> drawn_;  // by name, from 1
  std::uint32_t count_ = 0;
};

// Called with each position i as the ordering settles it.
using Progress = std::function<void(std::size_t i)>;

// Puts entry[0..n) in ascending order by counting, in linear time. The
// table and the progress calls are those of the exchange sort that
// compares every position with every later one (the tests hold it to
// that): p(i) as position i is settled, for i from 0 to n - 1.
void order_draws(std::uint16_t* entry, std::size_t n, const Progress& p);

}  // namespace pool
