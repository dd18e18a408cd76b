// Choice B: rebuilds the first-name and last-name tables of SHELL.VOL
// from NAMESF.NEW and NAMESL.NEW.
#pragma once

namespace pool {

// Runs the whole build with its console messages. On a fatal condition
// prints its message and ends the program with status 255.
void build();

}  // namespace pool
