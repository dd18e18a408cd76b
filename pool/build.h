// Choice B: rebuilds the first-name and last-name tables of SHELL.VOL
// from NAMESF.NEW and NAMESL.NEW.
#pragma once

#include <cstdint>

#include "console/outcome.h"

namespace pool {

// How a build runs: from the menu, with its banner and progress, or
// alone (varniko --build), with none of them; seeded by the clock or by a
// seed given.
struct BuildMode {
  bool batch = false;
  bool seeded = false;
  std::uint16_t seed = 0;
};

// Runs the whole build with its console messages. Its result says what
// it did: "Built 14808 first names from 3839 and 14900 last names from
// 57480.", then the seed (alone, "Seed: 4711" and the notes of lines cut
// and of lines never drawn, a line each; from the menu, "Seed 4711:
// varniko --build --seed 4711 makes the same tables"), with the notes
// that the menu's redraw would wipe. A failure (status 255) says why,
// SHELL.VOL then as it was (or with the first table alone rebuilt, where
// the last-name list stopped it, as standard error then says).
console::Outcome build(const BuildMode& mode);

}  // namespace pool
