// Which names of a list the game's draw can give. A draw turns the
// generator's value, 0 to 32767, into a line number of the list, in
// single precision: every line of a list of up to kAllDrawn names can be
// drawn; a longer list has lines, spread through it, that never are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace names {

// The most names a list may hold with every one of them drawn.
constexpr std::size_t kAllDrawn = 32766;

// The line number that the generator's value (0 to 32767) draws from a
// list of maxnum names: from 1 to maxnum.
std::uint16_t draw_one(std::uint16_t maxnum, int value);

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

 private:
  std::vector<bool> drawn_;  // by name, from 1
  std::uint32_t count_ = 0;
};

// How many names of a list of maxnum a draw can give, as Reach counts
// them, without its draws where every name is drawn.
std::uint32_t drawn_count(std::uint16_t maxnum);

}  // namespace names
