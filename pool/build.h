// Choice B: rebuilds the first-name and last-name tables of SHELL.VOL
// from NAMESF.NEW and NAMESL.NEW.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
  std::size_t first_from = 0, last_from = 0;  // names in each list
  std::size_t cut = 0;  // of them, names longer than their record
  std::uint16_t seed = 0;
};

// Runs the whole build with its console messages. On a fatal condition
// prints its message and ends the program with status 255.
BuildResult build(const BuildMode& mode = {});

// What the build did, in one line: "Built 14808 first names from 3839 and
// 14900 last names from 57480."
std::string summary(const BuildResult& r);
// The note that follows it when names were cut: "3 lines cut: varniko
// --check"; empty when none was.
std::string cut_note(const BuildResult& r);

}  // namespace pool
