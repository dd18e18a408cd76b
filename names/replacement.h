// How a list is replaced safely, and the checks before names are merged
// into it. A list is never written in place: the new list is written
// whole under another name (working.tmp) and synced, then renamed over
// the old one, while the old list keeps a second name (working.new) until
// the new one is in place.
#pragma once

#include <cstdint>
#include <string>

#include "names/cp437.h"
#include "names/list_reader.h"
#include "names/lists.h"
#include "names/places.h"
#include "sys/file.h"

namespace names {

// Why a list cannot take new names without losing something.
enum class Unmergeable {
  none,
  unwritable,    // the list (read-only), its folder or its mount
  after_ctrl_z,  // text after a Ctrl-Z, which reading drops
  cr_only,       // a line end of CR alone: reading would join the lines
  open_whole,    // a last line without a line end whose characters are a
                 // multiple of 24: the line end added makes a blank name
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
// CRs and no LF at all), text after the Ctrl-Z that ends it, or a last
// line that a line end would give one more name (open_whole). why is none
// or one of those, unreadable when reading failed.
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
  // The list as begin() found it.
  const sys::FileInfo& before() const { return before_; }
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

}  // namespace names
