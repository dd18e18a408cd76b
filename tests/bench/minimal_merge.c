/* The floors of a merge, crash-safe as varniko's: the new list written
 * to working.tmp, synced, renamed over the list, and the folder synced.
 *   minimal_merge LIST NAME...   the list with the typed names put in
 *                                their places: the same list bytes as
 *                                varniko's merge of the same names;
 *   minimal_merge --copy LIST    the list copied as it is, the least any
 *                                crash-safe rewrite of the list does.
 * The names come as the list stores them, in byte order, none already in
 * the list; the old lines end in CR LF, are in byte order, hold no byte
 * below a line feed, and are shorter than the buffer. The list is read in
 * blocks of 64 KiB, and each block is looked at as a merge must: a Ctrl-Z
 * in it, or a CR not followed by LF, stops the run. Beyond that a block is
 * passed over by one compare: the next name against the block's last whole
 * line; only the block where a name goes is looked at line by line. Built
 * for benchmarks.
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

/* Stops the run at a Ctrl-Z in the n bytes at p, or at a CR that no LF
 * follows (cr_last: the block before ended with a CR). */
static int cr_last;
static void look(const char* p, size_t n) {
  if (n == 0) return;
  if (memchr(p, 0x1A, n)) die("a Ctrl-Z in the list");
  int bad = cr_last && p[0] != '\n';
  for (size_t i = 0; i + 1 < n; ++i) bad |= (p[i] == '\r') & (p[i + 1] != '\n');
  if (bad) die("a CR without its LF in the list");
  cr_last = p[n - 1] == '\r';
}

/* The rest of the list as it is, from the block that holds have bytes
 * (looked at already). */
static void copy_rest(size_t have) {
  put(in, have);
  ssize_t n;
  while ((n = read(src, in, BUF)) > 0) {
    look(in, (size_t)n);
    put(in, (size_t)n);
  }
  if (n < 0) die("read");
  if (cr_last) die("a CR without its LF in the list");
}

/* The length of the line at at without its CR LF. */
static size_t body_length(const char* at, const char* end) {
  return (size_t)((const char*)memchr(at, '\n', (size_t)(end - at)) - at) - 1;
}

static void merge(char** name) {
  size_t nlen = *name ? strlen(*name) : 0;
  size_t have = 0; /* bytes of a line cut by the end of the last block */
  ssize_t n;
  while (*name && (n = read(src, in + have, BUF - have)) > 0) {
    look(in + have, (size_t)n);
    const char* end = in + have + n;
    const char* stop = end; /* the end of the block's whole lines */
    while (stop > in && stop[-1] != '\n') --stop;
    if (stop == in) {
      if ((have += (size_t)n) == BUF) die("a line longer than the buffer");
      continue;
    }
    const char* last = stop - 1; /* the start of its last whole line */
    while (last > in && last[-1] != '\n') --last;
    const size_t last_len = (size_t)(stop - last) - 2;
    const char* done = in; /* written up to here */
    const char* at = in;   /* the start of a line at or before the name's */
    while (*name && compare(*name, nlen, last, last_len) < 0) {
      size_t blen;
      while (compare(*name, nlen, at, blen = body_length(at, stop)) > 0)
        at += blen + 2;
      put_name(done, (size_t)(at - done), *name, nlen);
      done = at;
      if (*++name) nlen = strlen(*name);
    }
    put(done, (size_t)(stop - done));
    have = (size_t)(end - stop);
    memmove(in, stop, have);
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
