// The files that keep the name tables' old bytes in the game folder, and
// what is done with them: the backup that a folder's first build makes,
// the journal around each build's table writes and its rollback, and the
// restore. The format is pool/snapshot.h's; this is the file side, on the
// sys/ layer. Each step returns true, or false with what failed.
#pragma once

#include <cstdint>
#include <string>

#include "pool/snapshot.h"
#include "sys/file.h"

namespace pool {

// Made in lower case, found in any case; where the folder's names can't
// be read, only under that name.
extern const char kBackupFile[];   // rookies.bak
extern const char kJournalFile[];  // rookies.jnl
// rookies.bak while it is written; one left over is removed by the next
// backup.
extern const char kBackupTemp[];  // rookies.tmp

// What failed: the file, and the system's reason (err) or, for a file
// whose contents fail their check, what is wrong with it (why, worded as
// decode_snapshot words it).
struct TablesError {
  int err = 0;
  std::string why;
  std::string file;
  bool opening = false;  // the file could not be opened
  // The file is not there under its own name and could not be looked
  // for in another case: the folder's names can't be read (err says why;
  // file is the file's lower-case name).
  bool unlisted = false;
};

// Reads the rookies.bak or rookies.jnl at path: at most kMaxSnapshotFile
// + 1 bytes, as anything longer is refused unread.
bool read_snapshot_file(const std::string& path, std::string& bytes,
                        TablesError& e);

// Writes the tables of s back into the SHELL.VOL at shell and cuts it to
// their old length, as plan_restore(s, its length now) says (set in
// plan), then syncs it. Only bytes that differ are written. Run again
// after a failure, it finishes the job.
bool put_back(const std::string& shell, const Snapshot& s, RestorePlan& plan,
              TablesError& e);

// The journal of one build in the game folder, which the caller holds
// under its exclusive lock. From begin() until commit() or roll_back(),
// rookies.jnl holds the tables and the length of SHELL.VOL as they were.
class Journal {
 public:
  // shell: SHELL.VOL's path.
  Journal(std::string folder, std::string shell);
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Reads the tables' bytes from h, SHELL.VOL open for reading and size
  // bytes long, once; when the folder has no backup, writes them to
  // rookies.bak (as rookies.tmp, synced, then renamed); then writes them
  // to rookies.jnl, synced, and syncs the folder. On failure SHELL.VOL is
  // untouched and no journal is left (a backup made stays).
  bool begin(sys::Handle h, std::uint64_t size, TablesError& e);
  bool active() const { return active_; }
  // Whether begin() made rookies.bak.
  bool backed_up() const { return backed_up_; }

  // Once the new tables are written and synced: removes the journal and
  // syncs the folder.
  bool commit(TablesError& e);
  // Puts the old bytes and length back into SHELL.VOL and syncs it, then
  // removes the journal. True when SHELL.VOL is as it was; e.err is then
  // still set when the journal could not be removed (the next run removes
  // it).
  bool roll_back(TablesError& e);

 private:
  std::string folder_, shell_, path_;
  std::uint64_t size_ = 0;
  std::string file_;  // the journal's bytes
  bool active_ = false, backed_up_ = false;
};

// Whether folder's rookies.bak, if it has one, looks whole: its header and
// its length pass their checks (the checksum over all of it is checked
// when it is used). found says whether there is one.
bool check_backup(const std::string& folder, bool& found, TablesError& e);

// Whether folder holds a rookies.jnl.
bool has_journal(const std::string& folder);

// What settle_journal() found.
struct Settled {
  enum class What { none, rolled_back, removed } what = What::none;
  std::string file;  // the journal
  std::string why;   // what is wrong with a journal removed
};

// Puts right a rookies.jnl of folder, left by a build that did not finish;
// the caller holds the folder's exclusive lock. One that passes its check
// is rolled back into shell, then removed; one that fails it was cut
// while it was written, before any table byte changed, and is only
// removed. On failure the journal stays.
bool settle_journal(const std::string& folder, const std::string& shell,
                    Settled& done, TablesError& e);

// Puts back the tables of folder's rookies.bak into shell (see put_back);
// the backup stays. One not there under its own name in a folder whose
// names can't be read is e.unlisted.
bool restore_backup(const std::string& folder, const std::string& shell,
                    RestorePlan& plan, TablesError& e);

}  // namespace pool
