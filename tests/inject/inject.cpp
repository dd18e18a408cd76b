// Fails chosen system calls of the program under test, so that the tests
// can reach error paths that a real system reaches only by bad luck (a
// rename that fails after a write that failed). Preloaded with LD_PRELOAD;
// VARNIKO_FAIL lists the calls to fail, comma-separated, each as
// CALL:TEXT: the call fails with EIO when the path it names (the last
// path for link and rename: where the name goes; the open file's path for
// calls on a descriptor) contains TEXT. Every other call goes through.
// A folder's listing fails at its start (opendir) or midway (readdir, on
// the folder's full path).
// VARNIKO_FAIL_ALLOC=MIN:N fails the Nth allocation (malloc, calloc,
// realloc) of MIN bytes or more, as a system out of memory does, and says
// so on standard error ("varniko-inject: ..."), so that a test can tell
// when a run no longer reaches the Nth.
// VARNIKO_SLOW lists writes to slow down, in the same form (write:TEXT):
// each sleeps VARNIKO_SLOW_MS milliseconds (50 when unset) before and
// after the call, so that a kill from outside lands between writes.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace {

// Whether the list of rules in the environment variable var names call
// for path.
bool listed(const char* var, const char* call, const char* path) {
  const char* rules = getenv(var);
  if (!rules || !path) return false;
  std::string all(rules);
  std::size_t at = 0;
  while (at <= all.size()) {
    std::size_t end = all.find(',', at);
    if (end == std::string::npos) end = all.size();
    std::string rule = all.substr(at, end - at);
    std::size_t colon = rule.find(':');
    if (colon != std::string::npos && rule.compare(0, colon, call) == 0 &&
        strstr(path, rule.c_str() + colon + 1))
      return true;
    at = end + 1;
  }
  return false;
}

bool failing(const char* call, const char* path) {
  return listed("VARNIKO_FAIL", call, path);
}

bool listed_fd(const char* var, const char* call, int fd) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return false;
  path[n] = '\0';
  return listed(var, call, path);
}

bool failing_fd(const char* call, int fd) {
  return listed_fd("VARNIKO_FAIL", call, fd);
}

// Sleeps when writes to fd are to be slow.
void slow(int fd) {
  if (!getenv("VARNIKO_SLOW") || !listed_fd("VARNIKO_SLOW", "write", fd))
    return;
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

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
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
  if (nth <= 0 || n < static_cast<size_t>(min) || ++seen != nth) return false;
  static const char note[] = "varniko-inject: an allocation failed\n";
  ssize_t ignored = ::write(2, note, sizeof note - 1);
  (void)ignored;
  return true;
}

}  // namespace

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

#define FAIL_IF(cond) \
  do {                \
    if (cond) {       \
      errno = EIO;    \
      return -1;      \
    }                 \
  } while (0)

extern "C" {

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

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & O_CREAT) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  FAIL_IF(failing("open", path));
  return next<int (*)(const char*, int, mode_t)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & O_CREAT) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  FAIL_IF(failing("open", path));
  return next<int (*)(const char*, int, mode_t)>("open64")(path, flags, mode);
}

DIR* opendir(const char* path) {
  if (failing("opendir", path)) {
    errno = EIO;
    return nullptr;
  }
  return next<DIR* (*)(const char*)>("opendir")(path);
}

struct dirent* readdir(DIR* dir) {
  if (failing_fd("readdir", dirfd(dir))) {
    errno = EIO;
    return nullptr;
  }
  return next<struct dirent* (*)(DIR*)>("readdir")(dir);
}

struct dirent64* readdir64(DIR* dir) {
  if (failing_fd("readdir", dirfd(dir))) {
    errno = EIO;
    return nullptr;
  }
  return next<struct dirent64* (*)(DIR*)>("readdir64")(dir);
}

int link(const char* from, const char* to) {
  FAIL_IF(failing("link", to));
  return next<int (*)(const char*, const char*)>("link")(from, to);
}

int rename(const char* from, const char* to) {
  FAIL_IF(failing("rename", to));
  return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat2(int fromdir, const char* from, int todir, const char* to,
              unsigned flags) {
  FAIL_IF(failing("rename", to));
  return next<int (*)(int, const char*, int, const char*, unsigned)>(
      "renameat2")(fromdir, from, todir, to, flags);
}

int unlink(const char* path) {
  FAIL_IF(failing("unlink", path));
  return next<int (*)(const char*)>("unlink")(path);
}

int fsync(int fd) {
  FAIL_IF(failing_fd("fsync", fd));
  return next<int (*)(int)>("fsync")(fd);
}

ssize_t write(int fd, const void* buf, size_t n) {
  FAIL_IF(failing_fd("write", fd));
  return slowed(fd, [&] {
    return next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, n);
  });
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  FAIL_IF(failing_fd("write", fd));
  return slowed(fd, [&] {
    return next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(
        fd, buf, n, at);
  });
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
  FAIL_IF(failing_fd("write", fd));
  return slowed(fd, [&] {
    return next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64")(
        fd, buf, n, at);
  });
}

}  // extern "C"
