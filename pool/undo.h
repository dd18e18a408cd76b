// The undo as the console shows it: --restore, and the journal of a build
// that was cut off, put right when a run starts.
#pragma once

#include <string>

#include "names/replace.h"

namespace pool {

// Takes the game folder's lock, exclusive or shared, for a run of an
// option: waiting for a run that holds it, with a note on standard error
// after a while. Returns 0, or the error of a lock that cannot be taken at
// all, with failed set to the lock file.
int lock_game_folder(names::Locks& locks, bool exclusive, std::string& failed);

// SHELL.VOL's name in the game folder, found in any case; ends the
// program when the folder's names can't be read.
std::string shell_name();

// Puts right a journal left in the game folder by a build that was cut
// off (see settle_journal), saying so on standard error; ends the program
// when it cannot. The caller holds the folder's exclusive lock; shell is
// SHELL.VOL's path.
void settle(const std::string& shell);

// At every start but --help and --version: when the game folder holds a
// journal, takes the folder's exclusive lock (waiting for a run that
// holds it) and settles the journal.
void settle_at_start();

// --restore: puts the tables of rookies.bak back into SHELL.VOL under the
// folder's exclusive lock. On a failure prints its message and ends the
// program with status 255.
void restore();

}  // namespace pool
