// Fails chosen system calls of the program under test, so that the tests
// can reach error paths that a real system reaches only by bad luck (a
// rename that fails after a write that failed), and counts the calls a
// run makes, so that a test can fail each of them in turn. Preloaded with
// LD_PRELOAD.
//
// VARNIKO_FAIL lists the calls to fail, comma-separated, each as
//   CALL:TEXT[#N[+]][:ERRNO]
// A call of kind CALL fails when the path it names contains TEXT (the
// path made absolute from the current folder; the last path for link and
// rename: where the name goes; the open file's or folder's path for calls
// on a descriptor). Without #N every such call fails; with #N only the
// Nth of them (counted from 1, for this rule alone), with #N+ the Nth and
// every one after it. ERRNO is the error given (a name such as ENOSPC, or
// a number); EIO when left out. KILL in its place kills the program
// (SIGKILL) at that call, before it is made: a kill at a fixed moment.
// Every other call goes through.
//
// The kinds of call, and the functions each stands for:
//   open       open, openat, creat, mkstemp (the path is the pattern)
//   read       read, pread                  (pread: pread alone)
//   write      write, pwrite                (pwrite: pwrite alone)
//   fsync      fsync, fdatasync on a file
//   dirsync    fsync, fdatasync on a folder
//   rename     rename, renameat, renameat2
//   link       link, linkat
//   unlink     unlink, unlinkat
//   truncate   ftruncate, truncate
//   fallocate  fallocate, posix_fallocate
//   list       opendir, fdopendir, readdir  (a folder's listing;
//              opendir: its start alone, readdir: midway alone)
//   stat       stat, lstat, fstat, fstatat, statx, statvfs, fstatvfs
//   access     access, faccessat
//   lock       flock
//   chmod      chmod, fchmod
//   seek       lseek
//   close      close (the descriptor is closed, then the error given,
//              as a network file system may do)
// A failed readdir returns NULL with errno set, as at an I/O error.
//
// VARNIKO_COUNT lists calls to count, in the same form (CALL:TEXT; CALL
// may be * for every kind, counted apart); at the end of the run one line
// "CALL:TEXT COUNT" for each (each kind of a *) is appended to the file
// VARNIKO_COUNT_FILE. VARNIKO_TRACE names a file that gets, as they
// happen, one line for each call counted or failed:
//   CALL #K FUNCTION PATH [failed ERRNO]
// (K: the call's number among those its rule matched).
//
// VARNIKO_FAIL_ALLOC=MIN:N fails the Nth allocation (malloc, calloc,
// realloc) of MIN bytes or more, as a system out of memory does, and says
// so on standard error ("varniko-inject: ..."), so that a test can tell
// when a run no longer reaches the Nth.
//
// VARNIKO_STOP lists calls, in the same form (CALL:TEXT[#N[+]]), before
// which the process stops itself (SIGSTOP), so that a test that waits for
// the stop can change files at that very moment and then let it go on
// (SIGCONT).
//
// VARNIKO_SLOW lists writes to slow down, in the same form (write:TEXT):
// each sleeps VARNIKO_SLOW_MS milliseconds (50 when unset) before and
// after the call, so that a kill from outside lands between writes.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The library's own allocations (its rules, the paths it makes) are never
// failed nor counted: each of its functions that allocates holds this.
int inside = 0;
struct Inside {
  Inside() { ++inside; }
  ~Inside() { --inside; }
};

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

enum Kind {
  k_open,
  k_read,
  k_write,
  k_fsync,
  k_dirsync,
  k_rename,
  k_link,
  k_unlink,
  k_truncate,
  k_fallocate,
  k_list,
  k_stat,
  k_access,
  k_lock,
  k_chmod,
  k_seek,
  k_close,
  kKinds
};
const char* const kKindName[kKinds] = {
    "open",   "read",   "write",    "fsync",     "dirsync", "rename",
    "link",   "unlink", "truncate", "fallocate", "list",    "stat",
    "access", "lock",   "chmod",    "seek",      "close"};

struct ErrnoName {
  const char* name;
  int value;
};
const ErrnoName kErrnos[] = {
    {"EIO", EIO},
    {"ENOSPC", ENOSPC},
    {"EDQUOT", EDQUOT},
    {"EACCES", EACCES},
    {"EPERM", EPERM},
    {"EROFS", EROFS},
    {"ENOENT", ENOENT},
    {"EEXIST", EEXIST},
    {"EINTR", EINTR},
    {"EAGAIN", EAGAIN},
    {"ENOMEM", ENOMEM},
    {"EFBIG", EFBIG},
    {"EBADF", EBADF},
    {"EINVAL", EINVAL},
    {"ENOTDIR", ENOTDIR},
    {"EISDIR", EISDIR},
    {"ELOOP", ELOOP},
    {"EMFILE", EMFILE},
    {"ENFILE", ENFILE},
    {"EXDEV", EXDEV},
    {"EBUSY", EBUSY},
    {"ESTALE", ESTALE},
    {"ENOSYS", ENOSYS},
    {"EOPNOTSUPP", EOPNOTSUPP},
    {"ENAMETOOLONG", ENAMETOOLONG},
};

// What KILL stands for among the errnos: no error, the end of the run.
constexpr int kKill = 1 << 20;

const char* errno_name(int err) {
  if (err == kKill) return "KILL";
  for (const ErrnoName& e : kErrnos)
    if (e.value == err) return e.name;
  return "?";
}

// -1 when text is no errno.
int parse_errno(const std::string& text) {
  if (text == "KILL") return kKill;
  for (const ErrnoName& e : kErrnos)
    if (text == e.name) return e.value;
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return atoi(text.c_str());
}

struct Rule {
  std::string call;  // a kind, "pwrite", "pread" or "*"
  std::string text;
  long nth = 0;     // 0: every matching call
  bool on = false;  // #N+: the Nth and every one after
  int err = EIO;
  long count[kKinds] = {};  // matching calls so far, by kind
};

// CALL:TEXT[#N[+]][:ERRNO]; false when there is no CALL.
bool parse_rule(const std::string& s, Rule& r) {
  std::size_t colon = s.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  r.call = s.substr(0, colon);
  std::string rest = s.substr(colon + 1);
  std::size_t last = rest.rfind(':');
  if (last != std::string::npos) {
    int err = parse_errno(rest.substr(last + 1));
    if (err > 0) {
      r.err = err;
      rest.resize(last);
    }
  }
  std::size_t hash = rest.rfind('#');
  if (hash != std::string::npos) {
    std::string n = rest.substr(hash + 1);
    bool on = !n.empty() && n.back() == '+';
    if (on) n.pop_back();
    if (!n.empty() && n.find_first_not_of("0123456789") == std::string::npos) {
      r.nth = atol(n.c_str());
      r.on = on;
      rest.resize(hash);
    }
  }
  r.text = rest;
  return true;
}

std::vector<Rule> parse_rules(const char* var) {
  std::vector<Rule> rules;
  const char* env = getenv(var);
  if (!env) return rules;
  std::string all(env);
  std::size_t at = 0;
  while (at <= all.size()) {
    std::size_t end = all.find(',', at);
    if (end == std::string::npos) end = all.size();
    Rule r;
    if (parse_rule(all.substr(at, end - at), r)) rules.push_back(r);
    at = end + 1;
  }
  return rules;
}

struct State {
  std::vector<Rule> fail, count, slow, stop;
  bool any = false;  // rules to fail, count or stop at
  int trace = -1;
};

State& state() {
  Inside self;
  static State* s = [] {
    State* st = new State;
    st->fail = parse_rules("VARNIKO_FAIL");
    st->count = parse_rules("VARNIKO_COUNT");
    st->slow = parse_rules("VARNIKO_SLOW");
    st->stop = parse_rules("VARNIKO_STOP");
    st->any = !st->fail.empty() || !st->count.empty() || !st->stop.empty();
    if (const char* t = getenv("VARNIKO_TRACE"))
      st->trace = next<int (*)(const char*, int, ...)>("open")(
          t, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    return st;
  }();
  return *s;
}

bool matches(const Rule& r, Kind k, const char* fn, const std::string& path) {
  bool call = r.call == "*" || r.call == kKindName[k] ||
              (r.call == "pwrite" && strncmp(fn, "pwrite", 6) == 0) ||
              (r.call == "pread" && strncmp(fn, "pread", 5) == 0) ||
              (r.call == "opendir" && strcmp(fn, "opendir") == 0) ||
              (r.call == "readdir" && strncmp(fn, "readdir", 7) == 0);
  return call && path.find(r.text) != std::string::npos;
}

void trace(Kind k, long n, const char* fn, const std::string& path, int err) {
  State& s = state();
  if (s.trace < 0) return;
  std::string line = std::string(kKindName[k]) + " #" + std::to_string(n) +
                     " " + fn + " " + path;
  if (err) line += std::string(" failed ") + errno_name(err);
  line += "\n";
  next<ssize_t (*)(int, const void*, size_t)>("write")(s.trace, line.data(),
                                                       line.size());
}

// The path of an open descriptor ("" when it has none).
std::string fd_path(int fd) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return "";
  path[n] = '\0';
  return path;
}

// path made absolute: from the folder of dirfd, or the current one.
std::string absolute(const char* path, int dirfd = AT_FDCWD) {
  if (!path) return "";
  if (path[0] == '/') return path;
  std::string base;
  if (dirfd == AT_FDCWD) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) base = cwd;
  } else {
    base = fd_path(dirfd);
  }
  if (!*path || strcmp(path, ".") == 0) return base;
  return base + "/" + path;
}

// Counts a call of kind k by fn on path; the errno to fail it with, or 0.
int fault(Kind k, const char* fn, const std::string& path) {
  State& s = state();
  int err = 0;
  for (Rule& r : s.count)
    if (matches(r, k, fn, path)) trace(k, ++r.count[k], fn, path, 0);
  for (Rule& r : s.stop) {
    if (!matches(r, k, fn, path)) continue;
    long n = ++r.count[k];
    if (r.nth == 0 || n == r.nth || (r.on && n > r.nth)) raise(SIGSTOP);
  }
  for (Rule& r : s.fail) {
    if (!matches(r, k, fn, path)) continue;
    long n = ++r.count[k];
    if (r.nth == 0 || n == r.nth || (r.on && n > r.nth)) {
      if (!err) trace(k, n, fn, path, r.err);
      if (!err) err = r.err;
    }
  }
  if (err == kKill) raise(SIGKILL);
  return err;
}

int fault_path(Kind k, const char* fn, const char* path, int dirfd = AT_FDCWD) {
  Inside self;
  if (!state().any) return 0;
  return fault(k, fn, absolute(path, dirfd));
}

int fault_fd(Kind k, const char* fn, int fd) {
  Inside self;
  if (!state().any) return 0;
  return fault(k, fn, fd_path(fd));
}

// fsync or dirsync, by what fd is open on.
Kind sync_kind(int fd) {
  struct stat st;
  if (next<int (*)(int, struct stat*)>("fstat")(fd, &st) == 0 &&
      S_ISDIR(st.st_mode))
    return k_dirsync;
  return k_fsync;
}

// The count lines, at the end of the run.
struct CountReport {
  ~CountReport() {
    Inside self;
    const char* file = getenv("VARNIKO_COUNT_FILE");
    State& s = state();
    if (!file || s.count.empty()) return;
    std::string out;
    for (const Rule& r : s.count)
      for (int k = 0; k < kKinds; ++k) {
        if (r.call != "*" && r.call != kKindName[k] &&
            !(k == k_write && r.call == "pwrite") &&
            !(k == k_read && r.call == "pread"))
          continue;
        out += (r.call == "*" ? kKindName[k] : r.call) + ":" + r.text + " " +
               std::to_string(r.count[k]) + "\n";
      }
    int fd = next<int (*)(const char*, int, ...)>("open")(
        file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    next<ssize_t (*)(int, const void*, size_t)>("write")(fd, out.data(),
                                                         out.size());
    next<int (*)(int)>("close")(fd);
  }
} count_report;

// Sleeps when writes to fd are to be slow.
void slow(int fd) {
  Inside self;
  State& s = state();
  if (s.slow.empty()) return;
  std::string path = fd_path(fd);
  bool listed = false;
  for (const Rule& r : s.slow)
    listed =
        listed || (r.call == "write" && path.find(r.text) != std::string::npos);
  if (!listed) return;
  const char* ms = getenv("VARNIKO_SLOW_MS");
  usleep(static_cast<useconds_t>((ms ? atoi(ms) : 50) * 1000));
}

// Runs a write between two sleeps when it is to be slow.
template <class F>
ssize_t slowed(int fd, F call) {
  slow(fd);
  ssize_t r = call();
  slow(fd);
  return r;
}

mode_t mode_arg(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
}

// Whether this allocation of n bytes is the one VARNIKO_FAIL_ALLOC names.
bool failing_alloc(size_t n) {
  static long min = -1, nth = 0, seen = 0;
  if (min < 0) {
    const char* rule = getenv("VARNIKO_FAIL_ALLOC");
    char* end = nullptr;
    min = rule ? strtol(rule, &end, 10) : 0;
    if (rule && *end == ':') nth = strtol(end + 1, nullptr, 10);
  }
  if (inside || nth <= 0 || n < static_cast<size_t>(min) || ++seen != nth)
    return false;
  static const char note[] = "varniko-inject: an allocation failed\n";
  ssize_t ignored = ::write(2, note, sizeof note - 1);
  (void)ignored;
  return true;
}

}  // namespace

// Fails the call with the errno err when it is not 0.
#define FAIL_WITH(err, failed) \
  do {                         \
    if (int e_ = (err)) {      \
      errno = e_;              \
      return failed;           \
    }                          \
  } while (0)
#define FAIL_IF(err) FAIL_WITH(err, -1)

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

extern "C" {

// --- allocations
// ----------------------------------------------------------------

void* malloc(size_t n) {
  if (failing_alloc(n)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(n);
}

void* calloc(size_t k, size_t n) {
  if (n && k <= static_cast<size_t>(-1) / n && failing_alloc(k * n)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(k, n);
}

void* realloc(void* p, size_t n) {
  if (failing_alloc(n)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(p, n);
}

// --- open --------------------------------------------------------------------

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  FAIL_IF(fault_path(k_open, "open", path));
  return next<int (*)(const char*, int, mode_t)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  FAIL_IF(fault_path(k_open, "open64", path));
  return next<int (*)(const char*, int, mode_t)>("open64")(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  FAIL_IF(fault_path(k_open, "openat", path, dirfd));
  return next<int (*)(int, const char*, int, mode_t)>("openat")(dirfd, path,
                                                                flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  FAIL_IF(fault_path(k_open, "openat64", path, dirfd));
  return next<int (*)(int, const char*, int, mode_t)>("openat64")(dirfd, path,
                                                                  flags, mode);
}

int creat(const char* path, mode_t mode) {
  FAIL_IF(fault_path(k_open, "creat", path));
  return next<int (*)(const char*, mode_t)>("creat")(path, mode);
}

int mkstemp(char* pattern) {
  FAIL_IF(fault_path(k_open, "mkstemp", pattern));
  return next<int (*)(char*)>("mkstemp")(pattern);
}

int mkostemp(char* pattern, int flags) {
  FAIL_IF(fault_path(k_open, "mkostemp", pattern));
  return next<int (*)(char*, int)>("mkostemp")(pattern, flags);
}

// --- read and write ----------------------------------------------------------

ssize_t read(int fd, void* buf, size_t n) {
  FAIL_IF(fault_fd(k_read, "read", fd));
  return next<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, n);
}

ssize_t pread(int fd, void* buf, size_t n, off_t at) {
  FAIL_IF(fault_fd(k_read, "pread", fd));
  return next<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buf, n, at);
}

ssize_t pread64(int fd, void* buf, size_t n, off_t at) {
  FAIL_IF(fault_fd(k_read, "pread64", fd));
  return next<ssize_t (*)(int, void*, size_t, off_t)>("pread64")(fd, buf, n,
                                                                 at);
}

ssize_t write(int fd, const void* buf, size_t n) {
  FAIL_IF(fault_fd(k_write, "write", fd));
  return slowed(fd, [&] {
    return next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, n);
  });
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  FAIL_IF(fault_fd(k_write, "pwrite", fd));
  return slowed(fd, [&] {
    return next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, buf,
                                                                        n, at);
  });
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
  FAIL_IF(fault_fd(k_write, "pwrite64", fd));
  return slowed(fd, [&] {
    return next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64")(
        fd, buf, n, at);
  });
}

// --- syncs -------------------------------------------------------------------

int fsync(int fd) {
  if (state().any) FAIL_IF(fault_fd(sync_kind(fd), "fsync", fd));
  return next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
  if (state().any) FAIL_IF(fault_fd(sync_kind(fd), "fdatasync", fd));
  return next<int (*)(int)>("fdatasync")(fd);
}

// --- names -------------------------------------------------------------------

int link(const char* from, const char* to) {
  FAIL_IF(fault_path(k_link, "link", to));
  return next<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int fromdir, const char* from, int todir, const char* to,
           int flags) {
  FAIL_IF(fault_path(k_link, "linkat", to, todir));
  return next<int (*)(int, const char*, int, const char*, int)>("linkat")(
      fromdir, from, todir, to, flags);
}

int rename(const char* from, const char* to) {
  FAIL_IF(fault_path(k_rename, "rename", to));
  return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromdir, const char* from, int todir, const char* to) {
  FAIL_IF(fault_path(k_rename, "renameat", to, todir));
  return next<int (*)(int, const char*, int, const char*)>("renameat")(
      fromdir, from, todir, to);
}

int renameat2(int fromdir, const char* from, int todir, const char* to,
              unsigned flags) {
  FAIL_IF(fault_path(k_rename, "renameat2", to, todir));
  return next<int (*)(int, const char*, int, const char*, unsigned)>(
      "renameat2")(fromdir, from, todir, to, flags);
}

int unlink(const char* path) {
  FAIL_IF(fault_path(k_unlink, "unlink", path));
  return next<int (*)(const char*)>("unlink")(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
  FAIL_IF(fault_path(k_unlink, "unlinkat", path, dirfd));
  return next<int (*)(int, const char*, int)>("unlinkat")(dirfd, path, flags);
}

// --- size --------------------------------------------------------------------

int ftruncate(int fd, off_t size) {
  FAIL_IF(fault_fd(k_truncate, "ftruncate", fd));
  return next<int (*)(int, off_t)>("ftruncate")(fd, size);
}

int ftruncate64(int fd, off_t size) {
  FAIL_IF(fault_fd(k_truncate, "ftruncate64", fd));
  return next<int (*)(int, off_t)>("ftruncate64")(fd, size);
}

int truncate(const char* path, off_t size) {
  FAIL_IF(fault_path(k_truncate, "truncate", path));
  return next<int (*)(const char*, off_t)>("truncate")(path, size);
}

int fallocate(int fd, int mode, off_t at, off_t n) {
  FAIL_IF(fault_fd(k_fallocate, "fallocate", fd));
  return next<int (*)(int, int, off_t, off_t)>("fallocate")(fd, mode, at, n);
}

int fallocate64(int fd, int mode, off_t at, off_t n) {
  FAIL_IF(fault_fd(k_fallocate, "fallocate64", fd));
  return next<int (*)(int, int, off_t, off_t)>("fallocate64")(fd, mode, at, n);
}

// posix_fallocate returns the error rather than setting errno.
int posix_fallocate(int fd, off_t at, off_t n) {
  if (int err = fault_fd(k_fallocate, "posix_fallocate", fd)) return err;
  return next<int (*)(int, off_t, off_t)>("posix_fallocate")(fd, at, n);
}

// --- a folder's listing ------------------------------------------------------

DIR* opendir(const char* path) {
  FAIL_WITH(fault_path(k_list, "opendir", path), nullptr);
  return next<DIR* (*)(const char*)>("opendir")(path);
}

DIR* fdopendir(int fd) {
  FAIL_WITH(fault_fd(k_list, "fdopendir", fd), nullptr);
  return next<DIR* (*)(int)>("fdopendir")(fd);
}

struct dirent* readdir(DIR* dir) {
  FAIL_WITH(fault_fd(k_list, "readdir", dirfd(dir)), nullptr);
  return next<struct dirent* (*)(DIR*)>("readdir")(dir);
}

struct dirent64* readdir64(DIR* dir) {
  FAIL_WITH(fault_fd(k_list, "readdir64", dirfd(dir)), nullptr);
  return next<struct dirent64* (*)(DIR*)>("readdir64")(dir);
}

// --- stat and access ---------------------------------------------------------

int stat(const char* path, struct stat* st) {
  FAIL_IF(fault_path(k_stat, "stat", path));
  return next<int (*)(const char*, struct stat*)>("stat")(path, st);
}

int lstat(const char* path, struct stat* st) {
  FAIL_IF(fault_path(k_stat, "lstat", path));
  return next<int (*)(const char*, struct stat*)>("lstat")(path, st);
}

int fstat(int fd, struct stat* st) {
  FAIL_IF(fault_fd(k_stat, "fstat", fd));
  return next<int (*)(int, struct stat*)>("fstat")(fd, st);
}

int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  if (!*path && (flags & AT_EMPTY_PATH))
    FAIL_IF(fault_fd(k_stat, "fstatat", dirfd));
  else
    FAIL_IF(fault_path(k_stat, "fstatat", path, dirfd));
  return next<int (*)(int, const char*, struct stat*, int)>("fstatat")(
      dirfd, path, st, flags);
}

int stat64(const char* path, struct stat64* st) {
  FAIL_IF(fault_path(k_stat, "stat64", path));
  return next<int (*)(const char*, struct stat64*)>("stat64")(path, st);
}

int lstat64(const char* path, struct stat64* st) {
  FAIL_IF(fault_path(k_stat, "lstat64", path));
  return next<int (*)(const char*, struct stat64*)>("lstat64")(path, st);
}

int fstat64(int fd, struct stat64* st) {
  FAIL_IF(fault_fd(k_stat, "fstat64", fd));
  return next<int (*)(int, struct stat64*)>("fstat64")(fd, st);
}

int statx(int dirfd, const char* path, int flags, unsigned mask,
          struct statx* st) {
  if (!*path && (flags & AT_EMPTY_PATH))
    FAIL_IF(fault_fd(k_stat, "statx", dirfd));
  else
    FAIL_IF(fault_path(k_stat, "statx", path, dirfd));
  return next<int (*)(int, const char*, int, unsigned, struct statx*)>("statx")(
      dirfd, path, flags, mask, st);
}

int statvfs(const char* path, struct statvfs* st) {
  FAIL_IF(fault_path(k_stat, "statvfs", path));
  return next<int (*)(const char*, struct statvfs*)>("statvfs")(path, st);
}

int fstatvfs(int fd, struct statvfs* st) {
  FAIL_IF(fault_fd(k_stat, "fstatvfs", fd));
  return next<int (*)(int, struct statvfs*)>("fstatvfs")(fd, st);
}

int access(const char* path, int how) {
  FAIL_IF(fault_path(k_access, "access", path));
  return next<int (*)(const char*, int)>("access")(path, how);
}

int faccessat(int dirfd, const char* path, int how, int flags) {
  FAIL_IF(fault_path(k_access, "faccessat", path, dirfd));
  return next<int (*)(int, const char*, int, int)>("faccessat")(dirfd, path,
                                                                how, flags);
}

// --- the rest ----------------------------------------------------------------

int flock(int fd, int how) {
  FAIL_IF(fault_fd(k_lock, "flock", fd));
  return next<int (*)(int, int)>("flock")(fd, how);
}

int chmod(const char* path, mode_t mode) {
  FAIL_IF(fault_path(k_chmod, "chmod", path));
  return next<int (*)(const char*, mode_t)>("chmod")(path, mode);
}

int fchmod(int fd, mode_t mode) {
  FAIL_IF(fault_fd(k_chmod, "fchmod", fd));
  return next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

off_t lseek(int fd, off_t at, int whence) {
  FAIL_IF(fault_fd(k_seek, "lseek", fd));
  return next<off_t (*)(int, off_t, int)>("lseek")(fd, at, whence);
}

int close(int fd) {
  int err = state().any ? fault_fd(k_close, "close", fd) : 0;
  int r = next<int (*)(int)>("close")(fd);
  FAIL_IF(err);
  return r;
}

}  // extern "C"
