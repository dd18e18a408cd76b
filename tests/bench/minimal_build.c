/* The floor of a build: the least a program can do to give the same
 * standard output (keys B then X from the menu) and the same SHELL.VOL
 * bytes as varniko, crash-safe as varniko is. Both tables are formed,
 * then the old table bytes go to a journal of varniko's bytes (the
 * change's length, the CRC-32 of the bytes before the tables, the CRC-32
 * of each 4096-byte piece of the new tables, the old tables, the file's
 * CRC-32; zlib's CRC-32 throughout), synced with its folder; the tables
 * are written and synced, the journal is removed and the folder synced
 * again. SHELL.VOL holds at least the game's 679342 bytes.
 *   minimal_build [--batch] [--seed N] [--nosync]
 * --batch prints what varniko --build prints (the result and the seed)
 * in place of the menu's text; --seed N seeds the draws as varniko
 * --build --seed N does (else the clock, as the menu's B); --nosync
 * leaves out every sync, to count the instructions of the work alone. The lists are read by the DOS rules
 * (CRs dropped, a Ctrl-Z ends the text, pieces of at most 24 characters);
 * names beyond ASCII are not converted. Linux only; built for benchmarks.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#define PIECE 24
#define CAP 65500
#define BUF 65536

static const char kBanner[] =
    "\n\t\tVARNIKO V 1.0"
    "\n\t\t    by the VARNIKO developers, December 2026"
    "\n\t\t    (varniko@example.org, https://varniko.example.org/)"
    "\n---------------------------------------------------------------------"
    "------";
static const char kMenu[] =
    "\n\n?) On-Line Documentation\n"
    "B) Build Files with New Rookie Names\n"
    "F) Make additions to the First Name list\n"
    "L) Make additions to the Last Name list\n"
    "X) Exit\n"
    "\nSelection---===>>>";

static int syncing = 1;
static int batch = 0;

/* The menu's text, which a batch build leaves out. */
static void say(const char* text) {
  if (!batch) fputs(text, stdout);
}

static void die(const char* what) {
  perror(what);
  exit(255);
}

static void sync_fd(int fd) {
  if (syncing && fsync(fd) != 0) die("fsync");
}

static void sync_folder(void) {
  if (!syncing) return;
  int fd = open(".", O_RDONLY | O_DIRECTORY);
  if (fd < 0 || fsync(fd) != 0) die("folder");
  close(fd);
}

/* A list read in blocks, CRs taken out and the text cut at a Ctrl-Z as
 * each block comes in. */
struct Reader {
  int fd, ended;
  size_t pos, end;
  char buf[BUF];
};

static void open_list(struct Reader* r, const char* name) {
  r->fd = open(name, O_RDONLY);
  if (r->fd < 0) die(name);
  r->ended = 0;
  r->pos = r->end = 0;
}

static size_t fill(struct Reader* r) {
  while (r->end - r->pos < PIECE && !r->ended) {
    memmove(r->buf, r->buf + r->pos, r->end - r->pos);
    r->end -= r->pos;
    r->pos = 0;
    ssize_t n = read(r->fd, r->buf + r->end, BUF - r->end);
    if (n < 0) die("read");
    if (n == 0) r->ended = 1;
    char* p = r->buf + r->end;
    char* z = memchr(p, 0x1A, (size_t)n);
    if (z) {
      n = z - p;
      r->ended = 1;
    }
    /* Each CR closed up by a move of the text after it. */
    char* out = memchr(p, '\r', (size_t)n);
    char* stop = p + n;
    if (!out) out = stop;
    for (char* in = out; in < stop;) {
      ++in; /* past the CR */
      char* cr = memchr(in, '\r', (size_t)(stop - in));
      size_t run = (size_t)((cr ? cr : stop) - in);
      memmove(out, in, run);
      out += run;
      in += run;
    }
    r->end = (size_t)(out - r->buf);
  }
  return r->end - r->pos;
}

/* The next piece: up to and including a line feed, at most PIECE
 * characters. Returns its start and sets *len (0 at the end); *last is
 * set when it ran into the end of the text. */
static const char* piece(struct Reader* r, size_t* len, int* last) {
  size_t avail = fill(r);
  size_t n = avail < PIECE ? avail : PIECE;
  const char* p = r->buf + r->pos;
  const char* lf = memchr(p, '\n', n);
  *last = avail == 0 || (!lf && n < PIECE);
  *len = lf ? (size_t)(lf - p) + 1 : n;
  r->pos += *len;
  return p;
}

static uint16_t count(const char* name, const char* cap) {
  struct Reader* r = malloc(sizeof *r);
  open_list(r, name);
  uint32_t n = 0;
  size_t len;
  int last;
  piece(r, &len, &last);
  while (!last) {
    if (++n > CAP) {
      if (batch)
        fprintf(stderr, "varniko: %s", cap + 1);
      else
        fputs(cap, stdout);
      n = CAP;
      break;
    }
    piece(r, &len, &last);
  }
  close(r->fd);
  free(r);
  return (uint16_t)n;
}

static uint32_t state;
static int next_random(void) {
  state = state * 22695477u + 1u;
  return (int)((state >> 16) & 0x7FFF);
}

/* "\r<percent>% complete" for position i of n, as printf("%0.2f") gives
 * it; printf is asked only at a tie, where it rounds by its own bits. */
static size_t progress(char* out, size_t i, size_t n) {
  uint64_t scaled = (uint64_t)i * 10000, q = scaled / n, r = scaled % n;
  if (2 * r == n)
    return (size_t)sprintf(out, "\r%0.2f%% complete",
                           (double)i * 100 / (double)n);
  if (2 * r > n) ++q;
  char* p = out;
  *p++ = '\r';
  unsigned whole = (unsigned)(q / 100);
  if (whole >= 100) *p++ = (char)('0' + whole / 100);
  if (whole >= 10) *p++ = (char)('0' + whole / 10 % 10);
  *p++ = (char)('0' + whole % 10);
  *p++ = '.';
  *p++ = (char)('0' + q % 100 / 10);
  *p++ = (char)('0' + q % 10);
  memcpy(p, "% complete", 10);
  return (size_t)(p - out) + 10;
}

struct Table {
  const char* list;
  size_t numneed, width;
  off_t offset;
  const char *cap, *heading, *writing;
};

static const struct Table kTables[2] = {
    {"NAMESF.NEW", 14808, 12, 293020,
     "\nMaximum quantity of first names reached at 65500, surplus ignored...\n",
     "\n\nSelecting and Sorting First Names...\n",
     "\rWriting New First Names...\n"},
    {"NAMESL.NEW", 14900, 14, 470742,
     "\nMaximum quantity of last names reached at 65500, surplus ignored...\n",
     "\nSelecting and Sorting Last Names...\n",
     "\rWriting New Last Names...\n"},
};

#define FIRST_SIZE (14808 * 12)
#define LAST_SIZE (14900 * 14)
#define PIECE_BLOCK 4096
#define MAX_PIECES 96
#define HEADER 92

static uint16_t entry[15000];
static uint16_t counts[CAP + 2];
static char progress_text[15000 * 24];
static char tables[2][LAST_SIZE];

static void order(size_t n) {
  uint16_t top = 0;
  for (size_t i = 0; i < n; ++i)
    if (entry[i] > top) top = entry[i];
  memset(counts, 0, ((size_t)top + 1) * sizeof counts[0]);
  for (size_t i = 0; i < n; ++i) ++counts[entry[i]];
  size_t i = 0, used = 0;
  if (batch) {
    for (uint32_t v = 0; v <= top; ++v)
      for (uint32_t k = counts[v]; k > 0; --k) entry[i++] = (uint16_t)v;
    return;
  }
  for (uint32_t v = 0; v <= top; ++v)
    for (uint32_t k = counts[v]; k > 0; --k) {
      used += progress(progress_text + used, i, n);
      entry[i++] = (uint16_t)v;
    }
  fwrite(progress_text, 1, used, stdout);
}

/* The records of the ordered draws, in one pass over the list. */
static void write_pass(const struct Table* t, char* table) {
  struct Reader* r = malloc(sizeof *r);
  open_list(r, t->list);
  uint32_t line = 0;
  char* out = table;
  const char* rec = NULL;
  for (size_t i = 0; i < t->numneed; ++i) {
    if (entry[i] != line) {
      size_t len;
      int last;
      const char* p = NULL;
      while (line < entry[i]) {
        p = piece(r, &len, &last);
        ++line;
      }
      /* The name up to its last character (a longer one whole), then zeros. */
      size_t keep = len == 0 ? 0 : len - 1;
      if (keep > 20) keep = len;
      if (keep > t->width) keep = t->width;
      memcpy(out, p, keep);
      memset(out + keep, 0, t->width - keep);
      rec = out;
    } else {
      memcpy(out, rec, t->width);
    }
    out += t->width;
  }
  close(r->fd);
  free(r);
}

static void put_le(char* p, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = (char)(v >> (8 * i));
}

static uint32_t crc(const char* p, size_t n) {
  return (uint32_t)crc32(0, (const unsigned char*)p, (uInt)n);
}

/* The old tables, kept in the journal before the first byte changes,
 * with what the new tables make of each piece. */
static void journal(int shell) {
  static char file[HEADER + 4 * MAX_PIECES + FIRST_SIZE + LAST_SIZE + 4];
  struct stat st;
  if (fstat(shell, &st) != 0 || st.st_size < 679342) die("SHELL.VOL size");
  size_t pieces = HEADER;
  for (int k = 0; k < 2; ++k) {
    const off_t at = kTables[k].offset;
    const off_t end = at + (off_t)(kTables[k].numneed * kTables[k].width);
    for (off_t p = at; p < end;) {
      off_t next = (p / PIECE_BLOCK + 1) * PIECE_BLOCK;
      if (next > end) next = end;
      put_le(file + pieces, crc(tables[k] + (p - at), (size_t)(next - p)), 4);
      pieces += 4;
      p = next;
    }
  }
  /* The bytes before the tables pass through the tables' room. */
  char* old = file + pieces;
  if (pread(shell, old, 293020, 0) != 293020) die("SHELL.VOL");
  const uint32_t prefix = crc(old, 293020);
  if (pread(shell, old, FIRST_SIZE, 293020) != FIRST_SIZE ||
      pread(shell, old + FIRST_SIZE, LAST_SIZE, 470742) != LAST_SIZE)
    die("SHELL.VOL");
  memcpy(file, "VARNIKO rookie tables journal\r\n\x1a", 32);
  put_le(file + 32, 2, 4);
  put_le(file + 36, (uint64_t)st.st_size, 8);
  put_le(file + 44, 293020, 8);
  put_le(file + 52, FIRST_SIZE, 8);
  put_le(file + 60, 470742, 8);
  put_le(file + 68, LAST_SIZE, 8);
  put_le(file + 76, (uint64_t)st.st_size, 8);
  put_le(file + 84, prefix, 4);
  put_le(file + 88, crc(file, 88), 4);
  const size_t end = pieces + FIRST_SIZE + LAST_SIZE;
  put_le(file + end, crc(file, end), 4);
  int fd = open("rookies.jnl", O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0 || write(fd, file, end + 4) != (ssize_t)(end + 4)) die("jnl");
  sync_fd(fd);
  close(fd);
  sync_folder();
}

/* How many names of a list of maxnum a draw can give: all up to 32766,
 * else those that one of the generator's 32768 values gives. */
static unsigned drawn(uint16_t maxnum) {
  static unsigned char hit[CAP + 2];
  if (maxnum <= 32766) return maxnum;
  memset(hit, 0, sizeof hit);
  unsigned count = 0;
  for (int value = 0; value <= 32767; ++value) {
    uint32_t n = (uint32_t)((double)maxnum * ((float)value / 32767.0f) + 1.0);
    if (n > maxnum) n = maxnum;
    count += !hit[n];
    hit[n] = 1;
  }
  return count;
}

/* Alone, the note of the names no draw gives. */
static void reach_note(const uint16_t from[2]) {
  const char* kind[2] = {"first", "last"};
  int said = 0;
  for (int k = 0; k < 2; ++k) {
    unsigned d = drawn(from[k]);
    if (d == from[k]) continue;
    printf("%s%u of %u %s names", said ? " and " : "", d, from[k], kind[k]);
    said = 1;
  }
  if (said) puts(" can be drawn: varniko --check");
}

int main(int argc, char** argv) {
  int seeded = 0;
  unsigned seed = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--nosync") == 0) syncing = 0;
    if (strcmp(argv[i], "--batch") == 0) batch = 1;
    if (strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seeded = 1;
      seed = (unsigned)atoi(argv[++i]);
    }
  }
  say(kBanner);
  say(kMenu);
  say("B");
  say(kBanner);
  int shell = open("SHELL.VOL", O_RDWR);
  if (shell < 0) die("SHELL.VOL");
  uint16_t from[2];
  for (int k = 0; k < 2; ++k) {
    const struct Table* t = &kTables[k];
    if (k == 0) say(t->heading);
    uint16_t maxnum = from[k] = count(t->list, t->cap);
    if (k == 0) {
      seed = seeded ? seed & 0xFFFF : (unsigned)(time(NULL) & 0xFFFF);
      state = seed;
    } else {
      say(t->heading);
    }
    for (size_t i = 0; i < t->numneed; ++i) {
      float f = (float)next_random() / 32767.0f;
      uint32_t n = (uint32_t)((double)maxnum * f + 1.0);
      entry[i] = (uint16_t)(n > maxnum ? maxnum : n);
    }
    order(t->numneed);
    say(t->writing);
    fflush(stdout);
    write_pass(t, tables[k]);
  }
  journal(shell);
  for (int k = 0; k < 2; ++k) {
    size_t bytes = kTables[k].numneed * kTables[k].width;
    if (pwrite(shell, tables[k], bytes, kTables[k].offset) != (ssize_t)bytes)
      die("pwrite");
  }
  sync_fd(shell);
  close(shell);
  if (unlink("rookies.jnl") != 0) die("unlink");
  sync_folder();
  if (batch) {
    printf("Built 14808 first names from %u and 14900 last names from %u.\n"
           "Seed: %u\n", from[0], from[1], seed);
    reach_note(from);
    return 0;
  }
  say(kBanner);
  say(kMenu);
  say("X\n");
  return 0;
}
