// The file layer on POSIX systems. Where the system has a better call than
// POSIX for a step (Linux, macOS, the BSDs; sys_config.h says which), that
// call is tried first; the POSIX way is the fallback.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "sys/file.h"
#include "sys/program.h"
#include "sys_config.h"

#if VARNIKO_HAVE_NSGETEXECUTABLEPATH
#include <mach-o/dyld.h>
#endif
#if VARNIKO_HAVE_KERN_PROC_PATHNAME
#include <sys/sysctl.h>
#endif

namespace sys {
namespace {

constexpr char kLockName[] = "varniko.lck";

// The name the program was started by, for program_path().
std::string started_as;

int os_error() { return errno ? errno : EIO; }

// 0 for a call that returned 0, else its error.
int result(int r) { return r == 0 ? 0 : os_error(); }

// A call made again for as long as a signal interrupts it.
template <class Call>
auto retried(Call call) {
  decltype(call()) r;
  do r = call();
  while (r < 0 && errno == EINTR);
  return r;
}

int open_fd(const std::string& path, int flags, mode_t mode = 0) {
  return retried([&] { return open(path.c_str(), flags | O_CLOEXEC, mode); });
}

int fd_of(Handle h) { return static_cast<int>(h); }

// An opened descriptor, given to h when err is 0 and closed otherwise.
int kept(int fd, int err, Handle& h) {
  if (err)
    close(fd);
  else
    h = fd;
  return err;
}

Kind kind_of(mode_t m) {
  if (S_ISREG(m)) return Kind::regular;
  if (S_ISDIR(m)) return Kind::directory;
  if (S_ISLNK(m)) return Kind::link;
  if (S_ISFIFO(m)) return Kind::fifo;
  return Kind::other;
}

void fill(const struct stat& st, FileInfo& info) {
  info.kind = kind_of(st.st_mode);
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.mode = st.st_mode & 07777;
  info.links = static_cast<std::uint64_t>(st.st_nlink);
}

// EISDIR or kNotRegular for what is not a regular file, else 0.
int regular(mode_t m) {
  if (S_ISDIR(m)) return EISDIR;
  return S_ISREG(m) ? 0 : kNotRegular;
}

// Opens a name that a stat has shown to be a regular file, then checks
// the descriptor again: the name may have changed in between. With
// O_NOFOLLOW among flags, a symbolic link is refused, not followed; with
// O_CREAT, a missing file is made (the lock file, 0644).
int open_regular(const std::string& path, int flags, Handle& h,
                 FileInfo& info) {
  struct stat st;
  const bool follow = !(flags & O_NOFOLLOW);
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) == 0) {
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (int err = regular(st.st_mode)) return err;
  }
  const int fd = open_fd(path, flags | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return os_error();
  const int err = fstat(fd, &st) != 0 ? os_error() : regular(st.st_mode);
  if (err == 0) fill(st, info);
  return kept(fd, err, h);
}

// Forces a file's or a folder's data to the disk. On macOS fsync only
// hands it to the drive, whose cache may still lose it; F_FULLFSYNC has
// the drive write it out, where the file system allows.
int flush_to_disk(int fd) {
#if VARNIKO_HAVE_F_FULLFSYNC
  if (fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  if (fsync(fd) == 0 || errno == EINVAL) return 0;
  return os_error();
}

// The program's file found from the name it was started by, as the shell
// found it: a name with a slash is a path, any other is looked for in
// each folder of PATH (an empty entry is the current folder). Links are
// resolved, so that a link to the program leads to its real folder.
std::string path_from_name(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return full_path(name);
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::string folders = path;
  for (std::size_t at = 0;;) {
    std::size_t end = folders.find(':', at);
    std::string file = join(folders.substr(at, end - at), name);
    FileInfo info;
    if (look_through(file, info) == 0 && info.kind == Kind::regular &&
        access(file.c_str(), X_OK) == 0)
      return full_path(file);
    if (end == std::string::npos) return "";
    at = end + 1;
  }
}

bool plain_word(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!(std::isalnum(c) || std::strchr("_./-+,:@%=", c))) return false;
  return true;
}

std::string quoted(const std::string& s) {
  if (plain_word(s)) return s;
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The names of the folder last listed, kept while the folder's change
// time says that no name was added, removed or renamed there since: a run
// looks for several files, and each look would otherwise read the folder
// again.
struct Listing {
  std::string folder;
  struct stat seen;
  std::vector<std::string> names;
};
Listing listing;

// Whether a folder is as it was: only with change times in nanoseconds,
// fine enough that no change can hide in the same tick as the reading.
bool unchanged([[maybe_unused]] const struct stat& a,
               [[maybe_unused]] const struct stat& b) {
#if VARNIKO_HAVE_ST_MTIM
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
#else
  return false;
#endif
}

// Every change this program makes to a folder's names forgets the list.
void forget_listing() { listing = Listing(); }

// What a name is: the name itself, or what its links lead to (through).
int look_by(bool through, const std::string& path, FileInfo& info) {
  struct stat st;
  info = FileInfo();
  if ((through ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0)
    return errno == ENOENT || errno == ENOTDIR ? 0 : os_error();
  fill(st, info);
  return 0;
}

}  // namespace

std::string system_text(int err) { return std::strerror(err); }

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".") return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

const char kLineEnd[] = "\n";

// Read anew unless kept and still true: a listing that fails, at its start
// or midway, is never kept.
int names_in(const std::string& folder,
             const std::vector<std::string>*& names) {
  struct stat now;
  if (stat(folder.c_str(), &now) != 0) {
    forget_listing();
    return os_error();
  }
  names = &listing.names;
  if (listing.folder == folder && unchanged(listing.seen, now)) return 0;
  forget_listing();
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return os_error();
  Listing fresh;
  fresh.folder = folder;
  fresh.seen = now;  // taken before the read: a change during it shows
  for (;;) {
    errno = 0;  // readdir's end and its failure differ only by errno
    struct dirent* e = readdir(dir.get());
    if (!e) break;
    fresh.names.push_back(e->d_name);
  }
  if (int err = errno) return err;
  listing = std::move(fresh);
  return 0;
}

int look(const std::string& path, FileInfo& info) {
  return look_by(false, path, info);
}

int look_through(const std::string& path, FileInfo& info) {
  return look_by(true, path, info);
}

int can_write(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return os_error();
  if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) return EACCES;
  if (access(path.c_str(), S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK) != 0)
    return os_error();
  return 0;
}

int follow_links(const std::string& path, std::string& folder,
                 std::string& name) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    bool gone = lstat(at.c_str(), &st) != 0;
    if (gone && errno != ENOENT) return os_error();
    if (gone || !S_ISLNK(st.st_mode)) {
      folder = folder_of(at);
      name = at.substr(at.rfind('/') + 1);  // npos + 1: all of it
      return gone ? ENOENT : 0;
    }
    char target[PATH_MAX];
    ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
    if (n < 0) return os_error();
    target[n] = '\0';
    at = target[0] == '/' ? std::string(target) : join(folder_of(at), target);
  }
  return ELOOP;
}

int open_read(const std::string& path, Handle& h, FileInfo& info) {
  return open_regular(path, O_RDONLY, h, info);
}

int open_update(const std::string& path, Handle& h, FileInfo& info) {
  return open_regular(path, O_RDWR, h, info);
}

int open_read_nofollow(const std::string& path, Handle& h, FileInfo& info) {
  return open_regular(path, O_RDONLY | O_NOFOLLOW, h, info);
}

int open_stream(const std::string& path, Handle& h) {
  const int fd = open_fd(path, O_RDONLY | O_NOCTTY);
  if (fd < 0) return os_error();
  struct stat st;
  return kept(fd,
              fstat(fd, &st) != 0   ? os_error()
              : S_ISDIR(st.st_mode) ? EISDIR
                                    : 0,
              h);
}

int create_new(const std::string& path, unsigned mode, Handle& h) {
  forget_listing();
  const int fd = open_fd(path, O_WRONLY | O_CREAT | O_EXCL, mode);
  if (fd < 0) return os_error();
  h = fd;
  return 0;
}

int create_scratch(Handle& h) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = join(dir && *dir ? dir : "/tmp", "varniko-XXXXXX");
  int fd = mkstemp(&pattern[0]);
  if (fd < 0) return os_error();
  // Nameless from the start, so that nothing is left behind.
  unlink(pattern.c_str());
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  h = fd;
  return 0;
}

int seek_start(Handle h) {
  return lseek(fd_of(h), 0, SEEK_SET) == 0 ? 0 : os_error();
}

int set_mode(Handle h, unsigned mode) {
  return result(fchmod(fd_of(h), static_cast<mode_t>(mode)));
}

Handle standard_input() { return STDIN_FILENO; }

long read_part(Handle h, char* buf, std::size_t n, const std::uint64_t* offset,
               int& err) {
  const ssize_t r = retried([&] {
    return offset ? pread(fd_of(h), buf, n, static_cast<off_t>(*offset))
                  : read(fd_of(h), buf, n);
  });
  if (r < 0) err = os_error();
  return static_cast<long>(r);
}

long write_part(Handle h, const char* data, std::size_t n,
                const std::uint64_t* offset, int& err) {
  const ssize_t w = retried([&] {
    return offset ? pwrite(fd_of(h), data, n, static_cast<off_t>(*offset))
                  : write(fd_of(h), data, n);
  });
  if (w < 0) err = os_error();
  return static_cast<long>(w);
}

int size_of(Handle h, std::uint64_t& size) {
  struct stat st;
  if (fstat(fd_of(h), &st) != 0) return os_error();
  size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int set_size(Handle h, std::uint64_t size) {
  return result(
      retried([&] { return ftruncate(fd_of(h), static_cast<off_t>(size)); }));
}

int reserve(Handle h, std::uint64_t offset, std::uint64_t n) {
  const int file = fd_of(h);
#if VARNIKO_HAVE_FALLOCATE
  if (retried([&] {
        return fallocate(file, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                         static_cast<off_t>(n));
      }) == 0)
    return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return os_error();
#endif
  // No way to reserve: at least check that the free space covers what
  // the writes may need (all of the range, when the file has holes).
  struct stat st;
  struct statvfs vfs;
  if (fstat(file, &st) != 0 || fstatvfs(file, &vfs) != 0) return 0;
  std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  bool holes = static_cast<std::uint64_t>(st.st_blocks) * 512 < size;
  std::uint64_t need = holes ? n : offset + n > size ? offset + n - size : 0;
#if VARNIKO_HAVE_F_PREALLOCATE
  // Blocks can only be added past the file's physical end: enough for the
  // part of the range beyond its length, when it has no holes to fill.
  if (!holes && need > 0) {
    fstore_t store = {};
    store.fst_flags = F_ALLOCATEALL;
    store.fst_posmode = F_PEOFPOSMODE;
    store.fst_length = static_cast<off_t>(need);
    if (fcntl(file, F_PREALLOCATE, &store) != -1) return 0;
    if (errno == ENOSPC) return ENOSPC;
  }
#endif
  std::uint64_t free_bytes = static_cast<std::uint64_t>(vfs.f_bavail) *
                             static_cast<std::uint64_t>(vfs.f_frsize);
  return need > free_bytes ? ENOSPC : 0;
}

int sync(Handle h) { return flush_to_disk(fd_of(h)); }

void start_writeback([[maybe_unused]] Handle h) {
#if VARNIKO_HAVE_SYNC_FILE_RANGE
  sync_file_range(fd_of(h), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

int close_file(Handle h) {
  if (close(fd_of(h)) == 0 || errno == EINTR) return 0;
  return os_error();
}

int link_new(const std::string& from, const std::string& to) {
  forget_listing();
  return result(link(from.c_str(), to.c_str()));
}

int rename_new(const std::string& from, const std::string& to) {
  forget_listing();
  // Atomic where the system and the file system have a rename that never
  // replaces.
#if VARNIKO_HAVE_RENAMEAT2
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return os_error();
#elif VARNIKO_HAVE_RENAMEX_NP
  if (renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) return 0;
  if (errno != ENOTSUP && errno != EINVAL && errno != ENOSYS) return os_error();
#endif
  // No atomic form here: a second name, then the old one goes; where
  // the file system has no hard links, a check just before the rename.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return result(rename(from.c_str(), to.c_str()));
}

int rename_over(const std::string& from, const std::string& to) {
  forget_listing();
  return result(rename(from.c_str(), to.c_str()));
}

int remove_file(const std::string& path) {
  forget_listing();
  return result(unlink(path.c_str()));
}

int sync_folder(const std::string& folder) {
  const int dir = open_fd(folder, O_RDONLY | O_DIRECTORY);
  if (dir < 0) return os_error();
  const int err = flush_to_disk(dir);
  close(dir);
  return err;
}

int FolderLock::try_lock(const std::string& folder, bool exclusive) {
  forget_listing();
  release();
  // Read-only is enough for flock, so that a user who may not write the
  // lock file still locks it. Never through a link (a dangling one would
  // make a file wherever it points) and never waiting on a FIFO.
  const std::string path = join(folder, kLockName);
  Handle fd = kNoHandle;
  FileInfo info;
  int err = open_regular(path, O_RDONLY | O_NOFOLLOW | O_CREAT, fd, info);
  if (err == EACCES || err == EROFS) {
    // It may be there already, in a folder this user cannot write.
    const int made = err;
    err = open_regular(path, O_RDONLY | O_NOFOLLOW, fd, info);
    if (err == ENOENT) return made;
  }
  // O_NOFOLLOW's answer to a link (ELOOP; EMLINK on some BSDs).
  if ((err == ELOOP || err == EMLINK) && look(path, info) == 0 &&
      info.kind == Kind::link)
    return kNotRegular;
  if (err) return err;
  if (retried([&] {
        return flock(fd_of(fd), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
      }) != 0)
    err = errno == EWOULDBLOCK ? EWOULDBLOCK : os_error();
  return kept(fd_of(fd), err, h_);
}

void FolderLock::release() {
  if (h_ == kNoHandle) return;
  close(fd_of(h_));  // closing the last descriptor unlocks
  h_ = kNoHandle;
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string full_path(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? std::string(real) : std::string();
}

void set_program_name(const char* name) { started_as = name ? name : ""; }

bool is_help_switch(const std::string&) { return false; }

// The system's own answer first; else (no such call, /proc not mounted)
// the name the program was started by.
std::string program_path() {
  char exe[PATH_MAX] = "";
#if VARNIKO_HAVE_PROC_SELF_EXE
  // A real path already.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) return std::string(exe, static_cast<std::size_t>(n));
#elif VARNIKO_HAVE_NSGETEXECUTABLEPATH
  std::uint32_t size = sizeof exe;
  if (_NSGetExecutablePath(exe, &size) != 0) exe[0] = '\0';
#elif VARNIKO_HAVE_KERN_PROC_PATHNAME
#ifdef __NetBSD__
  int mib[] = {CTL_KERN, KERN_PROC_ARGS, -1, KERN_PROC_PATHNAME};
#else
  int mib[] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
#endif
  std::size_t size = sizeof exe;
  if (sysctl(mib, 4, exe, &size, nullptr, 0) != 0) exe[0] = '\0';
#endif
  // full_path("") is empty.
  const std::string real = full_path(exe);
  return real.empty() ? path_from_name(started_as) : real;
}

std::string copy_command(const std::string& from, const std::string& to) {
  return "cp " + quoted(from) + " " + quoted(to);
}

}  // namespace sys
