// The one way the program changes a player's lists: a set of one or two
// lists replaced all or nothing, whatever stops the run. A list is never
// written in place: each new list is written whole under a temporary name
// beside it and synced, the list before keeps a second name while that
// goes on, and only then are the new lists renamed over the old ones.
//
// Where two lists change together, or a list before is kept under a name
// of its own (NAMESF.OLD), a small record of the change (working.chg, in
// the game folder) says which files it concerns. It is written and synced
// before the first list before gets its name ("begun"), rewritten in one
// rename as "committing" before the first new list takes its place, and
// removed after the last. Every run that takes the game folder's lock
// settles a record it finds first: a begun change is undone (the names it
// made go), a committing one is finished (the new lists not yet in place
// are put there), so that the lists are all old or all new, and each kept
// list holds its bytes before.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "names/list_reader.h"
#include "names/lists.h"
#include "names/places.h"
#include "sys/error.h"
#include "sys/file.h"

namespace names {

// The folder's entries (renames, removals) to the disk: the failure (the
// folder by its full path), err 0 for none. A folder that this user may write
// but not read (mode 0333) can't be opened to be synced: what was done there
// stands as the system keeps it.
sys::Failure sync_entries(const std::string& folder);

// How the list before is kept while its new file is written:
//   none   only read: a leftover's recovery (the leftover itself lies
//          under the spare name), or a spare name that is the file names
//          are added from;
//   spare  the spare name working.new where the folder takes hard links,
//          gone once the new list is in place; without hard links the
//          list stays under its own name alone, never moved aside;
//   old    a name of its own that stays (NAMESF.OLD): a hard link, or a
//          copy written under the temporary name, synced and renamed,
//          where the folder takes none;
//   link   the name is a symbolic link to a list that stays where it is:
//          the new list takes the link's place, and nothing is kept.
enum class Keep { none, spare, old, link };

// The record of a change, as working.chg holds it: the phase, then one
// line a list (its folder, its name there, the temporary name of the new
// list and the name the list before is kept under, empty for none).
constexpr char kChangeRecord[] = "working.chg";
// The record's next text while it is written, renamed over it when whole.
constexpr char kChangeRecordNext[] = "working.ch2";
struct ChangeRecord {
  enum class Phase { begun, committing };
  struct Item {
    std::string folder, name, temp, old;
  };
  Phase phase = Phase::begun;
  std::vector<Item> items;
};
std::string format_record(const ChangeRecord& r);
// Pure: false for a text that is not such a record (or names a file
// with a tab or line end in its name, or none at all).
bool parse_record(std::string_view text, ChangeRecord& r);

// Finishes or undoes the change whose record a stopped run left in the
// game folder "."; nothing when there is none. Must hold the locks of the
// game folder and of the folders the record names. What it did goes into
// notices; the failure (err 0: none) where it could not.
sys::Failure settle_change(std::vector<std::string>& notices);

// One change of lists, step by step. Its stage is one state, checked at
// each step (a step out of turn ends the run, status 255):
//   fresh       nothing done yet;
//   open        begin() done: each list before is kept and open for
//               reading, each new list is being written under its
//               temporary name;
//   committing  commit() is putting the new lists in place (the record,
//               where there is one, says so);
//   placed      all are in place; their folders may not be synced yet;
//   done        the folders synced, the record and spare names gone;
//   undone      undo() took back what begin() made, or a commit that
//               failed midway put every list before back.
class Change {
 public:
  enum class State { fresh, open, committing, placed, done, undone };
  enum class Step { aside, read, create, record };

  Change() = default;
  ~Change();
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;

  // A list to change, before begin(). temp: the name in its folder that
  // the new list is written under (working.tmp, working.tm2); old: with
  // Keep::old, the name in its folder that keeps the list before.
  void add(const Place& place, Keep keep, const char* temp,
           const std::string& old = {});

  // Keeps each list before aside, opens it for reading, then creates the
  // new files. fresh -> open. Returns the failure (err 0: none), whose
  // step failed_step() says; the state is then open: undo() takes it back.
  sys::Failure begin();
  Step failed_step() const { return failed_step_; }
  bool had_old(std::size_t i) const;
  // The list as begin() found it.
  const sys::FileInfo& before(std::size_t i) const;
  // The list before, open for reading (none where it is only kept).
  ListReader* old(std::size_t i);
  // Its bytes as stored, for a reader of the caller's own.
  ByteSource* old_bytes(std::size_t i);
  sys::Handle out(std::size_t i) const;
  // The new list's path while it is written.
  std::string temp(std::size_t i) const;
  // The list before's kept name (Keep::old), empty where none was kept.
  std::string kept(std::size_t i) const {
    const Part& p = *parts_[i];
    return p.keep == Keep::old && p.kept ? p.second() : std::string();
  }

  // Once every new text is written and synced, once: checks that no
  // other program replaced a list meanwhile and puts the new lists in
  // place (open -> committing -> placed), syncs their folders and removes
  // the record and the spare names (-> done). A failure before the first
  // list is placed leaves the state open (undo() then); one midway puts
  // the lists before back (-> undone), or where that fails too stays
  // committing, the record left for the next run to finish; one once
  // placed stays placed (the new lists are in place). Returns the failure
  // (err 0: none).
  sys::Failure commit();
  State state() const { return state_; }
  // The list (in the order added) whose step failed last; size() or more
  // for a step of the whole change (its record).
  std::size_t failed_part() const { return failed_part_; }
  // After a commit that failed once placed: whether only a spare name or
  // the record is left (the folders were synced).
  bool only_leftovers() const { return state_ == State::placed && synced_; }

  // Undoes what begin() did: the new files and the names kept go.
  // open -> undone; nothing in fresh or undone.
  void undo();

 private:
  // A list of the change, and what the change did with it.
  struct Part {
    Part(const Place& p, Keep k, const char* temp, const std::string& old)
        : place(p), keep(k), temp_name(temp), old_name(old) {}
    Place place;
    Keep keep;
    const char* temp_name;
    std::string old_name;  // Keep::old: the name in the folder
    sys::FileInfo before;
    bool kept = false;  // the list before has its second name
    bool made = false;  // the new list exists under its temporary name
    ListFile reader;    // the list before, where it is read
    sys::Handle out = sys::kNoHandle;

    std::string list() const { return place.path(); }
    std::string temp() const { return place.beside(temp_name); }
    std::string second() const {
      return keep == Keep::old ? sys::join(place.folder, old_name)
                               : place.beside(kWorkingNew);
    }
    bool had_old() const { return before.kind == sys::Kind::regular; }
    bool read() const { return had_old() && keep != Keep::old; }
  };

  void check(const char* step, std::initializer_list<State> allowed) const;
  sys::Failure write_record(ChangeRecord::Phase phase);
  sys::Failure keep_aside(Part& p);
  // Syncs the folder of each part (with olds_only, of each whose list
  // before has a name of its own), once a folder, but the one synced;
  // failed_part_ is the part whose folder failed.
  sys::Failure sync_folders(bool olds_only, std::string_view synced = {});
  // Closes the new files, checks the lists are as begin() found them and
  // marks the record committing.
  sys::Failure ready();
  sys::Failure place_all();
  void put_back();
  void close_files();

  std::vector<std::unique_ptr<Part>> parts_;
  State state_ = State::fresh;
  bool recorded_ = false;  // the record exists
  bool synced_ = false;    // the folders were synced once placed
  std::size_t failed_part_ = 0;
  Step failed_step_ = Step::read;
};

}  // namespace names
