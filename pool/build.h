// Choice B: rebuilds the first-name and last-name tables of SHELL.VOL
// from NAMESF.NEW and NAMESL.NEW.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// What a build did.
struct BuildResult {
  std::size_t first_from = 0, last_from = 0;    // names in each list
  std::size_t first_drawn = 0, last_drawn = 0;  // of them, those a draw gives
  bool first_capped = false, last_capped = false;  // past the 65500 cap
  std::size_t cut = 0;  // names longer than their record
  std::uint16_t seed = 0;
  bool backed_up = false;  // the first build here: the old tables are kept
  std::optional<std::uint64_t> shell_size;  // SHELL.VOL's, when short
};

// Runs the whole build with its console messages; result says what it
// did. A failure (status 255) says why, SHELL.VOL then as it was (or with
// the first table alone rebuilt, where the last-name list stopped it, as
// standard error then says).
console::Outcome build(const BuildMode& mode, BuildResult& result);

// What the build did, in one line: "Built 14808 first names from 3839 and
// 14900 last names from 57480."
std::string summary(const BuildResult& r);
// The note that follows it when names were cut: "3 lines cut: varniko
// --check"; empty when none was.
std::string cut_note(const BuildResult& r);
// The note when some names of a list no draw can give: "32768 of 57480
// last names can be drawn: varniko --check"; empty when all can.
std::string reach_note(const BuildResult& r);
// The note when a list holds more than the 65500 names the build takes.
std::string cap_note(const BuildResult& r);
// What B's result line adds: "Seed 4711: varniko --build --seed 4711
// makes the same tables".
std::string seed_note(const BuildResult& r);
// What the menu's redraw would wipe, for the rows above its result: the
// old tables kept (a first build), the lines cut, the cap, the reach, a
// short SHELL.VOL, each of its kind.
std::vector<console::Note> notes(const BuildResult& r);

}  // namespace pool
