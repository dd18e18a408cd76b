/* The floor of a merge: the list copied in blocks with the typed names
 * put in their places, the copy synced and renamed over the list; the same
 * list bytes as varniko's merge of the same names.
 *   minimal_merge LIST NAME...
 * The names come as the list stores them, in byte order, none already in
 * the list; the old lines end in CR LF. Built for benchmarks.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define BUF 65536

static char in[BUF], out[BUF + 64];
static size_t used;
static int dst;

static void die(const char* what) {
  perror(what);
  exit(255);
}

static void put(const char* p, size_t n) {
  if (used + n > sizeof out) {
    if (write(dst, out, used) != (ssize_t)used) die("write");
    used = 0;
  }
  if (n > sizeof out) {
    if (write(dst, p, n) != (ssize_t)n) die("write");
    return;
  }
  memcpy(out + used, p, n);
  used += n;
}

/* name + "\n" against body + "\n", in unsigned byte order. */
static int compare(const char* name, const char* body, size_t blen) {
  size_t nlen = strlen(name);
  for (size_t k = 0; k <= nlen && k <= blen; ++k) {
    unsigned char x = k < nlen ? (unsigned char)name[k] : '\n';
    unsigned char y = k < blen ? (unsigned char)body[k] : '\n';
    if (x != y) return x < y ? -1 : 1;
  }
  return nlen < blen ? -1 : nlen > blen ? 1 : 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* list = argv[1];
  char** name = argv + 2;
  int src = open(list, O_RDONLY);
  dst = open("working.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (src < 0 || dst < 0) die(list);
  size_t have = 0;
  ssize_t n;
  while ((n = read(src, in + have, BUF - have)) > 0) {
    size_t end = have + (size_t)n, at = 0, done = 0;
    while (*name) {
      char* lf = memchr(in + at, '\n', end - at);
      if (!lf) break;
      size_t blen = (size_t)(lf - in) - at;
      if (blen > 0 && in[at + blen - 1] == '\r') --blen;
      while (*name && compare(*name, in + at, blen) < 0) {
        put(in + done, at - done);
        done = at;
        put(*name, strlen(*name));
        put("\r\n", 2);
        ++name;
      }
      at = (size_t)(lf - in) + 1;
    }
    if (!*name) at = end;
    put(in + done, at - done);
    have = end - at;
    memmove(in, in + at, have);
  }
  if (n < 0) die("read");
  put(in, have);
  for (; *name; ++name) {
    put(*name, strlen(*name));
    put("\r\n", 2);
  }
  if (write(dst, out, used) != (ssize_t)used || fsync(dst) != 0) die("sync");
  close(dst);
  close(src);
  if (rename("working.tmp", list) != 0) die("rename");
  return 0;
}
