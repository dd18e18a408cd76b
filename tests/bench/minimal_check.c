/* The floor of varniko --check: the least a program can do to reach the
 * same verdict on the lists of the game folder. One pass over each list,
 * read whole into memory, line by line; it judges what varniko judges
 * (the byte-order mark, CR LF and CR alone, a Ctrl-Z and the text after
 * it, UTF-8 decoded into code page 437 with the letters the game lacks,
 * control characters, blank names, the width and the 24-character
 * pieces, the cap of 65500 names, byte order and repeats, and the names
 * the game's draw never gives) and prints varniko's summary line for each
 * list and its exit status, not the reports of single lines.
 *   minimal_check            (in the game folder)
 * Repeats: the equal lines next to each other in a list in byte order,
 * else the FNV-1a hashes of the lines within the cap sorted by qsort.
 * Linux only; built for benchmarks.
 */
#include <fcntl.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define PIECE 24
#define CAP 65500
#define ALL_DRAWN 32766
#define HEAD 256
#define MAX_LINE 65536

typedef uint32_t char32_t;
typedef struct {
  char32_t cp;
  unsigned char byte;
  bool reduced;
} ToByte;
typedef struct {
  char32_t base, mark, composed;
} Pair;
typedef struct {
  char32_t first, last;
} Range;
#define constexpr static const
#include "names/cp437_tables.inc"
#undef constexpr

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))
#define BAD 0xFFFD

/* The length of the UTF-8 character at p (n bytes left) and its code
 * point, or 0 when it is none (overlong forms and surrogates included). */
static size_t decode(const unsigned char* p, size_t n, char32_t* cp) {
  unsigned need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (p[0] < 0x80) {
    *cp = p[0];
    return 1;
  }
  if (p[0] >= 0xC2 && p[0] <= 0xDF) {
    need = 1;
  } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
    need = 2;
    if (p[0] == 0xE0) lo = 0xA0;
    if (p[0] == 0xED) hi = 0x9F;
  } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
    need = 3;
    if (p[0] == 0xF0) lo = 0x90;
    if (p[0] == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (n <= need) return 0;
  *cp = p[0] & (0x3F >> need);
  for (unsigned k = 1; k <= need; ++k) {
    if (p[k] < lo || p[k] > hi) return 0;
    lo = 0x80;
    hi = 0xBF;
    *cp = *cp << 6 | (p[k] & 0x3F);
  }
  return need + 1;
}

/* Valid UTF-8 with at least one byte above 127. */
static bool is_utf8(const unsigned char* p, const unsigned char* end) {
  bool high = false;
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    char32_t c;
    size_t len = decode(p, (size_t)(end - p), &c);
    if (len == 0) return false;
    high = true;
    p += len;
  }
  return high;
}

static bool is_mark(char32_t c) {
  size_t lo = 0, hi = COUNT(kMarks);
  if (c < 0x300) return false;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (c < kMarks[mid].first)
      hi = mid;
    else if (c > kMarks[mid].last)
      lo = mid + 1;
    else
      return true;
  }
  return false;
}

static char32_t compose(char32_t base, char32_t mark) {
  size_t lo = 0, hi = COUNT(kPairs);
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    const Pair* q = &kPairs[mid];
    if (q->base < base || (q->base == base && q->mark < mark))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < COUNT(kPairs) && kPairs[lo].base == base &&
                 kPairs[lo].mark == mark
             ? kPairs[lo].composed
             : 0;
}

/* The text the game gets of a line: its game characters, CRs dropped,
 * with the counts of letters shown as the nearest and of '?'. */
typedef struct {
  unsigned char* text;
  size_t len, reduced, unshowable;
} Game;

static void put(Game* g, char32_t c) {
  if (c == '\r') return;
  if (c < 0x80) {
    g->text[g->len++] = (unsigned char)c;
    return;
  }
  size_t lo = 0, hi = COUNT(kToByte);
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (kToByte[mid].cp < c)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < COUNT(kToByte) && kToByte[lo].cp == c) {
    g->text[g->len++] = kToByte[lo].byte;
    g->reduced += kToByte[lo].reduced;
  } else {
    g->text[g->len++] = '?';
    ++g->unshowable;
  }
}

static void to_cp437(const unsigned char* p, const unsigned char* end,
                     Game* g) {
  char32_t base = 0;
  bool held = false;
  while (p < end) {
    char32_t c;
    size_t len = decode(p, (size_t)(end - p), &c);
    if (len == 0) {
      c = BAD;
      len = 1;
    }
    p += len;
    if (is_mark(c)) {
      if (!held) {
        put(g, BAD);
      } else {
        char32_t composed = compose(base, c);
        if (composed) base = composed;
      }
      continue;
    }
    if (held) put(g, base);
    held = !(c < 0x20 || c == 0x7F);
    if (held)
      base = c;
    else
      put(g, c);
  }
  if (held) put(g, base);
}

/* One line as read: its bytes (CRs dropped) and its text. */
typedef struct {
  uint64_t number;
  const unsigned char* bytes;
  size_t size;
  const unsigned char* text;
  size_t chars;
  bool lf, cr, cr_break, high, utf8, reduced;
} Line;

typedef struct {
  size_t width;
  uint32_t names;
  bool capped, lf_seen, in_order, mixed_said, have_prev;
  int enc; /* 0 unknown, 1 UTF-8, 2 code page 437 */
  uint64_t lines, flagged, last_flagged, adjacent;
  unsigned char prev[HEAD + 1];
  size_t prev_len;
  uint64_t* hashes;
  size_t n_hashes;
  uint32_t (*drawn_from)[2]; /* lines within the cap: first name, names */
  size_t n_drawn;
} State;

static void flag(State* s, uint64_t line) {
  if (line != s->last_flagged) ++s->flagged;
  s->last_flagged = line;
}

static void encoding(State* s, const Line* l) {
  if (!l->high) return;
  int e = l->utf8 ? 1 : 2;
  if (s->enc == 0) {
    s->enc = e;
  } else if (e != s->enc && !s->mixed_said) {
    s->mixed_said = true;
    flag(s, l->number);
  }
}

static void order(State* s, const Line* l, uint64_t pieces) {
  unsigned char head[HEAD + 1];
  size_t n = l->size < HEAD ? l->size : HEAD;
  memcpy(head, l->bytes, n);
  if (l->size < HEAD) head[n++] = '\n';
  if (l->size >= HEAD || l->utf8) s->in_order = false;
  if (s->have_prev) {
    size_t m = n < s->prev_len ? n : s->prev_len;
    int c = memcmp(s->prev, head, m);
    if (c == 0) c = s->prev_len < n ? -1 : s->prev_len > n;
    if (c > 0) {
      s->in_order = false;
      flag(s, l->number);
    }
    if (c == 0 && pieces > 0) ++s->adjacent;
  }
  memcpy(s->prev, head, n);
  s->prev_len = n;
  s->have_prev = true;
}

static bool blank(const Line* l) {
  for (size_t i = 0; i < l->chars; ++i)
    if (l->text[i] != ' ') return false;
  return true;
}

static bool open_whole(const Line* l) {
  return !l->lf && l->chars > 0 && l->chars % PIECE == 0;
}

static void judge_for_merge(State* s, const Line* l) {
  encoding(s, l);
  if (l->cr_break) flag(s, l->number);
  if (!blank(l)) order(s, l, l->chars / PIECE + l->lf);
  if (open_whole(l)) flag(s, l->number);
}

static void judge(State* s, const Line* l, uint64_t pieces) {
  if (!l->lf && !s->lf_seen && l->cr) {
    flag(s, l->number);
    return;
  }
  encoding(s, l);
  /* One look at each character: blank, control characters, the hash. */
  bool is_blank = true, control = false;
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < l->chars; ++i) {
    const unsigned char c = l->text[i];
    is_blank = is_blank && c == ' ';
    control = control || c < 0x20 || c == 0x7F;
    h = (h ^ c) * 1099511628211ull;
  }
  if (l->reduced || control || l->cr_break) flag(s, l->number);
  if (pieces > 0) {
    if (is_blank || l->chars > s->width) flag(s, l->number);
    if (!is_blank) s->hashes[s->n_hashes++] = h;
  }
  if (!is_blank) order(s, l, pieces);
  if (open_whole(l) || (!l->lf && l->chars % PIECE != 0)) flag(s, l->number);
}

static void drawn_from(State* s, uint64_t pieces) {
  if (pieces == 0) return;
  s->drawn_from[s->n_drawn][0] = s->names;
  s->drawn_from[s->n_drawn][1] = (uint32_t)pieces;
  ++s->n_drawn;
}

static void take(State* s, const Line* l) {
  ++s->lines;
  if (s->capped) {
    judge_for_merge(s, l);
    return;
  }
  uint64_t pieces = l->chars / PIECE + l->lf;
  if (s->names + pieces > CAP) {
    s->capped = true;
    if (s->names < CAP) {
      judge(s, l, pieces);
      drawn_from(s, CAP - s->names);
    } else {
      judge_for_merge(s, l);
    }
    s->names = CAP;
    flag(s, l->number);
    return;
  }
  judge(s, l, pieces);
  drawn_from(s, pieces);
  s->names += (uint32_t)pieces;
  if (l->lf) s->lf_seen = true;
}

/* Reads a line at p (up to the text's end, a Ctrl-Z or the end of the
 * text), into l and the scratch space; returns where the next starts. */
static const unsigned char* read_line(const unsigned char* p,
                                      const unsigned char* text_end,
                                      const unsigned char* file_end,
                                      unsigned char* scratch,
                                      unsigned char* game, Line* l) {
  const unsigned char* lf = memchr(p, '\n', (size_t)(file_end - p));
  const unsigned char* raw_end = lf ? lf : file_end;
  const unsigned char* end = raw_end < text_end ? raw_end : text_end;
  l->lf = lf && lf < text_end;
  /* The CRs that end the text cost no copy. */
  const unsigned char* keep = end;
  while (keep > p && keep[-1] == '\r') --keep;
  /* One look at each byte: the first CR inside the text, a byte above
   * 127 in the text and in the whole line up to its LF. */
  const unsigned char* cr = NULL;
  bool high_raw = false;
  l->high = false;
  for (const unsigned char* q = p; q < raw_end; ++q) {
    if (*q >= 0x80) {
      high_raw = true;
      if (q < end) l->high = true;
    } else if (*q == '\r' && !cr && q < keep) {
      cr = q;
    }
  }
  l->cr = cr != NULL || keep < end;
  l->cr_break = cr != NULL;
  l->bytes = p;
  l->size = (size_t)(keep - p);
  if (cr) {
    size_t n = 0;
    for (const unsigned char* q = p; q < keep; ++q)
      if (*q != '\r') scratch[n++] = *q;
    l->bytes = scratch;
    l->size = n;
  }
  l->utf8 = high_raw && raw_end - p < MAX_LINE && is_utf8(p, raw_end);
  l->text = l->bytes;
  l->chars = l->size;
  l->reduced = false;
  if (l->utf8) {
    Game g = {game, 0, 0, 0};
    to_cp437(p, end, &g);
    l->text = game;
    l->chars = g.len;
    l->reduced = g.reduced || g.unshowable;
  }
  return lf ? lf + 1 : file_end;
}

static int cmp_u64(const void* a, const void* b) {
  uint64_t x = *(const uint64_t*)a, y = *(const uint64_t*)b;
  return x < y ? -1 : x > y;
}

static uint64_t repeats(State* s) {
  if (s->in_order) return s->adjacent;
  uint64_t r = 0;
  qsort(s->hashes, s->n_hashes, sizeof *s->hashes, cmp_u64);
  for (size_t i = 1; i < s->n_hashes; ++i) r += s->hashes[i] == s->hashes[i - 1];
  return r;
}

/* The names never drawn, and the lines that hold them. */
static void never(const State* s, uint64_t* names, uint64_t* lines) {
  static bool drawn[CAP + 2];
  uint16_t maxnum = (uint16_t)s->names;
  *names = *lines = 0;
  if (maxnum <= ALL_DRAWN) return;
  memset(drawn, 0, sizeof drawn);
  for (int v = 0; v <= 32767; ++v) {
    float r = (float)v / 32767.0f;
    uint32_t n = (uint32_t)((double)maxnum * r + 1.0);
    if (n > maxnum) n = maxnum;
    drawn[n] = true;
  }
  for (size_t k = 0; k < s->n_drawn; ++k) {
    uint64_t missed = 0;
    for (uint32_t i = 1; i <= s->drawn_from[k][1]; ++i)
      missed += !drawn[s->drawn_from[k][0] + i];
    *names += missed;
    *lines += missed > 0;
  }
}

static unsigned char* slurp(const char* path, size_t* n) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return NULL;
  struct stat st;
  size_t cap = fstat(fd, &st) == 0 && st.st_size > 0 ? (size_t)st.st_size + 1
                                                      : 65536;
  unsigned char* buf = malloc(cap);
  *n = 0;
  for (;;) {
    if (*n == cap) buf = realloc(buf, cap *= 2);
    ssize_t r = read(fd, buf + *n, cap - *n);
    if (r < 0) {
      free(buf);
      close(fd);
      return NULL;
    }
    if (r == 0) break;
    *n += (size_t)r;
  }
  close(fd);
  return buf;
}

/* Checks one list and prints its summary; 1 when it has something to
 * look at, 255 when it can't be read. */
static int check(const char* path, size_t width) {
  size_t n;
  unsigned char* buf = slurp(path, &n);
  if (!buf) {
    fprintf(stderr, "minimal_check: can't read %s\n", path);
    return 255;
  }
  State s;
  memset(&s, 0, sizeof s);
  s.width = width;
  s.in_order = true;
  s.hashes = malloc(sizeof *s.hashes * (CAP + 1));
  s.drawn_from = malloc(sizeof *s.drawn_from * (CAP + 1));
  unsigned char* scratch = malloc(n + 1);
  unsigned char* game = malloc(n + 1);
  const unsigned char* p = buf;
  const unsigned char* file_end = buf + n;
  if (n >= 3 && memcmp(buf, "\xEF\xBB\xBF", 3) == 0) {
    p += 3;
    s.enc = 1;
  }
  const unsigned char* z = memchr(p, 0x1A, (size_t)(file_end - p));
  const unsigned char* text_end = z ? z : file_end;
  uint64_t number = 1, z_line = 1;
  while (p < text_end) {
    Line l;
    l.number = number;
    const unsigned char* next =
        read_line(p, text_end, file_end, scratch, game, &l);
    if (!l.lf && l.size == 0) break; /* CRs only, or nothing, at the end */
    take(&s, &l);
    ++number;
    if (l.lf) ++z_line;
    p = next;
  }
  if (z) {
    for (const unsigned char* q = z + 1; q < file_end; ++q)
      if (*q != '\r' && *q != '\n') {
        flag(&s, z_line);
        break;
      }
  }
  uint64_t never_names, never_lines;
  never(&s, &never_names, &never_lines);
  printf("%s: ", path);
  if (s.names == 0)
    printf("no name the build can draw (B stops at this list)");
  else
    printf("%u %s, %llu repeated", (unsigned)s.names,
           s.names == 1 ? "name" : "names", (unsigned long long)repeats(&s));
  if (never_names) printf(", %llu never drawn", (unsigned long long)never_names);
  if (s.flagged)
    printf("; %llu %s", (unsigned long long)s.flagged,
           s.flagged == 1 ? "line to look at" : "lines to look at");
  else if (never_lines)
    printf("; no fault, but %llu %s names never drawn",
           (unsigned long long)never_lines,
           never_lines == 1 ? "line holds" : "lines hold");
  else if (s.names)
    printf("; nothing to look at");
  printf("\n");
  free(buf);
  free(s.hashes);
  free(s.drawn_from);
  free(scratch);
  free(game);
  return s.flagged || s.names == 0;
}

int main(void) {
  struct stat st;
  int status = 0;
  if (lstat("working.new", &st) == 0) {
    printf("working.new:1: left by an interrupted addition\n");
    status = 1;
  }
  int f = check("NAMESF.NEW", 12);
  int l = check("NAMESL.NEW", 14);
  if (f > status) status = f;
  if (l > status) status = l;
  return fflush(stdout) == 0 ? status : 255;
}
