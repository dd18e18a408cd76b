#include "pool/tables.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "names/lists.h"
#include "sys/steps.h"

namespace pool {

FileCalls& system_calls() {
  static FileCalls calls;
  return calls;
}

ShellFile locate_shell() {
  ShellFile s;
  s.unlisted = sys::resolve_name(".", "shell.vol", s.shown);
  s.folder = ".";
  s.path = s.shown;
  sys::FileInfo info;
  if ((s.error = sys::look(s.shown, info)) || info.kind != sys::Kind::link)
    return s;
  std::string folder, name;
  const int err = sys::follow_links(s.shown, folder, name);
  // A link that leads nowhere is opened, and refused, by its name; one
  // that can't be followed for another reason is not taken for SHELL.VOL
  // itself, which would keep the journal in the wrong folder.
  if (err == ENOENT || err == ENOTDIR || err == ELOOP) return s;
  if ((s.error = err)) return s;
  s.folder = folder;
  s.path = sys::join(folder, name);
  return s;
}

sys::Failure unopened(const std::string& shell, int err) {
  return {"Can't open the BBPRO SHELL.VOL source file", shell, err};
}

namespace {

bool failed(sys::Failure& e, int err, const std::string& file) {
  e.err = err;
  e.file = file;
  return false;
}

// A file of the program's own in folder, found in any case: its path.
// The program makes it in lower case, so where the folder's names can't
// be read it is looked for under that name alone (unlisted, when given,
// is then why).
std::string found(const std::string& folder, const char* lower,
                  int* unlisted = nullptr) {
  std::string name;
  int err = sys::resolve_name(folder, lower, name);
  if (unlisted) *unlisted = err;
  return sys::join(folder, name);
}

// Whether there is anything at path (there); the error of a look that
// failed, which is never taken for an absence.
int look_for(const std::string& path, bool& there, FileCalls& io) {
  sys::FileInfo info;
  const int err = io.look(path, info);
  there = err == 0 && info.kind != sys::Kind::missing;
  return err;
}

// Writes bytes as a new file at path and syncs it; on failure nothing is
// left there.
bool write_new(const std::string& path, const std::string& bytes,
               sys::Failure& e, FileCalls& io) {
  Open f;
  int err = io.create_new(path, f.h);
  if (err) return failed(e, err, path);
  err = io.write_all(f.h, bytes.data(), bytes.size());
  if (!err) err = io.sync(f.h);
  if (int cerr = f.close(); !err) err = cerr;
  if (err) {
    io.remove_file(path);
    return failed(e, err, path);
  }
  return true;
}

// Reads n bytes at offset into buf, all of them: a file that ends first
// was changed by another program.
int read_all(FileCalls& io, sys::Handle h, char* buf, std::size_t n,
             std::uint64_t offset) {
  std::size_t got = 0;
  if (int err = io.read_at(h, buf, n, offset, got)) return err;
  return got == n ? 0 : sys::kChanged;
}

// What a file of ours that is not a regular file is; empty for a regular
// file or none.
std::string not_a_file(const sys::FileInfo& info) {
  if (info.kind == sys::Kind::directory) return "a folder";
  if (info.kind == sys::Kind::link) return "a symbolic link";
  if (info.kind == sys::Kind::fifo) return "a FIFO";
  if (info.kind == sys::Kind::other) return "a device or socket";
  return "";
}

// Reads the first n bytes of a file of ours at path (all of it when it
// is shorter) into bytes, and its length into size. Never follows a
// symbolic link in its place nor waits on a FIFO: one that is not a
// regular file is refused, with e.why from not_a_file().
bool read_start(const std::string& path, std::size_t n, std::string& bytes,
                std::uint64_t& size, sys::Failure& e, FileCalls& io) {
  Open f;
  if (int err = io.look(path, f.info)) return failed(e, err, path);
  e.why = not_a_file(f.info);
  if (!e.why.empty()) return failed(e, sys::kNotRegular, path);
  if (int err = sys::open_read_nofollow(path, f.h, f.info))
    return failed(e, err, path);
  bytes.assign(n, '\0');
  std::size_t got = 0;
  if (int err = io.read_at(f.h, &bytes[0], n, 0, got))
    return failed(e, err, path);
  bytes.resize(got);
  size = f.info.size;
  return true;
}

// The snapshot in the file at path, checked: anything longer than the
// longest valid file is refused unread. One that fails its check is
// refused with e.why and no error.
bool read_snapshot(const std::string& path, SnapshotKind kind, Snapshot& s,
                   sys::Failure& e, FileCalls& io) {
  std::string bytes;
  std::uint64_t size = 0;
  if (!read_start(path, kMaxSnapshotFile + 1, bytes, size, e, io)) return false;
  if (!decode_snapshot(bytes, kind, s, e.why)) {
    e.file = path;
    return false;
  }
  return true;
}

// The put-back of plan (plan_restore's) into SHELL.VOL open as h, for a
// rollback and a restore alike: only the bytes that differ are written,
// then synced before any cut, then the cut and the sync.
bool put_back_into(const std::string& shell, sys::Handle h,
                   const RestorePlan& plan, sys::Failure& e, FileCalls& io) {
  // Room for the larger table before the first write: memory that runs
  // out cannot stop the put-back halfway.
  std::string now;
  now.reserve(std::max(kFirstTable.size, kLastTable.size));
  for (const RestoreWrite& w : plan.writes) {
    now.assign(w.bytes.size(), '\0');
    std::size_t got = 0;
    if (int err = io.read_at(h, &now[0], now.size(), w.offset, got))
      return failed(e, err, shell);
    now.resize(got);
    const RestoreWrite part = changed_part(w, now);
    if (part.bytes.empty()) continue;
    if (int err =
            io.write_at(h, part.bytes.data(), part.bytes.size(), part.offset))
      return failed(e, err, shell);
  }
  // A cut comes last, once the writes are on the disk: the bytes it takes
  // off are not kept, so a journal takes a file of that length for done.
  if (plan.cut_to) {
    if (int err = io.sync(h)) return failed(e, err, shell);
    if (int err = io.set_size(h, *plan.cut_to)) return failed(e, err, shell);
  }
  if (int err = io.sync(h)) return failed(e, err, shell);
  return true;
}

Settled gave_up(sys::Failure& e, int err, const std::string& file) {
  failed(e, err, file);
  return Settled::failed;
}

// What the journal at path does to SHELL.VOL, the journal still in place:
// SHELL.VOL put right as it says, but for a journal of another file,
// moved aside, never applied, for whoever wants to look at it.
Settled settle_with(const std::string& folder, const std::string& path,
                    const std::string& shell, sys::Failure& e, FileCalls& io) {
  Snapshot s;
  if (!read_snapshot(path, SnapshotKind::journal, s, e, io))
    return e.err ? Settled::failed : Settled::removed;
  Open f;
  if (int err = io.open_update(shell, f.h, f.info))
    return gave_up(e, err, shell);
  // Whether SHELL.VOL is the file that the change was making, and how far
  // it got. One of version 1 says only SHELL.VOL's length before its
  // change: it is put back only into a file of that length, which it then
  // never changes.
  const std::uint64_t size = f.info.size;
  Fit fit = size == s.shell_size ? Fit::undo : Fit::foreign;
  if (!s.change && fit == Fit::foreign)
    e.why = "its length, " + std::to_string(size) + " bytes, is not the " +
            std::to_string(s.shell_size) + " the journal was made for";
  if (s.change) {
    // As far as the tables go, in one read: the bytes are in the system's
    // cache.
    std::string now(static_cast<std::size_t>(std::min(size, kShellSize)), '\0');
    if (int err = read_all(io, f.h, &now[0], now.size(), 0))
      return gave_up(e, err, shell);
    fit = change_fits(s, size, now, e.why);
  }
  if (fit == Fit::foreign) {
    const std::string aside = sys::join(folder, kBadJournalFile);
    if (int err = io.rename_over(path, aside)) return gave_up(e, err, aside);
    io.sync_folder(folder);
    return Settled::set_aside;
  }
  if (fit == Fit::done) {
    // The new tables reach the disk before the journal that could undo
    // them goes.
    if (int err = io.sync(f.h)) return gave_up(e, err, shell);
    return Settled::finished;
  }
  if (!put_back_into(shell, f.h, plan_restore(s, size), e, io))
    return Settled::failed;
  if (int err = f.close()) return gave_up(e, err, shell);
  return Settled::rolled_back;
}

}  // namespace

bool not_regular(const sys::Failure& e) {
  return e.err == sys::kNotRegular && !e.why.empty();
}

// --- a change's journal ----------------------------------------------------

void Journal::step(const char* name, std::initializer_list<State> allowed) {
  static const char* const kNames[] = {"idle", "kept", "removing", "committed",
                                       "undone"};
  sys::check_step("the journal of SHELL.VOL", name, state_, allowed,
                  [](State s) { return kNames[static_cast<int>(s)]; });
}

Journal::Journal(std::string folder, std::string shell,
                 std::string backup_folder, FileCalls& io)
    : folder_(std::move(folder)),
      shell_(std::move(shell)),
      backup_folder_(std::move(backup_folder)),
      io_(io) {}

bool Journal::read_old(sys::Handle h, const std::vector<RestoreWrite>& writes,
                       Change& change, sys::Failure& e) {
  const SnapshotLayout& l = layout_;
  file_.assign(l.file_size, '\0');
  // The bytes before the tables go through the room of the tables' (when
  // there is enough of it), a block at a time, on their way to their CRC;
  // then the tables are read straight into place, one read each.
  std::string room;
  char* block = &file_[l.first_at];
  std::size_t block_size = l.first_size + l.last_size;
  if (block_size < (1 << 16)) {
    room.assign(1 << 16, '\0');
    block = &room[0];
    block_size = room.size();
  }
  const std::uint64_t kept = kept_prefix(size_, change.new_size);
  change.prefix_crc = 0;
  for (std::uint64_t at = 0; at < kept; at += block_size) {
    const std::size_t k = static_cast<std::size_t>(
        std::min<std::uint64_t>(kept - at, block_size));
    if (int err = read_all(io_, h, block, k, at)) return failed(e, err, shell_);
    change.prefix_crc = crc32(std::string_view(block, k), change.prefix_crc);
  }
  if (int err = read_all(io_, h, &file_[l.first_at], l.first_size,
                         kFirstTable.offset))
    return failed(e, err, shell_);
  if (int err =
          read_all(io_, h, &file_[l.last_at], l.last_size, kLastTable.offset))
    return failed(e, err, shell_);
  const std::string_view old_tables = file_;
  mark_pieces(size_, old_tables.substr(l.first_at, l.first_size),
              old_tables.substr(l.last_at, l.last_size), writes, change);
  return true;
}

bool Journal::keep_backup(sys::Failure& e) {
  bool there = false;
  const std::string found_as = found(backup_folder_, kBackupFile);
  if (int err = look_for(found_as, there, io_)) return failed(e, err, found_as);
  if (there) return true;
  const std::string temp = sys::join(backup_folder_, kBackupTemp);
  const std::string backup = sys::join(backup_folder_, kBackupFile);
  if (int err = io_.remove_file(temp); err && err != ENOENT)
    return failed(e, err, temp);
  if (!write_new(temp, encode_snapshot(SnapshotKind::backup, old()), e, io_))
    return false;
  if (int err = io_.rename_new(temp, backup)) {
    io_.remove_file(temp);
    return failed(e, err, backup);
  }
  backed_up_ = true;
  // In the journal's folder, the journal's sync is the backup's too.
  if (backup_folder_ != folder_) {
    if (int err = io_.sync_folder(backup_folder_))
      return failed(e, err, backup_folder_);
  }
  return true;
}

bool Journal::begin(sys::Handle h, std::uint64_t size,
                    const std::vector<RestoreWrite>& writes,
                    std::optional<std::uint64_t> cut_to, sys::Failure& e) {
  step("begin", {State::idle});
  size_ = size;
  Change change;
  change.new_size = size_after(size, writes, cut_to);
  layout_ = snapshot_layout(size, &change);
  if (!read_old(h, writes, change, e)) return false;
  if (!backup_folder_.empty() && !keep_backup(e)) return false;
  path_ = sys::join(folder_, kJournalFile);
  seal_snapshot(SnapshotKind::journal, size, file_, &change);
  if (!write_new(path_, file_, e, io_)) return false;
  // Before any byte of SHELL.VOL changes, the journal's name is on the
  // disk too.
  if (int err = io_.sync_folder(folder_)) {
    io_.remove_file(path_);
    return failed(e, err, folder_);
  }
  state_ = State::kept;
  return true;
}

bool Journal::commit(sys::Failure& e) {
  step("commit", {State::kept});
  // From here the journal's name may be gone or not: a rollback stays
  // possible, as the old tables are still in memory.
  state_ = State::removing;
  if (int err = io_.remove_file(path_)) return failed(e, err, path_);
  // A removal that does not reach the disk could bring the journal back
  // after a crash, and with it the old tables over a change reported done.
  if (int err = io_.sync_folder(folder_)) return failed(e, err, folder_);
  state_ = State::committed;
  return true;
}

bool Journal::roll_back(sys::Failure& e) {
  step("roll back", {State::kept, State::removing});
  Open f;
  if (int err = io_.open_update(shell_, f.h, f.info))
    return failed(e, err, shell_);
  const Snapshot s = old();
  if (!put_back_into(shell_, f.h, plan_restore(s, f.info.size), e, io_))
    return false;
  if (int err = f.close()) return failed(e, err, shell_);
  // Once SHELL.VOL is as it was, a journal that comes back changes nothing.
  state_ = State::undone;
  if (int err = io_.remove_file(path_); err && err != ENOENT) {
    failed(e, err, path_);
    return true;
  }
  io_.sync_folder(folder_);
  return true;
}

// --- what the game folder holds --------------------------------------------

bool check_backup(const std::string& folder, bool& has, sys::Failure& e) {
  FileCalls& io = system_calls();
  const std::string path = found(folder, kBackupFile);
  if (int err = look_for(path, has, io)) return failed(e, err, path);
  if (!has) return true;
  std::string head;
  std::uint64_t size = 0;
  if (!read_start(path, kSnapshotHeader, head, size, e, io)) return false;
  if (!check_snapshot_head(head, size, SnapshotKind::backup, e.why)) {
    e.file = path;
    return false;
  }
  return true;
}

bool has_journal(const std::string& folder, bool& has, sys::Failure& e) {
  const std::string path = found(folder, kJournalFile);
  const int err = look_for(path, has, system_calls());
  if (err)
    e = {
        "Can't look for rookies.jnl, the journal of a build that may not "
        "have finished",
        path, err};
  return !err;
}

Settled settle_journal(const std::string& folder, const std::string& shell,
                       std::string& journal, sys::Failure& e, FileCalls& io) {
  journal = found(folder, kJournalFile);
  bool there = false;
  if (int err = look_for(journal, there, io)) return gave_up(e, err, journal);
  if (!there) return Settled::none;
  // SHELL.VOL with another name (a hard link) may be the file of another
  // game folder, whose journal is not this one: nothing is done.
  sys::FileInfo info;
  if (int err = io.look(shell, info)) return gave_up(e, err, shell);
  if (info.kind == sys::Kind::regular && info.links > 1) {
    e.why = std::to_string(info.links) + " names (hard links)";
    return Settled::shared;
  }
  const Settled done = settle_with(folder, journal, shell, e, io);
  if (done == Settled::failed || done == Settled::set_aside) return done;
  if (int err = io.remove_file(journal)) return gave_up(e, err, journal);
  // A journal that comes back after a crash finds SHELL.VOL as it left
  // it, and changes nothing.
  io.sync_folder(folder);
  return done;
}

bool restore_backup(const std::string& backup_folder, const std::string& folder,
                    const std::string& shell, RestorePlan& plan,
                    sys::Failure& e, Undo& undo, FileCalls& io) {
  undo = Undo::none;
  int unlisted = 0;
  const std::string path = found(backup_folder, kBackupFile, &unlisted);
  Snapshot backup;
  if (!read_snapshot(path, SnapshotKind::backup, backup, e, io)) {
    // Not there under its own name, and maybe there in capitals.
    if (e.err == ENOENT && unlisted) e = names::unlisted(kBackupFile, unlisted);
    return false;
  }
  Open f;
  if (int err = io.open_update(shell, f.h, f.info)) {
    e = unopened(shell, err);
    return false;
  }
  plan = plan_restore(backup, f.info.size);
  Journal journal(folder, shell, "", io);
  if (!journal.begin(f.h, f.info.size, plan.writes, plan.cut_to, e))
    return false;
  // A step that fails: the tables are put back now, unless the journal
  // is to keep them for the next run.
  auto stop = [&](bool keep) {
    sys::Failure r;
    undo = !keep && journal.roll_back(r) ? Undo::put_back : Undo::in_journal;
    return false;
  };
  // Once the cut is made the restore is done: the bytes it takes off are
  // not kept.
  if (!put_back_into(shell, f.h, plan, e, io)) {
    std::uint64_t now = 0;
    return stop(plan.cut_to && !sys::size_of(f.h, now) && now == *plan.cut_to);
  }
  if (int err = f.close()) {
    failed(e, err, shell);
    return stop(true);
  }
  // Left, the journal would undo the restore at the next start, or find it
  // done once it has cut SHELL.VOL: before the cut, it is undone now.
  if (!journal.commit(e)) return stop(plan.cut_to.has_value());
  return true;
}

}  // namespace pool
