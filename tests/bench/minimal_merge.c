/* The floors of a merge, crash-safe as varniko's: the new list written
 * to working.tmp, synced, renamed over the list, and the folder synced.
 *   minimal_merge LIST NAME...   the list with the typed names put in
 *                                their places: the same list bytes as
 *                                varniko's merge of the same names;
 *   minimal_merge --copy LIST    the list copied as it is, the least any
 *                                crash-safe rewrite of the list does.
 * The names come as the list stores them, in byte order, none already in
 * the list; the old lines end in CR LF, hold no byte below a line feed,
 * and are shorter than the buffer. A line is compared with a name by its
 * first byte, or where that is the name's by one memcmp, after one memchr
 * has found its end; once the last name is in, the rest is copied without
 * a look. Built for benchmarks.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#define BUF 65536

static char in[BUF];
static int src, dst;

static void die(const char* what) {
  perror(what);
  exit(255);
}

static void put(const char* p, size_t n) {
  if (n > 0 && write(dst, p, n) != (ssize_t)n) die("write");
}

/* The old lines before a name, then the name as a line. */
static void put_name(const char* run, size_t n, const char* name, size_t len) {
  struct iovec v[3] = {{(void*)run, n}, {(void*)name, len}, {"\r\n", 2}};
  if (writev(dst, v, 3) != (ssize_t)(n + len + 2)) die("write");
}

/* name + "\n" against body + "\n", decided by the first bytes where
 * they differ (as names mostly do), else by memcmp: as no byte is below a
 * line feed, a name that is a start of the body is the smaller. (The CR
 * after a blank body is below every name's first byte too.) */
static int compare(const char* name, size_t nlen, const char* body,
                   size_t blen) {
  unsigned char a = (unsigned char)name[0], b = (unsigned char)body[0];
  if (a != b) return a < b ? -1 : 1;
  int r = memcmp(name, body, nlen < blen ? nlen : blen);
  if (r != 0) return r;
  return nlen < blen ? -1 : nlen > blen ? 1 : 0;
}

/* The rest of the list as it is, from the block that holds have bytes. */
static void copy_rest(size_t have) {
  put(in, have);
  ssize_t n;
  while ((n = read(src, in, BUF)) > 0) put(in, (size_t)n);
  if (n < 0) die("read");
}

static void merge(char** name) {
  size_t nlen = *name ? strlen(*name) : 0;
  size_t have = 0; /* bytes of a line cut by the end of the last block */
  ssize_t n;
  while (*name && (n = read(src, in + have, BUF - have)) > 0) {
    const char* end = in + have + n;
    const char* done = in; /* written up to here */
    const char* at = in;   /* the start of the next line */
    const char* lf;
    while (*name && (lf = memchr(at, '\n', (size_t)(end - at))) != NULL) {
      size_t blen = (size_t)(lf - at) - 1; /* without its CR LF */
      while (*name && compare(*name, nlen, at, blen) < 0) {
        put_name(done, (size_t)(at - done), *name, nlen);
        done = at;
        if (*++name) nlen = strlen(*name);
      }
      at = lf + 1;
    }
    if (!*name) at = end;
    put(done, (size_t)(at - done));
    have = (size_t)(end - at);
    if (have == BUF) die("a line longer than the buffer");
    memmove(in, at, have);
  }
  if (*name && n < 0) die("read");
  if (!*name) {
    copy_rest(have);
    return;
  }
  put(in, have); /* a last line without a line end: none in the lists */
  for (; *name; ++name) put_name(NULL, 0, *name, strlen(*name));
}

int main(int argc, char** argv) {
  int copy = argc > 1 && strcmp(argv[1], "--copy") == 0;
  if (argc < 2 + copy) return 2;
  const char* list = argv[1 + copy];
  src = open(list, O_RDONLY);
  if (src < 0) die(list);
  dst = open("working.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (dst < 0) die("working.tmp");
  if (copy)
    copy_rest(0);
  else
    merge(argv + 2);
  if (fsync(dst) != 0) die("fsync");
  close(dst);
  close(src);
  if (rename("working.tmp", list) != 0) die("rename");
  int folder = open(".", O_RDONLY | O_DIRECTORY);
  if (folder < 0 || fsync(folder) != 0) die("folder");
  close(folder);
  return 0;
}
