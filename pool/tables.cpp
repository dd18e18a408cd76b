#include "pool/tables.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace pool {

const char kBackupFile[] = "rookies.bak";
const char kJournalFile[] = "rookies.jnl";
const char kBackupTemp[] = "rookies.tmp";

namespace {

bool failed(TablesError& e, int err, const std::string& file) {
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

bool exists(const std::string& path) {
  sys::FileInfo info;
  sys::look(path, info);
  return info.kind != sys::Kind::missing;
}

// A file open for one use, closed when it goes unless close() did.
class Open {
 public:
  Open() = default;
  ~Open() {
    if (h != sys::kNoHandle) sys::close_file(h);
  }
  Open(const Open&) = delete;
  Open& operator=(const Open&) = delete;
  int close() {
    int err = sys::close_file(h);
    h = sys::kNoHandle;
    return err;
  }
  sys::Handle h = sys::kNoHandle;
};

// Writes bytes as a new file at path and syncs it; on failure nothing is
// left there.
bool write_new(const std::string& path, const std::string& bytes,
               TablesError& e) {
  Open f;
  int err = sys::create_new(path, 0666, f.h);
  if (err) return failed(e, err, path);
  err = sys::write_all(f.h, bytes.data(), bytes.size());
  if (!err) err = sys::sync(f.h);
  if (int cerr = f.close(); !err) err = cerr;
  if (err) {
    sys::remove_file(path);
    return failed(e, err, path);
  }
  return true;
}

// The snapshot in the file at path, checked.
bool read_snapshot(const std::string& path, SnapshotKind kind, Snapshot& s,
                   TablesError& e) {
  std::string bytes;
  if (!read_snapshot_file(path, bytes, e)) return false;
  if (!decode_snapshot(bytes, kind, s, e.why)) {
    e.file = path;
    return false;
  }
  return true;
}

}  // namespace

bool read_snapshot_file(const std::string& path, std::string& bytes,
                        TablesError& e) {
  Open f;
  sys::FileInfo info;
  if (int err = sys::open_read(path, f.h, info)) {
    e.opening = true;
    return failed(e, err, path);
  }
  bytes.assign(kMaxSnapshotFile + 1, '\0');
  std::size_t got = 0;
  if (int err = sys::read_at(f.h, &bytes[0], bytes.size(), 0, got))
    return failed(e, err, path);
  bytes.resize(got);
  return true;
}

bool put_back(const std::string& shell, const Snapshot& s, RestorePlan& plan,
              TablesError& e) {
  Open f;
  sys::FileInfo info;
  if (int err = sys::open_update(shell, f.h, info)) {
    e.opening = true;
    return failed(e, err, shell);
  }
  std::uint64_t size = 0;
  if (int err = sys::size_of(f.h, size)) return failed(e, err, shell);
  plan = plan_restore(s, size);
  // Room for the largest read before the first write: memory that runs
  // out cannot stop the put-back halfway.
  std::size_t most = 0;
  for (const RestoreWrite& w : plan.writes)
    most = std::max(most, w.bytes.size());
  std::string now;
  now.reserve(most);
  for (const RestoreWrite& w : plan.writes) {
    now.assign(w.bytes.size(), '\0');
    std::size_t got = 0;
    if (int err = sys::read_at(f.h, &now[0], now.size(), w.offset, got))
      return failed(e, err, shell);
    now.resize(got);
    const RestoreWrite part = changed_part(w, now);
    if (part.bytes.empty()) continue;
    if (int err = sys::write_at(f.h, part.bytes.data(), part.bytes.size(),
                                part.offset))
      return failed(e, err, shell);
  }
  if (plan.cut_to) {
    if (int err = sys::set_size(f.h, *plan.cut_to))
      return failed(e, err, shell);
  }
  if (int err = sys::sync(f.h)) return failed(e, err, shell);
  if (int err = f.close()) return failed(e, err, shell);
  return true;
}

// --- a build's journal -----------------------------------------------------

Journal::Journal(std::string folder, std::string shell)
    : folder_(std::move(folder)), shell_(std::move(shell)) {}

bool Journal::begin(sys::Handle h, std::uint64_t size, TablesError& e) {
  const SnapshotLayout l = snapshot_layout(size);
  size_ = size;
  file_.assign(l.file_size, '\0');
  // Straight into place: one read for each table.
  struct Part {
    std::size_t at, n;
    std::uint64_t offset;
  };
  for (const Part& p : {Part{l.first_at, l.first_size, kFirstTable.offset},
                        Part{l.last_at, l.last_size, kLastTable.offset}}) {
    std::size_t got = 0;
    if (int err = sys::read_at(h, &file_[p.at], p.n, p.offset, got))
      return failed(e, err, shell_);
    if (got != p.n) return failed(e, sys::kChanged, shell_);
  }
  if (!exists(found(folder_, kBackupFile))) {
    const std::string temp = sys::join(folder_, kBackupTemp);
    const std::string backup = sys::join(folder_, kBackupFile);
    if (int err = sys::remove_file(temp); err && err != ENOENT)
      return failed(e, err, temp);
    seal_snapshot(SnapshotKind::backup, size, file_);
    if (!write_new(temp, file_, e)) return false;
    if (int err = sys::rename_new(temp, backup)) {
      sys::remove_file(temp);
      return failed(e, err, backup);
    }
    backed_up_ = true;
  }
  path_ = sys::join(folder_, kJournalFile);
  seal_snapshot(SnapshotKind::journal, size, file_);
  if (!write_new(path_, file_, e)) return false;
  // One sync for the journal's name and the backup's rename.
  if (int err = sys::sync_folder(folder_)) {
    sys::remove_file(path_);
    return failed(e, err, folder_);
  }
  active_ = true;
  return true;
}

bool Journal::commit(TablesError& e) {
  if (int err = sys::remove_file(path_)) return failed(e, err, path_);
  active_ = false;
  sys::sync_folder(folder_);
  return true;
}

bool Journal::roll_back(TablesError& e) {
  const SnapshotLayout l = snapshot_layout(size_);
  Snapshot s;
  s.shell_size = size_;
  s.first = file_.substr(l.first_at, l.first_size);
  s.last = file_.substr(l.last_at, l.last_size);
  RestorePlan plan;
  if (!put_back(shell_, s, plan, e)) return false;
  if (int err = sys::remove_file(path_)) {
    failed(e, err, path_);
    return true;
  }
  active_ = false;
  sys::sync_folder(folder_);
  return true;
}

// --- what the game folder holds --------------------------------------------

bool check_backup(const std::string& folder, bool& has, TablesError& e) {
  const std::string path = found(folder, kBackupFile);
  has = exists(path);
  if (!has) return true;
  Open f;
  sys::FileInfo info;
  if (int err = sys::open_read(path, f.h, info)) {
    e.opening = true;
    return failed(e, err, path);
  }
  std::string head(kSnapshotHeader, '\0');
  std::size_t got = 0;
  if (int err = sys::read_at(f.h, &head[0], head.size(), 0, got))
    return failed(e, err, path);
  head.resize(got);
  if (!check_snapshot_head(head, info.size, SnapshotKind::backup, e.why)) {
    e.file = path;
    return false;
  }
  return true;
}

bool has_journal(const std::string& folder) {
  return exists(found(folder, kJournalFile));
}

bool settle_journal(const std::string& folder, const std::string& shell,
                    Settled& done, TablesError& e) {
  done = Settled();
  const std::string path = found(folder, kJournalFile);
  if (!exists(path)) return true;
  done.file = path;
  std::string bytes;
  if (!read_snapshot_file(path, bytes, e)) return false;
  Snapshot s;
  if (decode_snapshot(bytes, SnapshotKind::journal, s, done.why)) {
    RestorePlan plan;
    if (!put_back(shell, s, plan, e)) return false;
    done.what = Settled::What::rolled_back;
  } else {
    done.what = Settled::What::removed;
  }
  if (int err = sys::remove_file(path)) return failed(e, err, path);
  sys::sync_folder(folder);
  return true;
}

bool restore_backup(const std::string& folder, const std::string& shell,
                    RestorePlan& plan, TablesError& e) {
  int unlisted = 0;
  const std::string path = found(folder, kBackupFile, &unlisted);
  if (!exists(path)) {
    // Not there under its own name, and maybe there in capitals.
    e.unlisted = unlisted != 0;
    return unlisted ? failed(e, unlisted, kBackupFile)
                    : failed(e, ENOENT, path);
  }
  Snapshot s;
  return read_snapshot(path, SnapshotKind::backup, s, e) &&
         put_back(shell, s, plan, e);
}

}  // namespace pool
