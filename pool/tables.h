// The files that keep the name tables' old bytes in the game folder, and
// what is done with them: the backup that a folder's first build makes,
// the journal around each change of the tables (a build's writes, or a
// restore's) and its rollback, and the restore. The format is
// pool/snapshot.h's; this is the file side, on the sys/ layer. Each step
// returns true, or false with what failed.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "pool/snapshot.h"
#include "sys/file.h"

namespace pool {

// Made in lower case, found in any case; where the folder's names can't
// be read, only under that name.
inline constexpr char kBackupFile[] = "rookies.bak";
inline constexpr char kJournalFile[] = "rookies.jnl";
// rookies.bak while it is written; one left over is removed by the next
// backup.
inline constexpr char kBackupTemp[] = "rookies.tmp";
// Where a journal that was not made for SHELL.VOL as it is goes, beside
// it (replacing an older one).
inline constexpr char kBadJournalFile[] = "rookies.jnl.bad";

// The file calls that the steps below make, each sys/'s own unless a
// test puts in one that fails.
struct FileCalls {
  using PathCall = std::function<int(const std::string&)>;
  using RenameCall = std::function<int(const std::string&, const std::string&)>;
  std::function<int(const std::string&, sys::FileInfo&)> look = sys::look;
  std::function<int(const std::string&, sys::Handle&, sys::FileInfo&)>
      open_update = sys::open_update;
  std::function<int(const std::string&, sys::Handle&)> create_new =
      [](const std::string& path, sys::Handle& h) {
        return sys::create_new(path, 0666, h);
      };
  std::function<int(sys::Handle, char*, std::size_t, std::uint64_t,
                    std::size_t&)>
      read_at = sys::read_at;
  std::function<int(sys::Handle, const char*, std::size_t, std::uint64_t)>
      write_at = sys::write_at;
  std::function<int(sys::Handle, const char*, std::size_t)> write_all =
      sys::write_all;
  std::function<int(sys::Handle, std::uint64_t)> set_size = sys::set_size;
  std::function<int(sys::Handle)> sync = sys::sync;
  RenameCall rename_new = sys::rename_new, rename_over = sys::rename_over;
  PathCall remove_file = sys::remove_file, sync_folder = sys::sync_folder;
};

// The calls as sys/ makes them.
FileCalls& system_calls();

// A file open for one use, closed when it goes unless close() did.
struct Open {
  Open() = default;
  Open(const Open&) = delete;
  Open& operator=(const Open&) = delete;
  ~Open() {
    if (h != sys::kNoHandle) sys::close_file(h);
  }
  int close() {
    int err = sys::close_file(h);
    h = sys::kNoHandle;
    return err;
  }
  sys::Handle h = sys::kNoHandle;
  sys::FileInfo info;
};

// SHELL.VOL of the game folder ".", and the file it really is: its
// journal is kept, and its lock taken, in the folder that holds that file
// once any symbolic links are followed.
struct ShellFile {
  std::string shown;   // its name in the game folder, found in any case
  std::string folder;  // the folder that really holds it ("." unless a link)
  std::string path;    // the file itself (shown, unless a link)
  // 0, or why the game folder's names can't be read when shell.vol is not
  // there in lower case (sys::resolve_name): it may be there in capitals,
  // so it is neither found nor missing; shown is the lower-case name.
  int unlisted = 0;
  // 0, or why shown could not be looked at, or the link it is followed.
  int error = 0;
};
ShellFile locate_shell();

// SHELL.VOL, shown as shell, that can't be opened for err, as every run
// says it.
sys::Failure unopened(const std::string& shell, int err);

// The steps below fail with a sys::Failure: the file, and the system's
// reason (err) or, for a file whose contents fail their check, what is
// wrong with it (why, worded as decode_snapshot words it); a rookies.bak
// or rookies.jnl that is no regular file fails with sys::kNotRegular, its
// why what it is, to follow "rookies.jnl is": "a folder", "a FIFO", "a
// symbolic link", "a device or socket".
bool not_regular(const sys::Failure& e);

// The journal of one change of SHELL.VOL's tables, kept in the folder
// that holds SHELL.VOL, which the caller holds under its exclusive lock.
// From begin() until commit() or roll_back(), rookies.jnl holds the
// tables and the length of SHELL.VOL as they were, and what the change
// makes of them.
class Journal {
 public:
  // folder: where SHELL.VOL really is; shell: its path. backup_folder:
  // where a build keeps the tables of before the first build (the game
  // folder); empty for a change that makes no backup (a restore).
  Journal(std::string folder, std::string shell, std::string backup_folder,
          FileCalls& io = system_calls());
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Reads the tables' bytes and the bytes before them from h, SHELL.VOL
  // open for reading and size bytes long, once; when a backup is kept and
  // its folder has none, writes them to rookies.bak (as rookies.tmp,
  // synced, then renamed); then writes them with what writes and then a
  // cut to cut_to make of SHELL.VOL (see size_after and mark_pieces) to
  // rookies.jnl, synced, and syncs the folder. On failure SHELL.VOL is
  // untouched and no journal is left (a backup made stays).
  bool begin(sys::Handle h, std::uint64_t size,
             const std::vector<RestoreWrite>& writes,
             std::optional<std::uint64_t> cut_to, sys::Failure& e);
  // Whether the journal may be on the disk, so that roll_back() is the
  // way back.
  bool active() const {
    return state_ == State::kept || state_ == State::removing;
  }
  // Whether begin() made rookies.bak.
  bool backed_up() const { return backed_up_; }
  const std::string& path() const { return path_; }

  // Once the change is made and synced: removes the journal and syncs the
  // folder, so that it cannot come back and undo the change. False when
  // either fails: the caller then rolls back, which stays possible.
  bool commit(sys::Failure& e);
  // Puts the old bytes and length back into SHELL.VOL and syncs it, then
  // removes the journal. True when SHELL.VOL is as it was; e.err is then
  // still set when the journal could not be removed (the next run removes
  // it). Not for a change that has made a cut.
  bool roll_back(sys::Failure& e);

 private:
  // Where the change is: no journal yet (idle); the journal on the disk,
  // so SHELL.VOL may change (kept); its removal begun (removing); removed
  // with the change made (committed), or SHELL.VOL put back (undone). Each
  // step is checked against it, in every build.
  enum class State { idle, kept, removing, committed, undone };
  void step(const char* name, std::initializer_list<State> allowed);

  // The tables as begin() found them, as a snapshot of their own.
  Snapshot old() const {
    return {size_,
            file_.substr(layout_.first_at, layout_.first_size),
            file_.substr(layout_.last_at, layout_.last_size),
            {}};
  }
  // Reads the tables' bytes into the journal's and what writes make of
  // them into change; writes rookies.bak where none is kept yet.
  bool read_old(sys::Handle h, const std::vector<RestoreWrite>& writes,
                Change& change, sys::Failure& e);
  bool keep_backup(sys::Failure& e);

  std::string folder_, shell_, backup_folder_, path_;
  FileCalls& io_;
  std::uint64_t size_ = 0;  // SHELL.VOL's then
  std::string file_;        // the journal's bytes
  SnapshotLayout layout_{};
  State state_ = State::idle;
  bool backed_up_ = false;
};

// Whether folder's rookies.bak, if it has one, looks whole: its header and
// its length pass their checks (the checksum over all of it is checked
// when it is used). found says whether there is one.
bool check_backup(const std::string& folder, bool& found, sys::Failure& e);

// Whether folder holds a rookies.jnl, whatever it is (has); false with
// the journal and the error of a look that failed.
bool has_journal(const std::string& folder, bool& has, sys::Failure& e);

// What settle_journal() did with folder's journal: there was none; it
// put SHELL.VOL back (rolled_back); it only removed it, being cut while
// it was written (removed) or its change being done (finished); it moved
// it aside to rookies.jnl.bad, being not for SHELL.VOL as it is
// (set_aside); it left both as they are, SHELL.VOL having more than one
// name (shared); or it failed.
enum class Settled {
  none,
  rolled_back,
  removed,
  finished,
  set_aside,
  shared,
  failed
};

// Puts right a rookies.jnl of folder, left by a run that did not finish
// its change of shell; the caller holds the folder's exclusive lock. One
// that fails its check was cut while it was written, before any table
// byte changed, and is only removed. One of version 2 is put back when
// shell is the file its change was making (change_fits: its length, the
// bytes before the tables and those it grew by), whatever its tables hold
// now, and only removed where they hold the change's new bytes, synced
// first; one of version 1 is put back only into a shell of the length it
// records. Any other is foreign: moved aside to rookies.jnl.bad, shell
// left as it is. Where shell has more than one name (a hard link), both
// are left as they are (shared). journal is set to the journal's path
// when there is one; e.why to what is wrong with one removed or set
// aside, or for shared to the names shell has ("2 names (hard links)").
// On failure (and for a journal that is not a regular file) the journal
// stays.
Settled settle_journal(const std::string& folder, const std::string& shell,
                       std::string& journal, sys::Failure& e,
                       FileCalls& io = system_calls());

// What a restore that failed once it had begun its journal did about it:
// nothing needed undoing, the tables are put back as they were, or the
// journal keeps them for the next run to put SHELL.VOL right.
enum class Undo { none, put_back, in_journal };

// Puts back the tables of backup_folder's rookies.bak into shell and cuts
// it to their old length, as plan_restore(s, its length now) says (set in
// plan), all or nothing: under a journal kept in folder, only the bytes
// that differ are written and synced, then the cut made and synced. Run
// again after a failure, it finishes the job. A failure
// before the cut puts the tables back as they were; undo says what was
// done. The backup stays. One not there under its own name in a folder
// whose names can't be read is e.unlisted.
bool restore_backup(const std::string& backup_folder, const std::string& folder,
                    const std::string& shell, RestorePlan& plan,
                    sys::Failure& e, Undo& undo,
                    FileCalls& io = system_calls());

}  // namespace pool
