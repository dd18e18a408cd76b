// What runs of the program share in a game folder: its lock, and the
// files an addition works with (working.new, the old list kept under a
// second name until the new one is in place, and working.tmp, the new
// list while it is written).
#pragma once

#include <string>
#include <vector>

#include "sys/file.h"

namespace names {

extern const char kWorkingNew[];
extern const char kWorkingTmp[];

// Takes the folder's lock, shared (a build) or exclusive (an addition),
// trying for up to wait_ms while another run holds it. Returns true when
// the lock is held, or when the folder has no locks at all (the renames
// that never replace still keep the files whole). Returns false when
// another run holds it, with busy set to the console message that says
// what that run is doing.
bool lock_folder(sys::FolderLock& lock, const std::string& folder,
                 bool exclusive, int wait_ms, std::string& busy);

// What a check for a leftover working.new found.
struct Leftover {
  bool refused = false;
  std::string message;  // console text: the refusal, or a removal notice
  std::string detail;   // an error's detail, when one came up
};

// A list as a folder holds it: the name messages use, and the file's name
// there (as it is on disk, or the lower-case name when it is missing).
struct ListFile {
  std::string display;
  std::string name;
};

// The two lists of a game folder.
std::vector<ListFile> game_lists(const std::string& folder);

// Looks for a working.new in folder, left by an addition that was cut
// off, beside the lists given. One that is the same file as a list, or
// holds the same bytes, is only a second copy and is removed (message
// says so). Any other is refused: message then says which list it
// belongs to, that working.new holds the complete old names and the list
// may be incomplete, and the command that puts the old list back. Must be
// called under the lock.
Leftover check_leftover(const std::string& folder,
                        const std::vector<ListFile>& lists);

}  // namespace names
