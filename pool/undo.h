// The undo as the console shows it: --restore, and the journal of a build
// that was cut off, put right when a run starts.
#pragma once

#include <string>

#include "console/outcome.h"
#include "names/places.h"
#include "pool/tables.h"
#include "sys/file.h"

namespace pool {

// Takes the locks, exclusive or shared, of the game folder and of the
// folder that really holds SHELL.VOL, for a run of an option: waiting for
// a run that holds one, with a note on standard error after a while.
// False, with the lock file (or the folder) and its error in f, for a
// lock that cannot be taken at all.
bool lock_game_folder(names::Locks& locks, bool exclusive, sys::Failure& f);

// SHELL.VOL of the game folder and the file it really is (see
// locate_shell); false with the refusal in out when the folder's names
// can't be read.
bool shell_file(ShellFile& shell, console::Outcome& out);

// Whether SHELL.VOL, as info tells it, has one name only; false with the
// refusal in out for one with more (hard links), which a run that would
// change it refuses: the journal kept in one folder could undo a build
// made through another.
bool one_name(const ShellFile& shell, const sys::FileInfo& info,
              console::Outcome& out);

// Puts right a journal left by a build or a restore that was cut off (see
// settle_journal), in the folder that really holds SHELL.VOL and, where
// that is another, in the game folder (where earlier versions kept it),
// saying so on standard error; false with the refusal in out when it
// cannot. The caller holds both folders' exclusive locks.
bool settle(const ShellFile& shell, console::Outcome& out);

// At every start but --help and --version: when either folder holds a
// journal, takes their exclusive locks (waiting for a run that holds
// them) and settles it.
console::Outcome settle_at_start();

// --restore: puts the tables of rookies.bak back into SHELL.VOL under the
// folder's exclusive lock; its result says what was done.
console::Outcome restore();

}  // namespace pool
