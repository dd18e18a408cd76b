// How a list is replaced safely, and how what an interrupted replace left
// behind is put right. Runs of the program lock each folder they work in
// (varniko.lck); a list is never written in place: the new list is
// written whole under another name (working.tmp) and synced, then renamed
// over the old one, while the old list keeps a second name (working.new)
// until the new one is in place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "names/cp437.h"
#include "names/crlf_writer.h"
#include "names/list_reader.h"
#include "names/lists.h"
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

// How long a run waits silently for another that holds a folder before it
// says that it waits.
constexpr int kLockNoticeMs = 3000;

// The folder locks a run holds, taken in one order (by the folders'
// identity) so that two runs never wait for each other.
class Locks {
 public:
  Locks();
  ~Locks();
  Locks(const Locks&) = delete;
  Locks& operator=(const Locks&) = delete;

  // Adds a folder to lock; one named twice (by any path) is locked once,
  // exclusively when either asks so. Returns 0, or the error of looking
  // at the folder.
  int need(const std::string& folder, bool exclusive);
  // Whether folder is one of those to lock exclusively.
  bool exclusive(const std::string& folder) const;
  // Takes them all. When one is held by another run, waits: once wait_ms
  // have passed, calls on_wait() once and goes on waiting. Returns 0, or
  // the error of a lock that cannot be taken at all (the lock file cannot
  // be opened or made), with failed set to the lock file's path.
  int take(int wait_ms, const std::function<void()>& on_wait,
           std::string& failed);
  void release();

 private:
  struct Entry;
  std::vector<std::unique_ptr<Entry>> entries_;
};

// The refusal of a lock file that is no regular file (a FIFO, a symbolic
// link, a folder), which no run can lock: what it is, and that moving it
// away lets the program go on. Empty for any other error of Locks::take.
std::string lock_refusal(const std::string& lock_file, int err);

// Why a list cannot take new names without losing something.
enum class Unmergeable {
  none,
  unwritable,    // the list (read-only), its folder or its mount
  after_ctrl_z,  // text after a Ctrl-Z, which reading drops
  cr_only,       // a line end of CR alone: reading would join the lines
  unreadable,    // cannot be read at all (err says why)
};

struct ListCheck {
  Unmergeable why = Unmergeable::none;
  int err = 0;             // the system's reason, where there is one
  std::string file;        // the file (or folder) it concerns
  std::uint64_t line = 0;  // the line of the list it concerns, if one
};

// What reading a list by the DOS rules would change in its text, read to
// its end through in: the first line ended by CR alone (or a text with
// CRs and no LF at all), or text after the Ctrl-Z that ends it. why is
// none or one of those two, unreadable when reading failed.
ListCheck text_faults(ListReader& in);

// Whether new names can be merged into the list at place: it can be
// opened, it and its folder can be written, and, with read_text, reading
// it drops no text (it is read whole for that; the merge itself finds the
// same as it goes). A missing list only needs its folder.
ListCheck check_list(const Place& place, bool read_text);

// The encoding of a list: UTF-8 when it starts with the byte-order mark,
// or when its first line holding a byte above 127 is UTF-8; code page 437
// otherwise, and for an empty one. Read only as far as that needs.
Encoding list_encoding(ListReader& in);
// The same for the list at place, the one that names added to it take. A
// missing list is code page 437. Returns 0, or the error of reading it.
int list_encoding(const Place& place, Encoding& e);

// What a replace or a recovery reports when a step fails: the file whose
// step failed and the system's reason.
struct Failure {
  int err = 0;
  std::string file;
};

// One replace of a list, step by step. Until the new list is placed the
// old list stays whole under its name, and from then on the new one does.
// Its stage is one state, checked at each step:
//   fresh    nothing done yet;
//   open     begin() done: the old list, if any, is open for reading (and
//            has the spare name working.new where hard links exist), the
//            new one is being written under its own temporary name;
//   placed   commit() renamed the new list over the old one;
//   done     and the spare name is gone, the folder synced;
//   undone   undo() took back what begin() made.
class Replacement {
 public:
  enum class State { fresh, open, placed, done, undone };

  // keep_spare: the old list keeps the second name working.new while the
  // new one is written; without it (the recovery of a leftover, which
  // itself lies under that name, or a file of that name given to add
  // names from) the old list is only read. temp: the name the new list
  // is written under, working.tmp or, where that one is a file to keep,
  // working.tm2.
  explicit Replacement(const Place& place, bool keep_spare = true,
                       const char* temp = kWorkingTmp);
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Keeps the old list aside and opens it for reading, then creates the
  // new one; failed_step says which step failed (keeping the second name,
  // opening the old list, making the new one). fresh -> open.
  enum class Step { aside, read, create };
  int begin(Failure& f, Step& failed_step);
  bool had_old() const { return had_old_; }
  ListReader* old() { return had_old_ ? &old_.reader() : nullptr; }
  sys::Handle out() const { return out_; }
  // The new list's path while it is written.
  std::string temp() const { return place_.beside(temp_); }

  // Once the new text is written to out() and synced: checks that no
  // other program replaced the list meanwhile, puts the new list in its
  // place and syncs the folder (open -> placed), then removes the spare
  // copy (-> done). On a failure the state says what holds: still open
  // (the old list in place, for undo()), or placed (the new list is in
  // place; the folder's sync or the spare copy's removal failed).
  int commit(Failure& f);
  State state() const { return state_; }
  // After a commit that failed once placed: whether only the spare copy
  // is left (the folder was synced).
  bool spare_left() const { return state_ == State::placed && spare_; }

  // Undoes what begin() did: the new list and the second name go.
  // open -> undone.
  void undo();

 private:
  void close_files();

  const Place& place_;
  const bool keep_spare_;
  const char* const temp_;
  State state_ = State::fresh;
  bool had_old_ = false;
  bool spare_ = false;   // the old list has the second name
  bool made_ = false;    // the new list exists under its temporary name
  bool synced_ = false;  // the folder was synced once placed
  sys::FileInfo before_;
  ListFile old_;
  sys::Handle out_ = sys::kNoHandle;
};

// How a leftover working.new is judged, from the hashes of its lines
// (sorted, once each) and what each list in place holds.
struct ListLines {
  bool missing = false;
  bool same_file = false;            // working.new is a second name of it
  std::vector<std::uint64_t> lines;  // hashes of its lines, sorted, once each
};
enum class LeftoverRule { spare, put_back, merge, keep };
struct LeftoverVerdict {
  LeftoverRule rule = LeftoverRule::keep;
  std::size_t list = 0;  // the list it concerns
};
// Pure: the rule that recover() applies (keep: no list to merge into).
LeftoverVerdict judge_leftover(const std::vector<std::uint64_t>& mine,
                               const std::vector<ListLines>& lists);

// What recover() did, as one-line notices for standard error, or why it
// could not.
struct Recovery {
  std::vector<std::string> notices;
  std::string refusal;       // console text when a leftover cannot be handled
  Failure failure;           // its detail
  bool lock_failed = false;  // a folder's lock file cannot be opened or made
};

// Puts right what an interrupted addition left in folder, beside the
// lists in place there (lists: those of the game whose file lies in
// folder). Must hold folder's exclusive lock. keep is a file that is no
// leftover whatever its name: the one an addition takes its names from.
// Each leftover removed is said in a notice. A working.tmp (or
// working.tm2) is a new list never put in place: it goes. A working.new
// is:
//   1. a spare copy, when each of its lines is in one list: it goes;
//   2. else, when exactly one list is missing, that list moved aside by a
//      stopped addition: it is put back under the list's name;
//   3. else names that no list has: those missing are merged into the
//      list that shares the most lines with it, and it goes.
// A working.new that is not a regular file is refused, and so is a list
// that is neither missing nor a regular file: it can't be judged, and the
// leftover waits.
Recovery recover(const std::string& folder, const std::vector<Place>& lists,
                 const sys::FileInfo& keep = {});

// A run's hold on the game folder "." and on the folders its lists really
// lie in: the locks, and what interrupted runs left there put right.
class Session {
 public:
  // How a run works: an addition to one list changes it (exclusive locks
  // of the game folder and of that list's folder); a build changes
  // SHELL.VOL and reads both lists (the game folder exclusive, the lists'
  // folders shared, or exclusive where a working file waits to be put
  // right).
  struct Work {
    bool adding = false;
    List list = List::first;  // the list an addition is for
    sys::FileInfo keep;       // the file it takes its names from, if one
  };

  // For a build, before open(): the folder that really holds SHELL.VOL,
  // where its journal is kept. open() holds it exclusively too, and puts
  // it right only where it is one of the lists' folders (what else lies
  // there belongs to another game folder).
  void hold_shell_folder(const std::string& folder) { shell_folder_ = folder; }

  // Locates the lists, takes the locks (waiting as Locks::take does) and
  // recovers every folder it holds exclusively. Returns false when it
  // cannot: refusal and failure then say why (console text and detail).
  // A list that can't be looked for (the game folder can't be read) is
  // refused where the work needs it (an addition its own list, a build
  // both) and where a leftover in its folder is to be judged, before
  // anything is changed: it may be there in capitals, and a list made in
  // lower case would be a second one.
  bool open(const Work& work, int wait_ms, const std::function<void()>& on_wait,
            Recovery& result);
  const Place& place(List list) const {
    return places_[list == List::first ? 0 : 1];
  }
  // The error of following place(list)'s links, as after the recovery.
  int locate_error(List list) const {
    return errors_[list == List::first ? 0 : 1];
  }

 private:
  void locate_all();
  Place places_[2];
  int errors_[2] = {0, 0};
  std::string shell_folder_;
  Locks locks_;
};

}  // namespace names
