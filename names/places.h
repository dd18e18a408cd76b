// Where the lists of a game folder really are, and the locks of the
// folders they lie in: runs of the program lock each folder they work in
// (varniko.lck), shared to read it, alone to change it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "names/lists.h"
#include "sys/error.h"
#include "sys/file.h"

namespace names {

// A list as the game folder names it, and the file it really is: symbolic
// links are followed, and the work happens beside their target so that a
// link stays a link.
struct Place {
  List list = List::first;
  std::string shown;         // its name in the game folder, as on disk
  std::string folder, name;  // where the file really is (or would be)
  // 0, or why the game folder's names can't be read (see list_file): the
  // list, not there in lower case, may be there in capitals, so it is
  // neither found nor missing; shown is the lower-case name.
  int unlisted = 0;
  std::string path() const { return sys::join(folder, name); }
  std::string beside(const char* file) const { return sys::join(folder, file); }
};

// Finds where a list of the game folder "." really is. 0, or the error
// of following its links (ENOENT when they lead to nothing: folder and
// name then say where the file would be; ELOOP). A list that can't be
// looked for has place.unlisted set.
int locate(List list, Place& place);

// Whether two paths lead to the same folder.
bool same_folder(const std::string& a, const std::string& b);

// How long a run waits silently for another that holds a folder before it
// says that it waits.
constexpr int kLockNoticeMs = 3000;

// The folder locks a run holds, taken in one order (by the folders'
// identity) so that two runs never wait for each other.
class Locks {
 public:
  // Adds a folder to lock; one named twice (by any path) is locked once,
  // exclusively when either asks so, and may go unlocked only when both
  // allow it. With or_unlocked, a folder whose lock file cannot be made
  // (see cannot_make_lock) is left unlocked: a run that only reads there
  // reads as it is. Returns 0, or the error of looking at the folder.
  int need(const std::string& folder, bool exclusive, bool or_unlocked = false);
  // How folder is held: not at all (it is none of those to lock),
  // shared, alone (exclusively), or, once take() left it so as need()
  // allowed, unlocked.
  enum class Hold { none, shared, alone, unlocked };
  Hold hold(const std::string& folder) const;
  // Takes them all. When one is held by another run, waits: once wait_ms
  // have passed, calls on_wait() once and goes on waiting. False, with
  // the lock file and its error in f, for a lock that cannot be taken at
  // all (the lock file cannot be opened or made).
  bool take(int wait_ms, const std::function<void()>& on_wait, sys::Failure& f);

 private:
  struct Entry {
    std::string folder;
    sys::FileInfo id;
    bool exclusive;
    bool or_unlocked;
    bool unlocked;
    sys::FolderLock lock;
  };
  std::vector<std::unique_ptr<Entry>> entries_;
};

// Whether err from Locks::take says that the lock file cannot be made
// where it belongs: a folder this user may not write, or a read-only
// mount.
bool cannot_make_lock(int err);

// Why a lock could not be taken (f from Locks::take, or the folder that
// could not be looked at), as what it stops (doing: "build the name
// tables"): "Can't DOING: the folder F can't be locked"; for a lock file
// that is no regular file (a FIFO, a symbolic link, a folder), which no
// run can lock, that it is not one, and that moving it away lets the
// program go on.
sys::Failure lock_failure(const std::string& doing, const sys::Failure& f);

}  // namespace names
