/* The floor of varniko --make-lists: the least a program can do to make
 * the same lists in the game folder, crash-safe as varniko is. It reads
 * DATA/firstnames.txt once, whole, checks the count and the CRC-32 (zlib)
 * its head gives, sums each name's boys and girls over the years of birth
 * and keeps the names of at least 80% boys (boys >= 4 * girls, boys > 0),
 * ranked by boys, most first, ties in byte order (the file's order), the
 * first 3839; plain, they go one line each in byte order; --weighted, each
 * gets max(1, floor(b * 30000 / B)) lines, B the births of the whole
 * ranking, and the rarest are left out until the list fits in 30000 lines.
 * Without --season or --weighted, DATA/NAMESL.NEW is read, checked (CR LF,
 * at most 14 printable ASCII characters, byte order, at most 30000 lines)
 * and made the game's NAMESL.NEW too.
 *   minimal_makelists DATA [--season YEAR] [--weighted]   (in the game folder)
 * --season YEAR takes the boys born YEAR-27 to YEAR-18, else 1960 to 2005.
 * Each list is written to working.tmp (working.tm2), synced, the list
 * before linked to NAMESF.OLD (NAMESL.OLD); with two lists a record,
 * working.chg, is synced with the folder before the renames and removed
 * after them, so that a crash leaves both lists old or both new. Linux
 * only; built for benchmarks.
 */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#define RANKED 3839
#define MOST_LINES 30000
#define LAST_WIDTH 14

static void die(const char* what) {
  perror(what);
  exit(1);
}
static void fail(const char* what) {
  fprintf(stderr, "minimal_makelists: %s\n", what);
  exit(1);
}

/* The whole file, NUL-terminated, in one read. */
static char* slurp(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) die(path);
  char* text = malloc((size_t)st.st_size + 1);
  if (!text) die("malloc");
  size_t got = 0;
  while (got < (size_t)st.st_size) {
    ssize_t n = read(fd, text + got, (size_t)st.st_size - got);
    if (n <= 0) die(path);
    got += (size_t)n;
  }
  close(fd);
  text[got] = 0;
  *size = got;
  return text;
}

typedef struct {
  uint64_t boys;
  uint32_t name; /* its index in the file */
} Ranked;

static int by_births(const void* a, const void* b) {
  const Ranked *x = a, *y = b;
  if (x->boys != y->boys) return x->boys > y->boys ? -1 : 1;
  return x->name < y->name ? -1 : 1;
}

static uint32_t number(const char** p) {
  uint32_t v = 0;
  while (**p >= '0' && **p <= '9') v = v * 10 + (uint32_t)(*(*p)++ - '0');
  return v;
}

/* The head's last line, "# LINES lines follow, CRC-32 XXXXXXXX": its
 * count and CRC; *body the first byte after it. */
static void read_head(const char* text, const char* end, size_t* lines,
                      uint32_t* crc, const char** body) {
  static const char mid[] = " lines follow, CRC-32 ";
  const char* p = text;
  while (p < end && *p == '#') {
    const char* lf = memchr(p, '\n', (size_t)(end - p));
    if (!lf) break;
    const char* q = p + 2;
    if (p[1] == ' ' && q[0] >= '0' && q[0] <= '9') {
      size_t n = number(&q);
      if (strncmp(q, mid, sizeof mid - 1) == 0 && lf - (q + sizeof mid - 1) == 8) {
        *lines = n;
        *crc = (uint32_t)strtoul(q + sizeof mid - 1, NULL, 16);
        *body = lf + 1;
        return;
      }
    }
    p = lf + 1;
  }
  fail("firstnames.txt: no head line with the count and CRC-32");
}

/* Writes n bytes to a new file and syncs it. */
static void write_synced(const char* path, const char* bytes, size_t n) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) die(path);
  while (n > 0) {
    ssize_t w = write(fd, bytes, n);
    if (w <= 0) die(path);
    bytes += w;
    n -= (size_t)w;
  }
  if (fsync(fd) != 0) die(path);
  close(fd);
}

static void sync_folder(void) {
  int fd = open(".", O_RDONLY | O_DIRECTORY);
  if (fd < 0 || fsync(fd) != 0) die("folder");
  close(fd);
}

/* The startup NAMESL.NEW as varniko takes it: lines in CR LF of 1 to 14
 * printable ASCII characters, in byte order, at most 30000. */
static void check_last(const char* text, size_t size) {
  const char *p = text, *end = text + size, *prev = NULL;
  size_t prev_len = 0, lines = 0;
  if (size == 0) fail("NAMESL.NEW: no names");
  while (p < end) {
    const char* lf = memchr(p, '\n', (size_t)(end - p));
    if (!lf || lf == p || lf[-1] != '\r') fail("NAMESL.NEW: not CR LF");
    size_t len = (size_t)(lf - 1 - p);
    if (len == 0 || len > LAST_WIDTH) fail("NAMESL.NEW: blank or too wide");
    for (size_t k = 0; k < len; ++k)
      if (p[k] < '!' || p[k] > '~') fail("NAMESL.NEW: not printable ASCII");
    if (prev) {
      int c = memcmp(prev, p, len < prev_len ? len : prev_len);
      if (c > 0 || (c == 0 && prev_len >= len)) fail("NAMESL.NEW: not in byte order");
    }
    if (++lines > MOST_LINES) fail("NAMESL.NEW: past 30000 lines");
    prev = p;
    prev_len = len;
    p = lf + 1;
  }
}

int main(int argc, char** argv) {
  int from = 1960, to = 2005, weighted = 0;
  if (argc < 2) fail("usage: minimal_makelists DATA [--season YEAR] [--weighted]");
  for (int k = 2; k < argc; ++k) {
    if (strcmp(argv[k], "--weighted") == 0) {
      weighted = 1;
    } else if (strcmp(argv[k], "--season") == 0 && k + 1 < argc) {
      int year = atoi(argv[++k]);
      from = year - 27;
      to = year - 18;
    } else {
      fail("usage: minimal_makelists DATA [--season YEAR] [--weighted]");
    }
  }
  const int both = argc == 2; /* both lists: no season, not weighted */
  char path[4096];
  snprintf(path, sizeof path, "%s/firstnames.txt", argv[1]);
  size_t size;
  char* text = slurp(path, &size);
  const char *end = text + size, *body;
  size_t count;
  uint32_t crc;
  read_head(text, end, &count, &crc, &body);
  if (crc32(0, (const unsigned char*)body, (uInt)(end - body)) != crc)
    fail("firstnames.txt: the CRC-32 differs");

  /* Each name: where it starts and its length; its boys where it ranks. */
  const char** name = malloc(count * sizeof *name);
  unsigned char* len = malloc(count);
  Ranked* ranked = malloc(count * sizeof *ranked);
  if (!name || !len || !ranked) die("malloc");
  size_t names = 0, candidates = 0;
  for (const char* p = body; p < end; ++names) {
    if (names == count) fail("firstnames.txt: more lines than its head gives");
    const char* q = p;
    while (*q != ' ' && *q != '\n' && *q) ++q;
    name[names] = p;
    len[names] = (unsigned char)(q - p);
    ++q;
    uint64_t boys = 0, girls = 0;
    for (int year = (int)number(&q); year <= to && *q == ' '; ++year) {
      ++q;
      uint32_t b = number(&q), g = 0;
      if (*q == '/') ++q, g = number(&q);
      if (year >= from) boys += b, girls += g;
    }
    if (boys > 0 && boys >= 4 * girls) ranked[candidates++] = (Ranked){boys, (uint32_t)names};
    p = memchr(q, '\n', (size_t)(end - q));
    if (!p) fail("firstnames.txt: cut short");
    ++p;
  }
  if (names != count) fail("firstnames.txt: fewer lines than its head gives");
  if (candidates == 0) fail("no first names of boys born in those years");
  qsort(ranked, candidates, sizeof *ranked, by_births);
  size_t kept = candidates < RANKED ? candidates : RANKED;

  /* The lines of each name, in the file's order. */
  uint32_t* copies = calloc(count, sizeof *copies);
  if (!copies) die("calloc");
  size_t bytes = 0;
  if (weighted) {
    uint64_t total = 0, lines = 0;
    for (size_t k = 0; k < kept; ++k) total += ranked[k].boys;
    uint64_t* share = malloc(kept * sizeof *share);
    if (!share) die("malloc");
    for (size_t k = 0; k < kept; ++k) {
      share[k] = ranked[k].boys * MOST_LINES / total;
      if (share[k] == 0) share[k] = 1;
      lines += share[k];
    }
    while (lines > MOST_LINES) lines -= share[--kept];
    for (size_t k = 0; k < kept; ++k) copies[ranked[k].name] = (uint32_t)share[k];
    free(share);
  } else {
    for (size_t k = 0; k < kept; ++k) copies[ranked[k].name] = 1;
  }
  for (size_t k = 0; k < count; ++k) bytes += copies[k] * ((size_t)len[k] + 2);
  char* out = malloc(bytes);
  if (!out) die("malloc");
  char* w = out;
  for (size_t k = 0; k < count; ++k)
    for (uint32_t c = 0; c < copies[k]; ++c) {
      memcpy(w, name[k], len[k]);
      w += len[k];
      *w++ = '\r';
      *w++ = '\n';
    }
  free(text);

  char* last = NULL;
  size_t last_size = 0;
  if (both) {
    snprintf(path, sizeof path, "%s/NAMESL.NEW", argv[1]);
    last = slurp(path, &last_size);
    check_last(last, last_size);
  }

  write_synced("working.tmp", out, bytes);
  if (both) write_synced("working.tm2", last, last_size);
  if (access("NAMESF.NEW", F_OK) == 0 && link("NAMESF.NEW", "NAMESF.OLD") != 0)
    die("NAMESF.OLD");
  if (both && access("NAMESL.NEW", F_OK) == 0 && link("NAMESL.NEW", "NAMESL.OLD") != 0)
    die("NAMESL.OLD");
  if (both) {
    static const char record[] = "working.tmp NAMESF.NEW\nworking.tm2 NAMESL.NEW\n";
    write_synced("working.chg", record, sizeof record - 1);
  }
  sync_folder();
  if (rename("working.tmp", "NAMESF.NEW") != 0) die("NAMESF.NEW");
  if (both && rename("working.tm2", "NAMESL.NEW") != 0) die("NAMESL.NEW");
  sync_folder();
  if (both) {
    if (unlink("working.chg") != 0) die("working.chg");
    sync_folder();
  }
  printf("Made NAMESF.NEW (%zu first names)%s.\n", kept, both ? " and NAMESL.NEW" : "");
  free(out);
  free(last);
  free(copies);
  free(ranked);
  free(len);
  free(name);
  return 0;
}
